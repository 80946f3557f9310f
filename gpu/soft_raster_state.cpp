// Software rasterizer state, set-up operations, the internal scale with its
// scaled buffer, exact mode, the per-pass targets and the "software"
// RendererOps table.
#include <cstdlib>

#include "gpu/soft_raster.h"
#include "gpu/soft_raster_internal.h"

SoftwareRasterState g_sw;

namespace {
void free_scaled() {
  std::free(g_sw.scaled);
  g_sw.scaled = nullptr;
}

void reset_draw_state() {
  g_sw.draw_left = 0;
  g_sw.draw_top = 0;
  g_sw.draw_right = 1023;
  g_sw.draw_bottom = 511;
  g_sw.semi_enable = 0;
  g_sw.semi_mode = 0;
  g_sw.set_mask = 0;
  g_sw.check_mask = 0;
  g_sw.tw_mask_x = g_sw.tw_mask_y = g_sw.tw_off_x = g_sw.tw_off_y = 0;
  g_sw.mod_r = g_sw.mod_g = g_sw.mod_b = 16;
  g_sw.raw = 0;
  g_sw.filter_requested = 0;
  g_sw.filter_effective = 0;
}
}  // namespace

void psx_sw_reset() {
  free_scaled();
  sw_wide_release_all();
  g_sw = SoftwareRasterState{};
}

// --- set-up ----------------------------------------------------------------

void psx_sw_init(uint16_t* vram) {
  g_sw.vram = vram;
  reset_draw_state();
}

void psx_sw_set_vram(uint16_t* vram) { g_sw.vram = vram; }

int psx_sw_set_scale(int scale) {
  // Side buffers are sized by the scale; they are rebuilt on demand.
  free_scaled();
  sw_wide_release_all();
  int s = scale < 2 ? 1 : (scale > kSwMaxScale ? kSwMaxScale : scale);
  g_sw.scale = s;
  if (s >= 2) {
    g_sw.scaled_width = 1024 * s;
    g_sw.scaled_height = 512 * s;
    size_t pixels = static_cast<size_t>(g_sw.scaled_width) * static_cast<size_t>(g_sw.scaled_height);
    g_sw.scaled = static_cast<uint16_t*>(std::calloc(pixels, sizeof(uint16_t)));
    if (g_sw.scaled != nullptr) return g_sw.scale;
    g_sw.scale = 1;
  }
  g_sw.scaled_width = 1024;
  g_sw.scaled_height = 512;
  return g_sw.scale;
}

int psx_sw_get_scale() { return g_sw.scale; }

int psx_sw_set_exact(int on) {
  g_sw.exact = on != 0;
  g_sw.filter_effective = on ? 0 : g_sw.filter_requested;
  if (on) {
    g_sw.precise_valid = 0;
    g_sw.weights_valid = 0;
  }
  return g_sw.filter_effective;
}

int psx_sw_exact() { return g_sw.exact; }

int psx_sw_set_texture_filter(int mode) {
  g_sw.filter_requested = mode != 0;
  g_sw.filter_effective = g_sw.filter_requested && !g_sw.exact;
  return g_sw.filter_requested;
}

int psx_sw_get_texture_filter() { return g_sw.filter_effective; }

void psx_sw_set_semi_transparency(int enable, int mode) {
  g_sw.semi_enable = enable;
  g_sw.semi_mode = mode & 3;
}

void psx_sw_set_mask_bits(int set_mask, int check_mask) {
  g_sw.set_mask = set_mask;
  g_sw.check_mask = check_mask;
}

void psx_sw_set_texture_window(uint32_t word) {
  g_sw.tw_mask_x = static_cast<int>(word & 31);
  g_sw.tw_mask_y = static_cast<int>((word >> 5) & 31);
  g_sw.tw_off_x = static_cast<int>((word >> 10) & 31);
  g_sw.tw_off_y = static_cast<int>((word >> 15) & 31);
}

void psx_sw_set_texture_blend(int r, int g, int b, int raw) {
  g_sw.mod_r = r >> 3;
  g_sw.mod_g = g >> 3;
  g_sw.mod_b = b >> 3;
  g_sw.raw = raw;
}

void psx_sw_set_precise_vertices(int enable, int x0, int y0, int x1, int y1, int x2, int y2) {
  g_sw.precise_x[0] = x0;
  g_sw.precise_y[0] = y0;
  g_sw.precise_x[1] = x1;
  g_sw.precise_y[1] = y1;
  g_sw.precise_x[2] = x2;
  g_sw.precise_y[2] = y2;
  g_sw.precise_valid = enable && !g_sw.exact;
}

int psx_sw_set_vertex_w(int valid, float w0, float w1, float w2) {
  g_sw.weight[0] = w0;
  g_sw.weight[1] = w1;
  g_sw.weight[2] = w2;
  bool usable = valid != 0 && w0 > 0.0f && w1 > 0.0f && w2 > 0.0f;
  if (usable) ++g_sw.weight_calls;
  g_sw.weights_valid = usable && !g_sw.exact;
  return g_sw.weights_valid;
}

void psx_sw_set_draw_area(int left, int top, int right, int bottom) {
  auto clamp = [](int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
  g_sw.draw_left = clamp(left, 1023);
  g_sw.draw_top = clamp(top, 511);
  g_sw.draw_right = clamp(right, 1023);
  g_sw.draw_bottom = clamp(bottom, 511);
}

void psx_sw_get_draw_area(int* left, int* top, int* right, int* bottom) {
  if (left != nullptr) *left = g_sw.draw_left;
  if (top != nullptr) *top = g_sw.draw_top;
  if (right != nullptr) *right = g_sw.draw_right;
  if (bottom != nullptr) *bottom = g_sw.draw_bottom;
}

void psx_sw_set_draw_offset(int, int) {}

// --- pass targets ----------------------------------------------------------

RasterTarget sw_vram_target() {
  return RasterTarget{g_sw.vram, 1024, 512, 1, g_sw.draw_left, g_sw.draw_top, g_sw.draw_right, g_sw.draw_bottom};
}

RasterTarget sw_scaled_target() {
  int s = g_sw.scale;
  return RasterTarget{g_sw.scaled,
                      g_sw.scaled_width,
                      g_sw.scaled_height,
                      s,
                      s * g_sw.draw_left,
                      s * g_sw.draw_top,
                      s * g_sw.draw_right + s - 1,
                      s * g_sw.draw_bottom + s - 1};
}

RasterTarget sw_wide_target() {
  int s = g_sw.scale;
  // The draw area's left and right do not apply: the side buffer's own
  // clips stand in for them.
  return RasterTarget{g_sw.wide_target,
                      g_sw.wide_width * s,
                      512 * s,
                      s,
                      g_sw.wide_left_clip * s,
                      s * g_sw.draw_top,
                      (g_sw.wide_width - g_sw.wide_right_clip) * s - 1,
                      s * g_sw.draw_bottom + s - 1};
}

// --- the table ---------------------------------------------------------------

const RendererOps g_software_renderer_ops = {
    "software",
    psx_sw_init,
    psx_sw_set_scale,
    psx_sw_get_scale,
    psx_sw_set_texture_filter,
    psx_sw_get_texture_filter,
    psx_sw_set_semi_transparency,
    psx_sw_set_mask_bits,
    psx_sw_set_texture_window,
    psx_sw_set_texture_blend,
    psx_sw_set_precise_vertices,
    psx_sw_set_vertex_w,
    nullptr,  // set_dither: the software rasterizer never dithers
    psx_sw_fill_rect,
    psx_sw_copy_rect,
    psx_sw_draw_flat_triangle,
    psx_sw_draw_shaded_triangle,
    psx_sw_draw_textured_triangle,
    psx_sw_draw_shaded_textured_triangle,
    psx_sw_draw_flat_rect,
    psx_sw_draw_textured_rect,
    psx_sw_draw_textured_rect_scaled,
    psx_sw_draw_flat_line,
    psx_sw_draw_shaded_line,
    psx_sw_render_display,
    psx_sw_render_display_hires,
    psx_sw_poke,
    psx_sw_vram_read,
    psx_sw_upload_vram,
    psx_sw_vram_transfer_out,
    psx_sw_set_draw_area,
    psx_sw_get_draw_area,
    psx_sw_set_draw_offset,
    psx_sw_set_wide_layout,
    psx_sw_set_wide_params,
    psx_sw_select_wide_target,
    psx_sw_clear_wide_target,
    psx_sw_fill_wide_rows,
    psx_sw_fill_wide_margins,
    psx_sw_render_wide_display,
    psx_sw_wide_dump_full,
    nullptr,  // set_vertex_depth: no depth test here
    nullptr,  // track_vram_write: the dispatch layer calls the HD-texture hooks itself
    nullptr,  // hd_upload
};
