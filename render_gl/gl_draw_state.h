// `GlDrawState`: the GL renderer's copy of the GPU drawing state, written
// by the direct state setters and read by the drawing code, the batch
// flushes, the coherence notes and the record executor's frame snapshot
// (which copies it in this field order).
#pragma once
#include <cstdint>

struct GlDrawState {
  int32_t semi_enable = 0, semi_mode = 0;        // as passed; mode 0..3
  int32_t set_mask = 0, check_mask = 0;          // 0/1
  int32_t twin_mask_x = 0, twin_mask_y = 0, twin_off_x = 0, twin_off_y = 0;  // 8-pixel units
  int32_t blend_r = 16, blend_g = 16, blend_b = 16, blend_raw = 0;           // texture blend colour
  int32_t area_left = 0, area_top = 0, area_right = 1023, area_bottom = 511;  // draw area, inclusive
  int32_t offset_x = 0, offset_y = 0;            // draw offset
  int32_t wide_surface = 0, wide_key = -1;       // selected native-wide framebuffer (0 none) and key
  int32_t wide_enable = 0, wide_shift = 0, wide_left_clip = 0, wide_right_clip = 0;
  int32_t wide_row_width = 0, wide_margin = 0;   // native-wide layout (0 = off)
  // One-shot inputs for the next primitive, cleared by every drawing slot.
  int32_t precise_valid = 0;
  float precise_x[3] = {0, 0, 0}, precise_y[3] = {0, 0, 0};
  int32_t w_valid = 0;
  float w[3] = {0, 0, 0};
  int32_t depth_valid = 0;
  float z[3] = {0, 0, 0};
  int32_t dither = 0;                            // 0/1
};

extern GlDrawState g_gl_draw;
