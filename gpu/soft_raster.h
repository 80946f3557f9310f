// The software rasterizer: the "software" instance of RendererOps.  It
// draws every primitive into up to three targets: the 1x VRAM (textures are
// always read from it), a scaled copy of VRAM at internal scale 2-4 (read
// only by the high-resolution display read-out) and the widescreen side
// buffer selected for the display buffer being drawn.  The OpenGL renderer
// and the render passes call these operations directly too, so all of them
// are public.
//
// Sections: state block; set-up and scale; triangles; rectangles and lines;
// VRAM fill, copy, transfers and read-out; side buffers; the table.
#pragma once
#include <cstdint>

#include "gpu/renderer_ops.h"

constexpr int kSwMaxScale = 4;
constexpr int kSwWideSlots = 4;

// `SoftwareRasterState`: one global block; one thread at a time uses it
// (the main thread, or the GL render thread while it runs software work).
struct SoftwareRasterState {
  uint16_t* vram = nullptr;        // the 1024x512 VRAM being drawn; psx_sw_init / psx_sw_set_vram
  int draw_left = 0, draw_top = 0;  // inclusive draw area, clamped into VRAM; psx_sw_set_draw_area
  int draw_right = 1023, draw_bottom = 511;
  int semi_enable = 0;             // semi-transparency on; psx_sw_set_semi_transparency
  int semi_mode = 0;               // 0 (B+F)/2, 1 B+F, 2 B-F, 3 B+F/4
  int set_mask = 0;                // force bit 15 on written pixels; psx_sw_set_mask_bits
  int check_mask = 0;              // keep pixels whose bit 15 is set
  int tw_mask_x = 0, tw_mask_y = 0;  // texture window masks, 8-texel units (5 bits)
  int tw_off_x = 0, tw_off_y = 0;  // texture window offsets, 8-texel units (5 bits)
  int mod_r = 16, mod_g = 16, mod_b = 16;  // modulation colour, 5 bits a channel (16 neutral); set_texture_blend
  int raw = 0;                     // flat-textured primitives use texels unmodulated
  int filter_requested = 0;        // texture filter asked for (0/1)
  int filter_effective = 0;        // filter in effect: requested and not exact
  int exact = 0;                   // exact mode: every pass is what a 1x rasterizer draws
  int scale = 1;                   // internal scale s, 1-4; psx_sw_set_scale
  uint16_t* scaled = nullptr;      // (1024*s) x (512*s) pixels, or null at scale 1
  int scaled_width = 1024;         // 1024*s (row length in pixels)
  int scaled_height = 512;         // 512*s
  int precise_valid = 0;           // precise vertices describe the next triangle
  int32_t precise_x[3] = {};       // 16.16 screen positions, draw offset included
  int32_t precise_y[3] = {};
  int weights_valid = 0;           // perspective weights describe the next triangle
  float weight[3] = {};
  uint64_t weight_calls = 0;       // set_vertex_w calls that carried valid weights (debug counters)
  int clamp_umin = 0, clamp_umax = 255;  // texel clamp box of the filtered fetch; set by textured primitives
  int clamp_vmin = 0, clamp_vmax = 255;
  // Widescreen side buffers.
  int wide_width = 0;              // W: side-buffer width in 1x pixels (0 = none)
  int wide_margin = 0;             // M: margin columns on each side
  int wide_enable = 0;             // per-command parameters; the other three are 0 while disabled
  int wide_shift = 0;
  int wide_left_clip = 0;          // L
  int wide_right_clip = 0;         // R
  uint16_t* wide_buf[kSwWideSlots] = {};  // (W*s) x (512*s) pixels each, created on demand
  int wide_key[kSwWideSlots] = {-1, -1, -1, -1};  // display-buffer VRAM x of each slot, -1 = free
  uint16_t* wide_target = nullptr;  // the selected side buffer, or null
  int wide_target_key = 0;         // K: key of the selection
  int wide_stretch_on = 1;         // stretch classified primitives (debug port; default 1)
  int wide_stretch_pct = 0;        // stretch factor in percent, below 1 = automatic (debug port)
};
extern SoftwareRasterState g_sw;

// Frees every buffer and returns the block to its start values (tests).
void psx_sw_reset();

// --- set-up and scale ---
void psx_sw_init(uint16_t* vram);
void psx_sw_set_vram(uint16_t* vram);
int psx_sw_set_scale(int scale);
int psx_sw_get_scale();
int psx_sw_set_exact(int on);
int psx_sw_exact();
int psx_sw_set_texture_filter(int mode);
int psx_sw_get_texture_filter();
void psx_sw_set_semi_transparency(int enable, int mode);
void psx_sw_set_mask_bits(int set_mask, int check_mask);
void psx_sw_set_texture_window(uint32_t word);
void psx_sw_set_texture_blend(int r, int g, int b, int raw);
void psx_sw_set_precise_vertices(int enable, int x0, int y0, int x1, int y1, int x2, int y2);
int psx_sw_set_vertex_w(int valid, float w0, float w1, float w2);
void psx_sw_set_draw_area(int left, int top, int right, int bottom);
void psx_sw_get_draw_area(int* left, int* top, int* right, int* bottom);
void psx_sw_set_draw_offset(int x, int y);

// --- triangles (quads are two triangles drawn by the caller) ---
void psx_sw_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour);
void psx_sw_draw_shaded_triangle(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2, int y2,
                                 uint16_t c2);
void psx_sw_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2,
                                   int y2, int u2, int v2, int clut_x, int clut_y, int tpage);
void psx_sw_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1,
                                          int v1, uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2,
                                          int clut_x, int clut_y, int tpage, int raw);

// --- rectangles and lines ---
void psx_sw_draw_flat_rect(int x, int y, int w, int h, uint16_t colour);
void psx_sw_draw_textured_rect(int x, int y, int w, int h, int u, int v, int clut_x, int clut_y, int tpage);
void psx_sw_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, int clut_x,
                                      int clut_y, int tpage);
void psx_sw_draw_flat_line(int x0, int y0, int x1, int y1, uint16_t colour);
void psx_sw_draw_shaded_line(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1);

// --- VRAM fill, copy, transfers, read-out (all coordinates wrap) ---
void psx_sw_fill_rect(int x, int y, int w, int h, uint16_t colour);
void psx_sw_copy_rect(int src_x, int src_y, int dst_x, int dst_y, int w, int h);
void psx_sw_poke(int x, int y, uint16_t value);
uint16_t psx_sw_vram_read(int x, int y);
void psx_sw_upload_vram(int x, int y, int w, int h, const uint16_t* src);
void psx_sw_vram_transfer_out(int x, int y, int w, int h, uint16_t* dst);
int psx_sw_render_display(uint32_t* dst, int pitch_bytes, int x, int y, int w, int h);
int psx_sw_render_display_hires(uint32_t* dst, int pitch_bytes, int x, int y, int w, int h);

// --- widescreen side buffers ---
void psx_sw_set_wide_layout(int width, int margin);
int psx_sw_set_wide_params(int enable, int shift, int left_clip, int right_clip);
void* psx_sw_select_wide_target(int key);
int psx_sw_clear_wide_target();
void* psx_sw_fill_wide_rows(int key, int top, int rows, uint16_t colour);
void psx_sw_fill_wide_margins(int key, int top, int rows, uint16_t colour, int flags);
int psx_sw_render_wide_display(uint32_t* dst, int pitch_bytes, int key, int top, int rows);
int psx_sw_wide_dump_full(uint32_t* dst, int capacity_pixels, int* width, int* height, int key);
uint16_t* sw_wide_buffer_for_key(int key);
int psx_sw_wide_width();

// The "software" table (slots 12, 41, 42 and 43 empty).
extern const RendererOps g_software_renderer_ops;
