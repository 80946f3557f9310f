// The renderer-operations table: a name and 43 operation slots in a fixed
// order, through which the GPU front end draws, moves VRAM, reads the
// display out and changes renderer settings.  Instances: "software" (the
// software rasterizer, soft_raster.h) and the two "opengl" tables.  An
// optional slot may be null; the dispatch layer (built with the GPU front
// end) treats empty slots as it documents.
//
// Conventions: coordinates are VRAM pixels with the draw offset already
// added; a 15-bit colour is a VRAM pixel (bit 15 the mask bit); a 24-bit
// colour is 0xBBGGRR; 32-bit output pixels are 0xFFRRGGBB; pitches are in
// bytes; `tpage` is the GP0 E1 texture-page layout (page x bits 0-3, page y
// bit 4, semi-transparency bits 5-6, depth bits 7-8).
#pragma once
#include <cstdint>

// First argument of `track_vram_write`: the HD-texture VRAM notices.
enum VramWriteKind : int {
  kVramWriteDrawn = 0,          // a rectangle written by a draw, fill or poke
  kVramWriteUpload = 1,         // a CPU-to-VRAM rectangle completed
  kVramWriteTransferStart = 2,  // destination of a CPU-to-VRAM transfer about to be written
  kVramWriteCopyBegin = 3,      // x, y, w, h = destination; src x, src y = source
  kVramWriteCopyEnd = 4,        // all other arguments 0
};

struct RendererOps {
  const char* name;  // "software" or "opengl"
  // 1-12: binding and settings
  void (*init)(uint16_t* vram);
  int (*set_scale)(int scale);
  int (*get_scale)();
  int (*texture_filter)(int mode);
  int (*get_texture_filter)();
  void (*set_semi_transparency)(int enable, int mode);
  void (*set_mask_bits)(int set_mask, int check_mask);
  void (*set_texture_window)(uint32_t word);
  void (*set_texture_blend)(int r, int g, int b, int raw);
  void (*set_precise_vertices)(int enable, int x0, int y0, int x1, int y1, int x2, int y2);  // optional
  int (*set_vertex_w)(int valid, float w0, float w1, float w2);                             // optional
  void (*set_dither)(int enable);                                                           // optional
  // 13-23: drawing
  void (*fill_rect)(int x, int y, int w, int h, uint16_t colour);
  void (*copy_rect)(int src_x, int src_y, int dst_x, int dst_y, int w, int h);
  void (*draw_flat_triangle)(int x0, int y0, int x1, int y1, int x2, int y2, uint16_t colour);
  void (*draw_shaded_triangle)(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1, int x2, int y2,
                               uint16_t c2);
  void (*draw_textured_triangle)(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2,
                                 int y2, int u2, int v2, int clut_x, int clut_y, int tpage);
  void (*draw_shaded_textured_triangle)(int x0, int y0, int u0, int v0, uint32_t c0, int x1, int y1, int u1,
                                        int v1, uint32_t c1, int x2, int y2, int u2, int v2, uint32_t c2,
                                        int clut_x, int clut_y, int tpage, int raw);
  void (*draw_flat_rect)(int x, int y, int w, int h, uint16_t colour);
  void (*draw_textured_rect)(int x, int y, int w, int h, int u, int v, int clut_x, int clut_y, int tpage);
  void (*draw_textured_rect_scaled)(int x, int y, int w, int h, int u0, int v0, int u1, int v1, int clut_x,
                                    int clut_y, int tpage);
  void (*draw_flat_line)(int x0, int y0, int x1, int y1, uint16_t colour);
  void (*draw_shaded_line)(int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1);
  // 24-32: read-out, transfers, draw area
  int (*render_display)(uint32_t* dst, int pitch_bytes, int x, int y, int w, int h);
  int (*render_display_hires)(uint32_t* dst, int pitch_bytes, int x, int y, int w, int h);
  void (*poke)(int x, int y, uint16_t value);
  uint16_t (*vram_read)(int x, int y);
  void (*upload_vram)(int x, int y, int w, int h, const uint16_t* src);
  void (*vram_transfer_out)(int x, int y, int w, int h, uint16_t* dst);
  void (*set_draw_area)(int left, int top, int right, int bottom);
  void (*get_draw_area)(int* left, int* top, int* right, int* bottom);
  void (*set_draw_offset)(int x, int y);
  // 33-40: widescreen side buffers (all optional)
  void (*set_wide_layout)(int width, int margin);
  int (*set_wide_params)(int enable, int shift, int left_clip, int right_clip);
  void* (*select_wide_target)(int key);
  int (*clear_wide_target)();
  void* (*fill_wide_rows)(int key, int top, int count, uint16_t colour);
  void (*fill_wide_margins)(int key, int top, int count, uint16_t colour, int flags);
  int (*render_wide_display)(uint32_t* dst, int pitch_bytes, int key, int top, int rows);
  int (*wide_dump_full)(uint32_t* dst, int capacity_pixels, int* width, int* height, int key);
  // 41-43: optional extras
  void (*set_vertex_depth)(int valid, float z0, float z1, float z2);
  void (*track_vram_write)(int kind, int x, int y, int w, int h, int src_x, int src_y);
  void (*hd_upload)(int active);
};

constexpr int kRendererOpsSlots = 43;
static_assert(sizeof(RendererOps) == sizeof(void*) * (1 + kRendererOpsSlots),
              "RendererOps is a name and 43 slots");
