// The renderer dispatch layer: one function per RendererOps slot, so that
// the GPU front end, the executor, save states and the debug port never
// call an instance directly.  It picks the active instance, answers for the
// slots an instance leaves empty, and sends HD-texture replacement the VRAM
// notices it needs (written rectangles, copies, uploads, texture pages).
// Main thread only; the OpenGL proxy forwards to its own render thread.
#pragma once
#include <cstdint>

#include "gpu/renderer_ops.h"

// The dispatch layer's own copy of three settings (zeroed by psx_gpu_init).
struct WrapperShadows {
  uint32_t texture_window;  // last set_texture_window word
  int semi_enable;          // last set_semi_transparency enable
  int perspective;          // set_vertex_w gave valid weights; cleared after every triangle draw
};
extern WrapperShadows g_wrapper_shadows;

// ---- What the dispatch asks of the OpenGL renderer ----
// The OpenGL table to use now (proxy while the render thread runs).
const RendererOps* gl_ops_for_mode();
// The Vulkan backend's table; the backend is absent.
const RendererOps* psx_vulkan_ops();

// ---- Selection ----
// 0 software, 1 OpenGL, 2 Vulkan; an unavailable one falls back to software
// with a line on standard output, any other number selects software quietly.
void renderer_select(int number);
[[nodiscard]] int psx_gpu_renderer_kind();
// With OpenGL selected, follows the OpenGL renderer's current table.
void psx_gpu_refresh_ops();
const RendererOps* psx_gpu_active_ops();
// Makes the software table active as renderer 0 without printing (tests).
void psx_gpu_dispatch_reset();

// ---- Dispatch, in slot order ----
void psx_gpu_init(uint16_t* vram);
int psx_gpu_set_scale(int scale);
[[nodiscard]] int psx_gpu_get_scale();
int psx_gpu_set_texture_filter(int mode);
[[nodiscard]] int psx_gpu_get_texture_filter();
void psx_gpu_set_semi_transparency(int enable, int mode);
void psx_gpu_set_mask_bits(int set_mask, int check_mask);
void psx_gpu_set_texture_window(uint32_t word);
void psx_gpu_set_texture_blend(int r, int g, int b, int raw);
void psx_gpu_set_precise_vertices(int enable, int x0, int y0, int x1, int y1, int x2, int y2);
int psx_gpu_set_vertex_w(int valid, float w0, float w1, float w2);
void psx_gpu_set_dither(int enable);
void psx_gpu_set_vertex_depth(int valid, float z0, float z1, float z2);
void psx_gpu_fill_rect(int x, int y, int w, int h, uint16_t colour);
void psx_gpu_copy_rect(int src_x, int src_y, int dst_x, int dst_y, int w, int h);
void psx_gpu_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour);
void psx_gpu_draw_shaded_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2, int y2,
                                  uint16_t c2);
void psx_gpu_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2,
                                    int y2, int u2, int v2, int clut_x, int clut_y, int tpage);
void psx_gpu_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1,
                                           int v1, uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2,
                                           int clut_x, int clut_y, int tpage, int raw);
void psx_gpu_draw_flat_rect(int x, int y, int w, int h, uint16_t colour);
void psx_gpu_draw_textured_rect(int x, int y, int w, int h, int u, int v, int clut_x, int clut_y, int tpage);
void psx_gpu_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, int clut_x,
                                       int clut_y, int tpage);
void psx_gpu_draw_flat_line(int x0, int y0, int x1, int y1, uint16_t colour);
void psx_gpu_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1);
int psx_gpu_render_display(uint32_t* dst, int pitch_bytes, int x, int y, int w, int h);
int psx_gpu_render_display_hires(uint32_t* dst, int pitch_bytes, int x, int y, int w, int h);
void psx_gpu_poke(int x, int y, uint16_t value);
[[nodiscard]] uint16_t psx_gpu_vram_read(int x, int y);
// Opens the HD-texture upload bracket of a CPU-to-VRAM transfer.
void psx_gpu_transfer_begin(int x, int y, int w, int h);
// Uploads a finished transfer and closes the bracket.
void psx_gpu_upload_vram(int x, int y, int w, int h, const uint16_t* src);
// The same for VRAM that a save state restores (the bracket is left alone).
void psx_gpu_restore_vram(int x, int y, int w, int h, const uint16_t* src);
void psx_gpu_set_upload_active(int flag);
void psx_gpu_vram_transfer_out(int x, int y, int w, int h, uint16_t* dst);
void psx_gpu_set_draw_area(int left, int top, int right, int bottom);
void psx_gpu_get_draw_area(int* left, int* top, int* right, int* bottom);
void psx_gpu_set_draw_offset(int x, int y);
void psx_gpu_set_wide_layout(int width, int margin);
int psx_gpu_set_wide_params(int enable, int shift, int left_clip, int right_clip);
void* psx_gpu_select_wide_target(int key);
int psx_gpu_clear_wide_target();
void* psx_gpu_fill_wide_rows(int key, int top, int count, uint16_t colour);
void psx_gpu_fill_wide_margins(int key, int top, int count, uint16_t colour, int flags);
int psx_gpu_render_wide_display(uint32_t* dst, int pitch_bytes, int key, int top, int rows);
int psx_gpu_wide_dump_full(uint32_t* dst, int capacity_pixels, int* width, int* height, int key);
[[nodiscard]] int psx_gpu_has_wide_display();

// The drawn-box notice of an inclusive VRAM box, clipped to the draw area.
void psx_gpu_note_drawn_rect(int x0, int y0, int x1, int y1);

// The OpenGL renderer's own readiness condition.
[[nodiscard]] int psx_gl_ready_query();
