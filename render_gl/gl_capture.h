// High-resolution capture of the displayed picture from the GL surfaces at
// the display scale (32-bit pixels B, G, R, A with alpha 255), and
// `ScaleInfo`, the figures of the internal resolution that `video_info`
// reports and start-up prints.
#pragma once
#include <cstdint>

struct ScaleInfo {
  int32_t requested_scale;
  int32_t effective_scale;       // 0 while the renderer is inactive
  int32_t gl_max_scale;          // largest usable scale
  int32_t gl_max_dim;
  int32_t gl_clamp_reason;
  int32_t gl_alloc_retries;
  int32_t gl_budget_mib;
  int32_t fbo_w, fbo_h;          // hr_surface size while active
  int32_t drawable_w, drawable_h;
  int32_t hr_scale;              // 0 while inactive
  int32_t windowed;
  int32_t hires_window_x, hires_window_w, hires_fbo_w, hires_fbo_h;
  int32_t hires_window_grows, hires_window_tiles, hires_window_mib;
  int32_t alloc_scale;           // dynamic-resolution ceiling while active
};
static_assert(sizeof(ScaleInfo) == 21 * 4, "ScaleInfo is 21 i32 fields");

// Pixels read (W x H at the display scale), 0 on refusal.
[[nodiscard]] int32_t psx_gl_read_display_pixels(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t* pixels,
                                                 int32_t stride_bytes, int32_t capacity_pixels, int32_t* width,
                                                 int32_t* height);
[[nodiscard]] int32_t read_display_hires(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t* pixels,
                                         int32_t capacity_pixels, int32_t* width, int32_t* height);
// Falls back to the software picture when the GL path cannot serve.
[[nodiscard]] int32_t capture_display_hires(uint32_t* pixels, int32_t stride_bytes, int32_t x, int32_t y, int32_t w,
                                            int32_t h);
// 1 when the renderer is active; 0 and nothing written for null.
int32_t scale_info(ScaleInfo* out);
// The largest usable scale for a GL limit and budget (0 = none of either).
[[nodiscard]] int32_t gl_max_usable_scale(int32_t gl_max_dim, uint64_t budget_bytes);
