// Internals of the software rasterizer shared by its files: the per-pass
// target, the pixel rules (texel fetch, modulation, semi-transparency, mask
// bits) as inline helpers for the inner loops, the pass builders and the
// walkers.  Other folders must not include this file.
#pragma once
#include <cstdint>

#include "gpu/soft_raster.h"
#include "gpu/vram_dirty.h"

// One destination of a primitive, built on the stack per pass.  A pixel is
// written only inside the buffer and inside the inclusive clip.
struct RasterTarget {
  uint16_t* buf;
  int row_len;      // pixels per row
  int height;       // rows
  int scale;        // 1 for VRAM
  int clip_left, clip_top, clip_right, clip_bottom;  // inclusive
};

// The clip intersected with the buffer, so inner loops need no bounds test.
struct ClipBox {
  int left, top, right, bottom;  // inclusive; empty when left > right or top > bottom
};
inline ClipBox sw_clip_box(const RasterTarget& t) {
  ClipBox c;
  c.left = t.clip_left > 0 ? t.clip_left : 0;
  c.top = t.clip_top > 0 ? t.clip_top : 0;
  c.right = t.clip_right < t.row_len - 1 ? t.clip_right : t.row_len - 1;
  c.bottom = t.clip_bottom < t.height - 1 ? t.clip_bottom : t.height - 1;
  return c;
}

// --- pixel rules -----------------------------------------------------------

constexpr int kSemiOff = 4;  // template value of "semi-transparency disabled"

// Mask and dirty-row settings of one pass, read once per primitive.
struct PixelRules {
  uint16_t check;   // 0x8000 when check_mask is on: such pixels are kept
  uint16_t setbit;  // 0x8000 when set_mask is on
  bool marks;       // the target is the current VRAM and row tracking is on
};
inline PixelRules sw_pixel_rules(const RasterTarget& t) {
  PixelRules r;
  r.check = g_sw.check_mask ? 0x8000 : 0;
  r.setbit = g_sw.set_mask ? 0x8000 : 0;
  r.marks = t.buf == g_sw.vram && g_vram_dirty.tracking != 0;
  return r;
}
inline int sw_semi_selector() { return g_sw.semi_enable ? (g_sw.semi_mode & 3) : kSemiOff; }

// Semi-transparency per 5-bit channel, B the target pixel and F the new
// colour; bit 15 of the result is clear.  The channels are processed side
// by side in one integer (each spread into an 10-bit field, so sums and
// borrows never reach the next channel); this is exact and keeps the blend
// at a handful of instructions in the span loops.
inline uint32_t sw_spread(uint32_t p) { return (p & 0x1F) | ((p & 0x3E0) << 5) | ((p & 0x7C00) << 10); }
inline uint32_t sw_gather(uint32_t s) { return (s & 0x1F) | ((s >> 5) & 0x3E0) | ((s >> 10) & 0x7C00); }
constexpr uint32_t kSpreadCarry = 0x02008020;  // bit 5 of each spread channel
constexpr uint32_t kSpreadMask = 0x01F07C1F;

template <int Mode>
inline uint16_t sw_blend(uint32_t b, uint32_t f) {
  b &= 0x7FFF;
  f &= 0x7FFF;
  if constexpr (Mode == 0) {
    // Floor average: making each channel's sum even first keeps the shift
    // from moving a bit into the channel below.
    return static_cast<uint16_t>((b + f - ((b ^ f) & 0x0421)) >> 1);
  } else if constexpr (Mode == 2) {
    uint32_t s = (sw_spread(b) | kSpreadCarry) - sw_spread(f);
    uint32_t keep = ((s & kSpreadCarry) >> 5) * 31;  // channels where F <= B
    return static_cast<uint16_t>(sw_gather(s & keep));
  } else {
    uint32_t fs = sw_spread(f);
    if constexpr (Mode == 3) fs = (fs >> 2) & 0x00701C07;
    uint32_t s = sw_spread(b) + fs;
    s |= ((s & kSpreadCarry) >> 5) * 31;  // saturate at 31
    return static_cast<uint16_t>(sw_gather(s & kSpreadMask));
  }
}

// Modulation of a texel's colour by a 5-bit colour (16 neutral).
inline uint32_t sw_modulate(uint32_t t, uint32_t r, uint32_t g, uint32_t b) {
  uint32_t cr = (r * (t & 31)) >> 4;
  uint32_t cg = (g * ((t >> 5) & 31)) >> 4;
  uint32_t cb = (b * ((t >> 10) & 31)) >> 4;
  cr = cr > 31 ? 31 : cr;
  cg = cg > 31 ? 31 : cg;
  cb = cb > 31 ? 31 : cb;
  return cr | (cg << 5) | (cb << 10);
}

// Untextured pixel: colour f at p.  Returns whether it wrote.
template <int Semi>
inline bool sw_put_untextured(uint16_t* p, uint16_t f, const PixelRules& r) {
  uint16_t dst = *p;
  if (dst & r.check) return false;
  if constexpr (Semi != kSemiOff) f = sw_blend<Semi>(dst, f);
  *p = static_cast<uint16_t>(f | r.setbit);
  return true;
}

// Textured pixel: texel t (non-zero) whose colour k is already modulated or
// raw.  Returns whether it wrote.
template <int Semi>
inline bool sw_put_textured(uint16_t* p, uint16_t t, uint32_t k, const PixelRules& r) {
  uint16_t dst = *p;
  if (dst & r.check) return false;
  if constexpr (Semi != kSemiOff) {
    // Selected without a branch: texels with and without bit 15 are often
    // mixed finely, and a mispredicted branch costs more than the blend.
    uint32_t sel = 0u - (static_cast<uint32_t>(t) >> 15);
    k = (sw_blend<Semi>(dst, k) & sel) | (k & ~sel);
  }
  *p = static_cast<uint16_t>(k | r.setbit);
  return true;
}

// Texel source of one primitive: page, CLUT and texture window resolved.
struct TexelSource {
  const uint16_t* vram;
  uint32_t page_col;   // tpage bits 0-3 * 64
  uint32_t page_row;   // tpage bit 4 * 256
  uint32_t clut_x;     // CLUT column
  uint32_t clut_row;   // (clut_y & 511) * 1024
  uint32_t u_and, u_or, v_and, v_or;  // texture window
  int depth;           // 0 4-bit CLUT, 1 8-bit CLUT, 2 15-bit direct
};
TexelSource sw_texel_source(int tpage, int clut_x, int clut_y);
inline int sw_tpage_depth(int tpage) { return (tpage & 0x100) ? 2 : ((tpage >> 7) & 1); }

// Texel (u, v), both 0..255, through window, page and CLUT.
template <int Depth>
inline uint16_t sw_fetch(const TexelSource& s, uint32_t u, uint32_t v) {
  u = (u & s.u_and) | s.u_or;
  v = (v & s.v_and) | s.v_or;
  const uint16_t* row = s.vram + (((s.page_row + v) & 511) << 10);
  uint32_t index;
  if constexpr (Depth == 2) {
    return row[(s.page_col + u) & 1023];
  } else if constexpr (Depth == 1) {
    index = (row[(s.page_col + (u >> 1)) & 1023] >> ((u & 1) * 8)) & 0xFF;
  } else {
    index = (row[(s.page_col + (u >> 2)) & 1023] >> ((u & 3) * 4)) & 0xF;
  }
  return s.vram[s.clut_row + ((s.clut_x + index) & 1023)];
}
inline uint16_t sw_fetch_any(const TexelSource& s, uint32_t u, uint32_t v) {
  switch (s.depth) {
    case 2: return sw_fetch<2>(s, u, v);
    case 1: return sw_fetch<1>(s, u, v);
    default: return sw_fetch<0>(s, u, v);
  }
}

// Whether a pixel that a primitive writes in target rows y0..y1, columns
// x0..x1 could be one of its own texels or CLUT entries (then texels must be
// read pixel by pixel, in drawing order).
bool texture_may_feed_back(const RasterTarget& t, const TexelSource& src, int y0, int y1, int x0, int x1);

// Named entry points of the pixel rules (tests and cold paths).
uint16_t sw_texel_fetch(int u, int v, int tpage, int clut_x, int clut_y);
uint16_t sw_texel_fetch_filtered(float u, float v, int tpage, int clut_x, int clut_y);
uint16_t sw_filtered(const TexelSource& s, float u, float v);
uint16_t sw_blend_semi(uint16_t back, uint16_t front, int mode);
void sw_plot_texel(const RasterTarget& t, int x, int y, uint16_t texel, int r, int g, int b, int raw);
// Writes one untextured pixel by every rule (bounds, clip, mask, blend, dirty).
void sw_plot_untextured(const RasterTarget& t, int x, int y, uint16_t colour);
// Sample offset of the filtered fetch for a target of scale s.
inline float sw_filter_offset(int s) { return 0.5f / static_cast<float>(s) - 0.015625f; }

// --- passes ----------------------------------------------------------------

RasterTarget sw_vram_target();
RasterTarget sw_scaled_target();
RasterTarget sw_wide_target();
// 16.16 value times s to the nearest integer, halves away from zero.
inline int sw_round_16_16(int64_t p) {
  return p >= 0 ? static_cast<int>((p + 0x8000) >> 16) : -static_cast<int>((0x8000 - p) >> 16);
}
// Side-buffer placement offset (M + shift - K) in 1x pixels.
inline int sw_wide_shift_x() { return g_sw.wide_margin + g_sw.wide_shift - g_sw.wide_target_key; }
// Frees the four side buffers, frees their keys and deselects.
void sw_wide_release_all();
// The stretch test of the current primitive (consults the classifier last).
bool sw_wide_stretch_applies();
// A stretched 1x x coordinate (nearest integer, halves away from zero).
int sw_wide_stretch_x(int x);

// --- walkers ---------------------------------------------------------------

struct TriVertex {
  int x, y;
  float u, v;         // texture coordinates
  float r, g, b;      // 5-bit colour channels (shaded kinds)
  float w;            // perspective weight
};
void sw_raster_flat_triangle(const RasterTarget& t, const TriVertex* v, uint16_t colour);
void sw_raster_shaded_triangle(const RasterTarget& t, const TriVertex* v);
void sw_raster_textured_triangle(const RasterTarget& t, const TriVertex* v, const TexelSource& src);
void sw_raster_shaded_textured_triangle(const RasterTarget& t, const TriVertex* v, const TexelSource& src,
                                        int raw);
void sw_triangle_clamp_box(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2,
                           int u2, int v2, bool weights_valid, int box[4]);
// The texel clamp box of a sprite from its start texel (u0, v0) and end
// texel (u1, v1): u min, v min, u max, v max.
void sw_rect_clamp_box(int u0, int v0, int u1, int v1, int box[4]);

void sw_raster_flat_rect(const RasterTarget& t, int x, int y, int w, int h, uint16_t colour);
void sw_raster_textured_rect(const RasterTarget& t, int x, int y, int w, int h, int u, int v,
                             const TexelSource& src);
void sw_raster_textured_rect_scaled(const RasterTarget& t, int x, int y, int w, int h, int u0, int v0, int u1,
                                    int v1, const TexelSource& src);
void sw_plot_scaled_point(int x, int y, uint16_t colour);
void sw_plot_wide_point(int x, int y, uint16_t colour);

// 15-bit pixel to 0xFFRRGGBB.
inline uint32_t sw_pixel_to_rgb32(uint32_t p) {
  uint32_t r = p & 31, g = (p >> 5) & 31, b = (p >> 10) & 31;
  r = (r << 3) | (r >> 2);
  g = (g << 3) | (g >> 2);
  b = (b << 3) | (b >> 2);
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}
