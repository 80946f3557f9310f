// Software rectangles and lines: flat rectangles, sprites (one texel per 1x
// pixel), stretched sprites (a texel rectangle mapped onto a pixel
// rectangle of another size) and flat and Gouraud Bresenham lines, each
// drawn into the VRAM pass, the scaled pass and the side-buffer pass.
#include <algorithm>
#include <cstdlib>

#include "gpu/soft_raster_block.h"
#include "gpu/soft_raster_internal.h"

namespace {

// --- flat rectangles -------------------------------------------------------

template <int Semi>
void flat_rect(const RasterTarget& t, int x, int y, int w, int h, uint16_t colour) {
  ClipBox c = sw_clip_box(t);
  int x0 = std::max(c.left, x);
  int x1 = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(x) + w - 1, c.right));
  int y0 = std::max(c.top, y);
  int y1 = static_cast<int>(std::min<int64_t>(static_cast<int64_t>(y) + h - 1, c.bottom));
  if (x0 > x1 || y0 > y1) return;
  PixelRules rules = sw_pixel_rules(t);
  const bool plain = Semi == kSemiOff && rules.check == 0;
  const uint16_t out = static_cast<uint16_t>(colour | rules.setbit);
  for (int yy = y0; yy <= y1; ++yy) {
    uint16_t* row = t.buf + static_cast<size_t>(yy) * static_cast<size_t>(t.row_len);
    bool wrote = false;
    if (plain) {
      std::fill(row + x0, row + x1 + 1, out);
      wrote = true;
    } else {
      for (int xx = x0; xx <= x1; ++xx) wrote |= sw_put_untextured<Semi>(row + xx, colour, rules);
    }
    if (wrote && rules.marks) psx_sw_dirty_mark_row(static_cast<unsigned>(yy));
  }
}

// --- sprites ---------------------------------------------------------------

template <int Depth, int Semi, bool Raw>
void sprite_rows(const RasterTarget& t, const ClipBox& c, int x, int y, int w, int h, int u, int v,
                 const TexelSource& src) {
  PixelRules rules = sw_pixel_rules(t);
  const int s = t.scale;
  const uint32_t mr = static_cast<uint32_t>(g_sw.mod_r), mg = static_cast<uint32_t>(g_sw.mod_g),
                 mb = static_cast<uint32_t>(g_sw.mod_b);
  int i0 = std::max(0, c.top - y), i1 = std::min(h - 1, c.bottom - y);
  int j0 = std::max(0, c.left - x), j1 = std::min(w - 1, c.right - x);
  for (int i = i0; i <= i1; ++i) {
    uint16_t* row = t.buf + static_cast<size_t>(y + i) * static_cast<size_t>(t.row_len);
    uint32_t tv = static_cast<uint32_t>(v + i / s) & 255;
    bool wrote = false;
    int q = j0 / s, r = j0 % s;  // j / s and j % s, counted along the row
    for (int j = j0; j <= j1; ++j) {
      uint32_t tu = static_cast<uint32_t>(u + q) & 255;
      if (++r == s) r = 0, ++q;
      uint16_t texel = sw_fetch<Depth>(src, tu, tv);
      if (texel == 0) continue;
      uint32_t k = Raw ? (texel & 0x7FFFu) : sw_modulate(texel, mr, mg, mb);
      wrote |= sw_put_textured<Semi>(row + x + j, texel, k, rules);
    }
    if (wrote && rules.marks) psx_sw_dirty_mark_row(static_cast<unsigned>(y + i));
  }
}

#if defined(SW_HAVE_BLOCK_WRITE)
// Sprite rows through the eight-pixel write pass: a run of texels is read
// first, then written; used only where the sprite cannot draw over its own
// texels or CLUT (texture_may_feed_back).  The texel column advances by one
// every s pixels, counted rather than divided.
template <int Depth, int Semi, bool Raw>
void sprite_rows_block(const RasterTarget& t, const ClipBox& c, int x, int y, int w, int h, int u, int v,
                       const TexelSource& src_in) {
  constexpr uint32_t kIndexMask = Depth == 1 ? 0xFF : 0xF;
  const TexelSource src = src_in;
  const PixelRules rules = sw_pixel_rules(t);
  const int s = t.scale;
  int i0 = std::max(0, c.top - y), i1 = std::min(h - 1, c.bottom - y);
  int j0 = std::max(0, c.left - x), j1 = std::min(w - 1, c.right - x);
  alignas(16) uint16_t tex[kSpanBlock + 8];
  for (int i = i0; i <= i1; ++i) {
    uint16_t* row = t.buf + static_cast<size_t>(y + i) * static_cast<size_t>(t.row_len);
    const uint32_t tv = ((static_cast<uint32_t>(v + i / s) & 255) & src.v_and) | src.v_or;
    const uint16_t* trow = src.vram + (((src.page_row + tv) & 511) << 10);
    bool wrote = false;
    for (int b0 = j0; b0 <= j1; b0 += kSpanBlock) {
      const int n = j1 - b0 + 1 < kSpanBlock ? j1 - b0 + 1 : kSpanBlock;
      int q = b0 / s, r = b0 % s;
      for (int k = 0; k < n; ++k) {
        uint32_t tu = ((static_cast<uint32_t>(u + q) & 255) & src.u_and) | src.u_or;
        uint16_t texel;
        if constexpr (Depth == 2) {
          texel = trow[(src.page_col + tu) & 1023];
        } else {
          constexpr int kShift = Depth == 1 ? 1 : 2;
          const uint32_t word = trow[(src.page_col + (tu >> kShift)) & 1023];
          const uint32_t index = (word >> ((tu & ((1u << kShift) - 1)) << (Depth == 1 ? 3 : 2))) & kIndexMask;
          texel = src.vram[src.clut_row + ((src.clut_x + index) & 1023)];
        }
        tex[k] = texel;
        if (++r == s) r = 0, ++q;
      }
      __builtin_memset(tex + n, 0, 16);  // padding lanes write nothing
      wrote |= sw_block_write<Semi, Raw, false>(row + x + b0, tex, n, nullptr, nullptr, nullptr, rules);
    }
    if (wrote && rules.marks) psx_sw_dirty_mark_row(static_cast<unsigned>(y + i));
  }
}
#endif

using SpriteFn = void (*)(const RasterTarget&, const ClipBox&, int, int, int, int, int, int, const TexelSource&);

template <int Depth, int Semi, bool Raw>
SpriteFn pick_sprite_path(bool block) {
#if defined(SW_HAVE_BLOCK_WRITE)
  if (block) return sprite_rows_block<Depth, Semi, Raw>;
#else
  (void)block;
#endif
  return sprite_rows<Depth, Semi, Raw>;
}
template <int Depth, int Semi>
SpriteFn pick_sprite_raw(bool raw, bool block) {
  return raw ? pick_sprite_path<Depth, Semi, true>(block) : pick_sprite_path<Depth, Semi, false>(block);
}
template <int Depth>
SpriteFn pick_sprite_semi(int semi, bool raw, bool block) {
  switch (semi) {
    case 0: return pick_sprite_raw<Depth, 0>(raw, block);
    case 1: return pick_sprite_raw<Depth, 1>(raw, block);
    case 2: return pick_sprite_raw<Depth, 2>(raw, block);
    case 3: return pick_sprite_raw<Depth, 3>(raw, block);
    default: return pick_sprite_raw<Depth, kSemiOff>(raw, block);
  }
}

bool modulation_is_raw() {
  return g_sw.raw != 0 || (g_sw.mod_r == 16 && g_sw.mod_g == 16 && g_sw.mod_b == 16);
}

// Filtered sprites and stretched sprites go pixel by pixel through the
// named plotter; they are rare.
void sprite_filtered(const RasterTarget& t, const ClipBox& c, int x, int y, int w, int h, int u, int v,
                     const TexelSource& src) {
  const int s = t.scale;
  const float off = sw_filter_offset(s);
  int i0 = std::max(0, c.top - y), i1 = std::min(h - 1, c.bottom - y);
  int j0 = std::max(0, c.left - x), j1 = std::min(w - 1, c.right - x);
  const float fs = static_cast<float>(s);
  // In float, so that the s pixels across one texel sample s points of it
  // (the offset puts each near the centre of its own sub-pixel).
  for (int i = i0; i <= i1; ++i) {
    float fv = static_cast<float>(v) + static_cast<float>(i) / fs + off;
    for (int j = j0; j <= j1; ++j) {
      float fu = static_cast<float>(u) + static_cast<float>(j) / fs + off;
      uint16_t texel = sw_filtered(src, fu, fv);
      sw_plot_texel(t, x + j, y + i, texel, g_sw.mod_r, g_sw.mod_g, g_sw.mod_b, g_sw.raw);
    }
  }
}

// Texel clamp box of a sprite axis from its start texel a and end texel b.
void rect_clamp_axis(int a, int b, int* lo_out, int* hi_out) {
  int hi = std::max(a, b) - (b > a ? 1 : 0);
  int lo = std::min(a, b);
  if (b < a && lo < hi) ++lo;
  if ((lo ^ hi) > 255) {
    *lo_out = 0;
    *hi_out = 255;
  } else {
    *lo_out = lo & 255;
    *hi_out = hi & 255;
  }
}

void set_rect_clamp_box(int u0, int v0, int u1, int v1) {
  rect_clamp_axis(u0, u1, &g_sw.clamp_umin, &g_sw.clamp_umax);
  rect_clamp_axis(v0, v1, &g_sw.clamp_vmin, &g_sw.clamp_vmax);
}

// --- side-buffer placement -------------------------------------------------

// Horizontal range of a rectangle in side-buffer pixels: (x, w) placed and,
// when asked, stretched.
struct WideRange {
  int x, w;
};
WideRange wide_range(int x, int w, bool stretch) {
  int s = g_sw.scale;
  int shift = sw_wide_shift_x();
  if (stretch) {
    int l = sw_wide_stretch_x(x);
    int r = sw_wide_stretch_x(x + w);
    return {(l + shift) * s, (r - l) * s};
  }
  return {(x + shift) * s, w * s};
}

// --- lines -----------------------------------------------------------------

void plot_block(const RasterTarget& t, int x, int y, int s, uint16_t colour) {
  for (int r = 0; r < s; ++r)
    for (int k = 0; k < s; ++k) sw_plot_untextured(t, x + k, y + r, colour);
}

// Bresenham with both end points; colour_at(k) gives the k-th point's colour.
template <class ColourAt>
void bresenham(int x0, int y0, int x1, int y1, ColourAt&& colour_at) {
  int dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx - dy;
  int x = x0, y = y0;
  RasterTarget vt = sw_vram_target();
  for (int k = 0;; ++k) {
    uint16_t colour = colour_at(k);
    if (vt.buf != nullptr) sw_plot_untextured(vt, x, y, colour);
    sw_plot_scaled_point(x, y, colour);
    sw_plot_wide_point(x, y, colour);
    if (x == x1 && y == y1) break;
    int e2 = 2 * err;
    int step_y = e2 <= dx, step_x = e2 >= -dy;
    if (step_y) y += sy;
    if (step_x) x += sx;
    err += (step_y ? dx : 0) - (step_x ? dy : 0);
  }
}

}  // namespace

void sw_rect_clamp_box(int u0, int v0, int u1, int v1, int box[4]) {
  rect_clamp_axis(u0, u1, &box[0], &box[2]);
  rect_clamp_axis(v0, v1, &box[1], &box[3]);
}

// --- walkers ---------------------------------------------------------------

void sw_raster_flat_rect(const RasterTarget& t, int x, int y, int w, int h, uint16_t colour) {
  if (w <= 0 || h <= 0 || t.buf == nullptr) return;
  switch (sw_semi_selector()) {
    case 0: flat_rect<0>(t, x, y, w, h, colour); break;
    case 1: flat_rect<1>(t, x, y, w, h, colour); break;
    case 2: flat_rect<2>(t, x, y, w, h, colour); break;
    case 3: flat_rect<3>(t, x, y, w, h, colour); break;
    default: flat_rect<kSemiOff>(t, x, y, w, h, colour); break;
  }
}

void sw_raster_textured_rect(const RasterTarget& t, int x, int y, int w, int h, int u, int v,
                             const TexelSource& src) {
  if (w <= 0 || h <= 0 || t.buf == nullptr) return;
  ClipBox c = sw_clip_box(t);
  if (g_sw.filter_effective) {
    sprite_filtered(t, c, x, y, w, h, u, v, src);
    return;
  }
  int semi = sw_semi_selector();
  bool raw = modulation_is_raw();
  bool block = !texture_may_feed_back(t, src, std::max(c.top, y), static_cast<int>(std::min<int64_t>(c.bottom, int64_t{y} + h - 1)),
                                      std::max(c.left, x), static_cast<int>(std::min<int64_t>(c.right, int64_t{x} + w - 1)));
  SpriteFn fn = src.depth == 2   ? pick_sprite_semi<2>(semi, raw, block)
                : src.depth == 1 ? pick_sprite_semi<1>(semi, raw, block)
                                 : pick_sprite_semi<0>(semi, raw, block);
  fn(t, c, x, y, w, h, u, v, src);
}

void sw_raster_textured_rect_scaled(const RasterTarget& t, int x, int y, int w, int h, int u0, int v0, int u1,
                                    int v1, const TexelSource& src) {
  if (w <= 0 || h <= 0 || t.buf == nullptr) return;
  ClipBox c = sw_clip_box(t);
  const bool filter = g_sw.filter_effective != 0;
  const float off = sw_filter_offset(t.scale);
  int i0 = std::max(0, c.top - y), i1 = std::min(h - 1, c.bottom - y);
  int j0 = std::max(0, c.left - x), j1 = std::min(w - 1, c.right - x);
  for (int i = i0; i <= i1; ++i) {
    int64_t tv = v0 + (static_cast<int64_t>(v1) - v0) * i / h;
    float fv = static_cast<float>(static_cast<int64_t>(i) * (v1 - v0)) / static_cast<float>(h) +
               static_cast<float>(v0) + off;
    for (int j = j0; j <= j1; ++j) {
      uint16_t texel;
      if (filter) {
        float fu = static_cast<float>(static_cast<int64_t>(j) * (u1 - u0)) / static_cast<float>(w) +
                   static_cast<float>(u0) + off;
        texel = sw_filtered(src, fu, fv);
      } else {
        int64_t tu = u0 + static_cast<int64_t>(j) * (static_cast<int64_t>(u1) - u0) / w;
        texel = sw_fetch_any(src, static_cast<uint32_t>(tu) & 255, static_cast<uint32_t>(tv) & 255);
      }
      sw_plot_texel(t, x + j, y + i, texel, g_sw.mod_r, g_sw.mod_g, g_sw.mod_b, g_sw.raw);
    }
  }
}

void sw_plot_scaled_point(int x, int y, uint16_t colour) {
  if (g_sw.scaled == nullptr) return;
  int s = g_sw.scale;
  plot_block(sw_scaled_target(), x * s, y * s, s, colour);
}

void sw_plot_wide_point(int x, int y, uint16_t colour) {
  if (g_sw.wide_target == nullptr) return;
  int s = g_sw.scale;
  plot_block(sw_wide_target(), s * (x + sw_wide_shift_x()), y * s, s, colour);
}

// --- operations ------------------------------------------------------------

void psx_sw_draw_flat_rect(int x, int y, int w, int h, uint16_t colour) {
  if (g_sw.vram != nullptr) sw_raster_flat_rect(sw_vram_target(), x, y, w, h, colour);
  int s = g_sw.scale;
  if (g_sw.scaled != nullptr) sw_raster_flat_rect(sw_scaled_target(), x * s, y * s, w * s, h * s, colour);
  if (g_sw.wide_target != nullptr) {
    int inner = g_sw.wide_width - 2 * g_sw.wide_margin;
    int key = g_sw.wide_target_key;
    RasterTarget wt = sw_wide_target();
    if (x + w - key >= inner && inner > 0 && key >= x) {
      // Covers the display buffer's whole width from its left edge: widen it
      // to the whole side buffer.
      sw_raster_flat_rect(wt, 0, y * s, g_sw.wide_width * s, h * s, colour);
    } else {
      WideRange r = wide_range(x, w, sw_wide_stretch_applies());
      sw_raster_flat_rect(wt, r.x, y * s, r.w, h * s, colour);
    }
  }
}

void psx_sw_draw_textured_rect(int x, int y, int w, int h, int u, int v, int clut_x, int clut_y, int tpage) {
  if (g_sw.filter_effective) set_rect_clamp_box(u, v, u + w, v + h);
  TexelSource src = sw_texel_source(tpage, clut_x, clut_y);
  if (g_sw.vram != nullptr) sw_raster_textured_rect(sw_vram_target(), x, y, w, h, u, v, src);
  int s = g_sw.scale;
  if (g_sw.scaled != nullptr) sw_raster_textured_rect(sw_scaled_target(), x * s, y * s, w * s, h * s, u, v, src);
  if (g_sw.wide_target != nullptr) {
    RasterTarget wt = sw_wide_target();
    if (sw_wide_stretch_applies()) {
      WideRange r = wide_range(x, w, true);
      sw_raster_textured_rect_scaled(wt, r.x, y * s, r.w, h * s, u, v, u + w, v + h, src);
    } else {
      WideRange r = wide_range(x, w, false);
      sw_raster_textured_rect(wt, r.x, y * s, r.w, h * s, u, v, src);
    }
  }
}

void psx_sw_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, int clut_x,
                                      int clut_y, int tpage) {
  if (w <= 0 || h <= 0) return;
  if (g_sw.filter_effective) set_rect_clamp_box(u0, v0, u1, v1);
  TexelSource src = sw_texel_source(tpage, clut_x, clut_y);
  if (g_sw.vram != nullptr) sw_raster_textured_rect_scaled(sw_vram_target(), x, y, w, h, u0, v0, u1, v1, src);
  int s = g_sw.scale;
  if (g_sw.scaled != nullptr)
    sw_raster_textured_rect_scaled(sw_scaled_target(), x * s, y * s, w * s, h * s, u0, v0, u1, v1, src);
  if (g_sw.wide_target != nullptr) {
    WideRange r = wide_range(x, w, sw_wide_stretch_applies());
    sw_raster_textured_rect_scaled(sw_wide_target(), r.x, y * s, r.w, h * s, u0, v0, u1, v1, src);
  }
}

void psx_sw_draw_flat_line(int x0, int y0, int x1, int y1, uint16_t colour) {
  bresenham(x0, y0, x1, y1, [colour](int) { return colour; });
}

void psx_sw_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1) {
  int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
  if (n < 1) n = 1;
  const int r0 = c0 & 31, g0 = (c0 >> 5) & 31, b0 = (c0 >> 10) & 31;
  const int dr = (c1 & 31) - r0, dg = ((c1 >> 5) & 31) - g0, db = ((c1 >> 10) & 31) - b0;
  bresenham(x0, y0, x1, y1, [&](int k) {
    int r = r0 + k * dr / n, g = g0 + k * dg / n, b = b0 + k * db / n;
    return static_cast<uint16_t>(r | (g << 5) | (b << 10));
  });
}
