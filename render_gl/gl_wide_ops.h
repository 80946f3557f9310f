// Native-wide surfaces of the OpenGL renderer: up to four wider pictures
// that extend a display buffer to the sides, each (row width x e) by
// (512 x e) pixels at the effective scale e, and the direct table slots that
// lay them out, select, fill and read them.
#pragma once
#include <GL/glcorearb.h>

#include <cstdint>

constexpr int32_t kGlWideSlots = 4;

struct GlWideSurface {
  GLuint fbo, texture, renderbuffer;
  int32_t key;    // display-buffer x it serves; -1 = free
  int32_t scale;  // effective_scale when created
  int32_t drawn_x0, drawn_y0, drawn_x1, drawn_y1;  // drawn bounds (0 = none yet)
};

struct GlWideState {
  GlWideSurface slots[kGlWideSlots];
  uint8_t oversize_reported;  // the GPU-limit line was printed for this layout
  uint64_t layout_calls, select_calls, fill_calls;
};

extern GlWideState g_gl_wide;

// Set-up's reset: four free entries (key -1), no layout, nothing selected.
void psx_gl_wide_targets_reset();

void gl_set_wide_layout(int width, int margin);
int gl_set_wide_params(int enable, int a, int b, int c);
void* gl_select_wide_target(int key);
int gl_clear_wide_target();
void* gl_fill_wide_rows(int key, int row, int count, uint16_t colour);
void gl_fill_wide_margins(int key, int row, int count, uint16_t colour, int sides);
int gl_render_wide_display(uint32_t* dst, int pitch_bytes, int key, int row, int count);
int gl_wide_dump_full(uint32_t* dst, int capacity_pixels, int* width, int* height, int key);
