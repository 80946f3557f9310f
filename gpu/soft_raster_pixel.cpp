// The software rasterizer's pixel rules as named operations: texel source
// set-up, the unfiltered and bilinear texel fetch, the semi-transparency
// blend and the single-pixel plotters.  The span loops use the inline forms
// of soft_raster_internal.h; these serve the per-point paths and tests.
#include <cmath>

#include "gpu/soft_raster_internal.h"

TexelSource sw_texel_source(int tpage, int clut_x, int clut_y) {
  TexelSource s;
  s.vram = g_sw.vram;
  s.page_col = static_cast<uint32_t>(tpage & 15) * 64;
  s.page_row = static_cast<uint32_t>((tpage >> 4) & 1) * 256;
  s.clut_x = static_cast<uint32_t>(clut_x);
  s.clut_row = static_cast<uint32_t>(clut_y & 511) * 1024;
  // With a zero mask the window leaves u and v unchanged, so it is always
  // applied and the fetch needs no branch.
  s.u_and = ~(static_cast<uint32_t>(g_sw.tw_mask_x) * 8);
  s.u_or = static_cast<uint32_t>(g_sw.tw_off_x & g_sw.tw_mask_x) * 8;
  s.v_and = ~(static_cast<uint32_t>(g_sw.tw_mask_y) * 8);
  s.v_or = static_cast<uint32_t>(g_sw.tw_off_y & g_sw.tw_mask_y) * 8;
  s.depth = sw_tpage_depth(tpage);
  return s;
}

// Whether [a, a + la) and [b, b + lb) meet modulo period (lengths <= period).
namespace {
bool wrapped_ranges_meet(int a, int la, int b, int lb, int period) {
  if (la <= 0 || lb <= 0) return false;
  int d = ((b - a) % period + period) % period;  // start of b relative to a
  return d < la || d + lb > period;
}
}  // namespace

// Whether a pixel this primitive draws in the target could be one of its
// own texels or CLUT entries, judged over the rows and columns it may
// write and everything its page and CLUT may read.
bool texture_may_feed_back(const RasterTarget& t, const TexelSource& src, int y0, int y1, int x0, int x1) {
  if (t.buf != src.vram || y0 > y1 || x0 > x1) return false;
  const int rows = y1 - y0 + 1, cols = x1 - x0 + 1;
  const int page_cols = src.depth == 2 ? 256 : (src.depth == 1 ? 128 : 64);
  if (wrapped_ranges_meet(y0, rows, static_cast<int>(src.page_row), 256, 512) &&
      wrapped_ranges_meet(x0, cols, static_cast<int>(src.page_col), page_cols, 1024))
    return true;
  if (src.depth == 2) return false;
  const int clut_row = static_cast<int>(src.clut_row >> 10);
  return y0 <= clut_row && clut_row <= y1 &&
         wrapped_ranges_meet(x0, cols, static_cast<int>(src.clut_x & 1023), src.depth == 1 ? 256 : 16, 1024);
}

uint16_t sw_texel_fetch(int u, int v, int tpage, int clut_x, int clut_y) {
  TexelSource s = sw_texel_source(tpage, clut_x, clut_y);
  return sw_fetch_any(s, static_cast<uint32_t>(u) & 255, static_cast<uint32_t>(v) & 255);
}

uint16_t sw_filtered(const TexelSource& s, float u, float v) {
  float fiu = std::floor(u), fiv = std::floor(v);
  int iu = static_cast<int>(fiu), iv = static_cast<int>(fiv);
  int fu = static_cast<int>((u - fiu) * 256.0f);
  int fv = static_cast<int>((v - fiv) * 256.0f);
  int u0 = iu & 255, v0 = iv & 255;
  int u1 = (u0 + (fu < 128 ? -1 : 1)) & 255;
  int v1 = (v0 + (fv < 128 ? -1 : 1)) & 255;
  if (g_sw.tw_mask_x == 0 && g_sw.tw_mask_y == 0) {
    // Without a texture window the samples stay inside the primitive's own
    // texels; with one, the window itself bounds every fetch.
    auto clamp = [](int x, int lo, int hi) { return x < lo ? lo : (x > hi ? hi : x); };
    u0 = clamp(u0, g_sw.clamp_umin, g_sw.clamp_umax);
    u1 = clamp(u1, g_sw.clamp_umin, g_sw.clamp_umax);
    v0 = clamp(v0, g_sw.clamp_vmin, g_sw.clamp_vmax);
    v1 = clamp(v1, g_sw.clamp_vmin, g_sw.clamp_vmax);
  }
  uint32_t t00 = sw_fetch_any(s, static_cast<uint32_t>(u0), static_cast<uint32_t>(v0));
  if (t00 == 0) return 0;
  uint32_t t10 = sw_fetch_any(s, static_cast<uint32_t>(u1), static_cast<uint32_t>(v0));
  uint32_t t01 = sw_fetch_any(s, static_cast<uint32_t>(u0), static_cast<uint32_t>(v1));
  uint32_t t11 = sw_fetch_any(s, static_cast<uint32_t>(u1), static_cast<uint32_t>(v1));
  int gu = std::abs(fu - 128), gv = std::abs(fv - 128);
  gu = gu > 128 ? 128 : gu;
  gv = gv > 128 ? 128 : gv;
  uint32_t w00 = static_cast<uint32_t>((256 - gu) * (256 - gv));
  uint32_t w10 = t10 != 0 ? static_cast<uint32_t>(gu * (256 - gv)) : 0;
  uint32_t w01 = t01 != 0 ? static_cast<uint32_t>((256 - gu) * gv) : 0;
  uint32_t w11 = t11 != 0 ? static_cast<uint32_t>(gu * gv) : 0;
  uint32_t p = w00 + w10 + w01 + w11;
  uint32_t out = 0;
  for (int shift = 0; shift <= 10; shift += 5) {
    uint32_t sum = w00 * ((t00 >> shift) & 31) + w10 * ((t10 >> shift) & 31) + w01 * ((t01 >> shift) & 31) +
                   w11 * ((t11 >> shift) & 31);
    out |= (sum / p) << shift;
  }
  uint32_t masked = ((t00 & 0x8000) ? w00 : 0) + ((t10 & 0x8000) ? w10 : 0) + ((t01 & 0x8000) ? w01 : 0) +
                    ((t11 & 0x8000) ? w11 : 0);
  if (2 * masked >= p) out |= 0x8000;
  return static_cast<uint16_t>(out);
}

uint16_t sw_texel_fetch_filtered(float u, float v, int tpage, int clut_x, int clut_y) {
  return sw_filtered(sw_texel_source(tpage, clut_x, clut_y), u, v);
}

uint16_t sw_blend_semi(uint16_t back, uint16_t front, int mode) {
  switch (mode & 3) {
    case 0: return sw_blend<0>(back, front);
    case 1: return sw_blend<1>(back, front);
    case 2: return sw_blend<2>(back, front);
    default: return sw_blend<3>(back, front);
  }
}

namespace {
bool in_target(const RasterTarget& t, int x, int y) {
  return x >= 0 && y >= 0 && x < t.row_len && y < t.height && x >= t.clip_left && x <= t.clip_right &&
         y >= t.clip_top && y <= t.clip_bottom;
}
}  // namespace

void sw_plot_untextured(const RasterTarget& t, int x, int y, uint16_t colour) {
  if (t.buf == nullptr || !in_target(t, x, y)) return;
  PixelRules r = sw_pixel_rules(t);
  uint16_t* p = t.buf + static_cast<size_t>(y) * static_cast<size_t>(t.row_len) + static_cast<size_t>(x);
  bool wrote;
  switch (sw_semi_selector()) {
    case 0: wrote = sw_put_untextured<0>(p, colour, r); break;
    case 1: wrote = sw_put_untextured<1>(p, colour, r); break;
    case 2: wrote = sw_put_untextured<2>(p, colour, r); break;
    case 3: wrote = sw_put_untextured<3>(p, colour, r); break;
    default: wrote = sw_put_untextured<kSemiOff>(p, colour, r); break;
  }
  if (wrote && r.marks) psx_sw_dirty_mark_row(static_cast<unsigned>(y));
}

void sw_plot_texel(const RasterTarget& t, int x, int y, uint16_t texel, int r, int g, int b, int raw) {
  if (t.buf == nullptr || texel == 0 || !in_target(t, x, y)) return;
  PixelRules rules = sw_pixel_rules(t);
  uint16_t* p = t.buf + static_cast<size_t>(y) * static_cast<size_t>(t.row_len) + static_cast<size_t>(x);
  uint32_t k = raw ? (texel & 0x7FFFu)
                   : sw_modulate(texel, static_cast<uint32_t>(r), static_cast<uint32_t>(g), static_cast<uint32_t>(b));
  bool wrote;
  switch (sw_semi_selector()) {
    case 0: wrote = sw_put_textured<0>(p, texel, k, rules); break;
    case 1: wrote = sw_put_textured<1>(p, texel, k, rules); break;
    case 2: wrote = sw_put_textured<2>(p, texel, k, rules); break;
    case 3: wrote = sw_put_textured<3>(p, texel, k, rules); break;
    default: wrote = sw_put_textured<kSemiOff>(p, texel, k, rules); break;
  }
  if (wrote && rules.marks) psx_sw_dirty_mark_row(static_cast<unsigned>(y));
}
