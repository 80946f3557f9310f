// The renderer dispatch layer (see gpu/renderer_dispatch.h): selection of
// the active RendererOps instance, one forwarding function per slot with
// the answers for empty slots, and the HD-texture notices.
//
// Sections: state and selection; notices; set-up slots; drawing slots;
// transfers and read-out; side buffers.
#include "gpu/renderer_dispatch.h"

#include <algorithm>
#include <cstdio>

#include "assets/hdtex_hooks.h"
#include "gpu/soft_raster.h"
#include "gpu/soft_raster_internal.h"

WrapperShadows g_wrapper_shadows;

namespace {

constexpr int kRendererSoftware = 0;
constexpr int kRendererOpenGl = 1;
constexpr int kRendererVulkan = 2;

const RendererOps* g_ops = &g_software_renderer_ops;  // the active instance
int g_renderer_kind = kRendererSoftware;               // 0 software, 1 OpenGL, 2 Vulkan

// ---- Notices ----

bool notices_on() { return psx_hdtex_replacing_or_dumping() != 0; }

void send_notice(int kind, int x, int y, int w, int h, int sx, int sy) {
  if (g_ops->track_vram_write != nullptr) {
    g_ops->track_vram_write(kind, x, y, w, h, sx, sy);
    return;
  }
  switch (kind) {
    case kVramWriteDrawn:
    case kVramWriteTransferStart: psx_hdtex_hook_vram_write(x, y, w, h); break;
    case kVramWriteUpload: psx_hdtex_hook_transfer(x, y, w, h); break;
    case kVramWriteCopyBegin: psx_hdtex_hook_copy(sx, sy, x, y, w, h); break;
    case kVramWriteCopyEnd: psx_hdtex_hook_flush(); break;
    default: break;
  }
}

void note_written(int x, int y, int w, int h) {
  if (notices_on()) send_notice(kVramWriteDrawn, x, y, w, h, 0, 0);
}

// Texture pages are noted for the dumper only; the OpenGL renderer keeps
// its own record of them.
bool texpage_notices_on() { return psx_hdtex_dump_enabled() != 0 && g_renderer_kind != kRendererOpenGl; }

void note_triangle_texpage(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2, int u2,
                           int v2, int clut_x, int clut_y, int tpage) {
  if (!texpage_notices_on()) return;
  int box[4];
  sw_triangle_clamp_box(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, g_wrapper_shadows.perspective != 0, box);
  psx_hdtex_hook_texpage(tpage, clut_x, clut_y, box, g_wrapper_shadows.texture_window,
                         g_wrapper_shadows.semi_enable);
}

void note_sprite_texpage(int u0, int v0, int u1, int v1, int clut_x, int clut_y, int tpage) {
  if (!texpage_notices_on()) return;
  int box[4];
  sw_rect_clamp_box(u0, v0, u1, v1, box);
  psx_hdtex_hook_texpage(tpage, clut_x, clut_y, box, g_wrapper_shadows.texture_window,
                         g_wrapper_shadows.semi_enable);
}

void note_triangle_drawn(int x0, int y0, int x1, int y1, int x2, int y2) {
  if (!notices_on()) return;
  psx_gpu_note_drawn_rect(std::min({x0, x1, x2}), std::min({y0, y1, y2}), std::max({x0, x1, x2}),
                          std::max({y0, y1, y2}));
}

void note_rect_drawn(int x, int y, int w, int h) {
  if (w > 0 && h > 0 && notices_on()) psx_gpu_note_drawn_rect(x, y, x + w - 1, y + h - 1);
}

void note_line_drawn(int x0, int y0, int x1, int y1) {
  if (notices_on()) psx_gpu_note_drawn_rect(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
}

}  // namespace

// ============================================================================
// Selection
// ============================================================================

void renderer_select(int number) {
  const RendererOps* table = nullptr;
  if (number == kRendererVulkan) table = psx_vulkan_ops();
  else if (number == kRendererOpenGl) table = gl_ops_for_mode();
  else {
    psx_gpu_dispatch_reset();
    return;
  }
  const char* api = number == kRendererVulkan ? "vulkan" : "opengl";
  if (table != nullptr) {
    g_ops = table;
    g_renderer_kind = number;
    std::printf("vantorine: renderer = %s (%s)\n", api, table->name);
    return;
  }
  std::printf("vantorine: renderer = %s requested but unavailable \xE2\x80\x94 falling back to software\n", api);
  psx_gpu_dispatch_reset();
}

int psx_gpu_renderer_kind() { return g_renderer_kind; }

void psx_gpu_refresh_ops() {
  if (g_renderer_kind != kRendererOpenGl) return;
  const RendererOps* table = gl_ops_for_mode();
  if (table != nullptr) g_ops = table;
}

const RendererOps* psx_gpu_active_ops() { return g_ops; }

void psx_gpu_dispatch_reset() {
  g_ops = &g_software_renderer_ops;
  g_renderer_kind = kRendererSoftware;
}

void psx_gpu_note_drawn_rect(int x0, int y0, int x1, int y1) {
  if (!notices_on()) return;
  int left = 0, top = 0, right = 0, bottom = 0;
  g_ops->get_draw_area(&left, &top, &right, &bottom);
  left = std::max(x0, left);
  top = std::max(y0, top);
  right = std::min(x1, right);
  bottom = std::min(y1, bottom);
  if (right >= left && bottom >= top) send_notice(kVramWriteDrawn, left, top, right - left + 1, bottom - top + 1, 0, 0);
}

// ============================================================================
// Set-up slots
// ============================================================================

void psx_gpu_init(uint16_t* vram) {
  psx_hdtex_hook_gpu_init(vram);
  g_ops->init(vram);
  g_wrapper_shadows = WrapperShadows{};
}

int psx_gpu_set_scale(int scale) { return g_ops->set_scale(scale); }
int psx_gpu_get_scale() { return g_ops->get_scale(); }
int psx_gpu_set_texture_filter(int mode) { return g_ops->texture_filter(mode); }
int psx_gpu_get_texture_filter() { return g_ops->get_texture_filter(); }

void psx_gpu_set_semi_transparency(int enable, int mode) {
  g_wrapper_shadows.semi_enable = enable;
  g_ops->set_semi_transparency(enable, mode);
}

void psx_gpu_set_mask_bits(int set_mask, int check_mask) { g_ops->set_mask_bits(set_mask, check_mask); }

void psx_gpu_set_texture_window(uint32_t word) {
  g_wrapper_shadows.texture_window = word;
  g_ops->set_texture_window(word);
}

void psx_gpu_set_texture_blend(int r, int g, int b, int raw) { g_ops->set_texture_blend(r, g, b, raw); }

void psx_gpu_set_precise_vertices(int enable, int x0, int y0, int x1, int y1, int x2, int y2) {
  if (g_ops->set_precise_vertices != nullptr) g_ops->set_precise_vertices(enable, x0, y0, x1, y1, x2, y2);
}

int psx_gpu_set_vertex_w(int valid, float w0, float w1, float w2) {
  g_wrapper_shadows.perspective = valid != 0 && w0 > 0.0f && w1 > 0.0f && w2 > 0.0f;
  return g_ops->set_vertex_w != nullptr ? g_ops->set_vertex_w(valid, w0, w1, w2) : 0;
}

void psx_gpu_set_dither(int enable) {
  if (g_ops->set_dither != nullptr) g_ops->set_dither(enable);
}

void psx_gpu_set_vertex_depth(int valid, float z0, float z1, float z2) {
  if (g_ops->set_vertex_depth != nullptr) g_ops->set_vertex_depth(valid, z0, z1, z2);
}

// ============================================================================
// Drawing slots
// ============================================================================

void psx_gpu_fill_rect(int x, int y, int w, int h, uint16_t colour) {
  g_ops->fill_rect(x, y, w, h, colour);
  note_written(x, y, w, h);
}

void psx_gpu_copy_rect(int src_x, int src_y, int dst_x, int dst_y, int w, int h) {
  bool notes = notices_on();
  if (notes) send_notice(kVramWriteCopyBegin, dst_x, dst_y, w, h, src_x, src_y);
  g_ops->copy_rect(src_x, src_y, dst_x, dst_y, w, h);
  if (notes) send_notice(kVramWriteCopyEnd, 0, 0, 0, 0, 0, 0);
}

void psx_gpu_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour) {
  g_ops->draw_flat_triangle(x0, y0, x1, y1, x2, y2, colour);
  note_triangle_drawn(x0, y0, x1, y1, x2, y2);
  g_wrapper_shadows.perspective = 0;
}

void psx_gpu_draw_shaded_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2, int y2,
                                  uint16_t c2) {
  g_ops->draw_shaded_triangle(x0, y0, c0, x1, y1, c1, x2, y2, c2);
  note_triangle_drawn(x0, y0, x1, y1, x2, y2);
  g_wrapper_shadows.perspective = 0;
}

void psx_gpu_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2,
                                    int y2, int u2, int v2, int clut_x, int clut_y, int tpage) {
  note_triangle_texpage(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, clut_x, clut_y, tpage);
  g_ops->draw_textured_triangle(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, clut_x, clut_y, tpage);
  note_triangle_drawn(x0, y0, x1, y1, x2, y2);
  g_wrapper_shadows.perspective = 0;
}

void psx_gpu_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1,
                                           int v1, uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2,
                                           int clut_x, int clut_y, int tpage, int raw) {
  note_triangle_texpage(x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, clut_x, clut_y, tpage);
  g_ops->draw_shaded_textured_triangle(x0, y0, u0, v0, c0, x1, y1, u1, v1, c1, x2, y2, u2, v2, c2, clut_x, clut_y,
                                       tpage, raw);
  note_triangle_drawn(x0, y0, x1, y1, x2, y2);
  g_wrapper_shadows.perspective = 0;
}

void psx_gpu_draw_flat_rect(int x, int y, int w, int h, uint16_t colour) {
  g_ops->draw_flat_rect(x, y, w, h, colour);
  note_rect_drawn(x, y, w, h);
}

void psx_gpu_draw_textured_rect(int x, int y, int w, int h, int u, int v, int clut_x, int clut_y, int tpage) {
  note_sprite_texpage(u, v, u + w, v + h, clut_x, clut_y, tpage);
  g_ops->draw_textured_rect(x, y, w, h, u, v, clut_x, clut_y, tpage);
  note_rect_drawn(x, y, w, h);
}

void psx_gpu_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, int clut_x,
                                       int clut_y, int tpage) {
  note_sprite_texpage(u0, v0, u1, v1, clut_x, clut_y, tpage);
  g_ops->draw_textured_rect_scaled(x, y, w, h, u0, v0, u1, v1, clut_x, clut_y, tpage);
  note_rect_drawn(x, y, w, h);
}

void psx_gpu_draw_flat_line(int x0, int y0, int x1, int y1, uint16_t colour) {
  g_ops->draw_flat_line(x0, y0, x1, y1, colour);
  note_line_drawn(x0, y0, x1, y1);
}

void psx_gpu_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1) {
  g_ops->draw_shaded_line(x0, y0, c0, x1, y1, c1);
  note_line_drawn(x0, y0, x1, y1);
}

// ============================================================================
// Transfers and read-out
// ============================================================================

int psx_gpu_render_display(uint32_t* dst, int pitch_bytes, int x, int y, int w, int h) {
  return g_ops->render_display(dst, pitch_bytes, x, y, w, h);
}

int psx_gpu_render_display_hires(uint32_t* dst, int pitch_bytes, int x, int y, int w, int h) {
  return g_ops->render_display_hires(dst, pitch_bytes, x, y, w, h);
}

void psx_gpu_poke(int x, int y, uint16_t value) {
  g_ops->poke(x, y, value);
  note_written(x, y, 1, 1);
}

uint16_t psx_gpu_vram_read(int x, int y) { return g_ops->vram_read(x, y); }

void psx_gpu_transfer_begin(int x, int y, int w, int h) {
  if (g_ops->hd_upload != nullptr) g_ops->hd_upload(1);
  if (notices_on()) send_notice(kVramWriteTransferStart, x, y, w, h, 0, 0);
}

void psx_gpu_upload_vram(int x, int y, int w, int h, const uint16_t* src) {
  g_ops->upload_vram(x, y, w, h, src);
  if (notices_on()) send_notice(kVramWriteUpload, x, y, w, h, 0, 0);
  if (g_ops->hd_upload != nullptr) g_ops->hd_upload(0);
}

void psx_gpu_restore_vram(int x, int y, int w, int h, const uint16_t* src) {
  g_ops->upload_vram(x, y, w, h, src);
  if (notices_on()) send_notice(kVramWriteUpload, x, y, w, h, 0, 0);
}

void psx_gpu_set_upload_active(int flag) {
  if (g_ops->hd_upload != nullptr) g_ops->hd_upload(flag != 0 ? 1 : 0);
}

void psx_gpu_vram_transfer_out(int x, int y, int w, int h, uint16_t* dst) {
  g_ops->vram_transfer_out(x, y, w, h, dst);
}

void psx_gpu_set_draw_area(int left, int top, int right, int bottom) {
  g_ops->set_draw_area(left, top, right, bottom);
}

void psx_gpu_get_draw_area(int* left, int* top, int* right, int* bottom) {
  g_ops->get_draw_area(left, top, right, bottom);
}

void psx_gpu_set_draw_offset(int x, int y) { g_ops->set_draw_offset(x, y); }

// ============================================================================
// Side buffers (every slot optional)
// ============================================================================

void psx_gpu_set_wide_layout(int width, int margin) {
  if (g_ops->set_wide_layout != nullptr) g_ops->set_wide_layout(width, margin);
}

int psx_gpu_set_wide_params(int enable, int shift, int left_clip, int right_clip) {
  return g_ops->set_wide_params != nullptr ? g_ops->set_wide_params(enable, shift, left_clip, right_clip) : 0;
}

void* psx_gpu_select_wide_target(int key) {
  return g_ops->select_wide_target != nullptr ? g_ops->select_wide_target(key) : nullptr;
}

int psx_gpu_clear_wide_target() { return g_ops->clear_wide_target != nullptr ? g_ops->clear_wide_target() : 0; }

void* psx_gpu_fill_wide_rows(int key, int top, int count, uint16_t colour) {
  return g_ops->fill_wide_rows != nullptr ? g_ops->fill_wide_rows(key, top, count, colour) : nullptr;
}

void psx_gpu_fill_wide_margins(int key, int top, int count, uint16_t colour, int flags) {
  if (g_ops->fill_wide_margins != nullptr) g_ops->fill_wide_margins(key, top, count, colour, flags);
}

int psx_gpu_render_wide_display(uint32_t* dst, int pitch_bytes, int key, int top, int rows) {
  return g_ops->render_wide_display != nullptr ? g_ops->render_wide_display(dst, pitch_bytes, key, top, rows) : 0;
}

int psx_gpu_wide_dump_full(uint32_t* dst, int capacity_pixels, int* width, int* height, int key) {
  return g_ops->wide_dump_full != nullptr ? g_ops->wide_dump_full(dst, capacity_pixels, width, height, key) : 0;
}

int psx_gpu_has_wide_display() { return g_ops->render_wide_display != nullptr ? 1 : 0; }
