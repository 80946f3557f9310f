// The frame presentation step: the GPU's current display turned into one
// presented frame (blank, direct OpenGL, or a CPU picture handed to the GL
// present program or drawn by the SDL 2D renderer), and the CPU picture's
// filters: FMV start blanking, the 24-bit picture, 60 FPS smoothing and the
// frame blend.
#pragma once
#include <cstdint>

#include "gpu/gpu_display.h"
#include "platform/sdl_host.h"

// Start-up's presentation flags, fixed before the first VBlank.
struct PresentFlags {
  bool force_cpu_present;  // PSX_GL_FORCE_CPU_PRESENT: CPU picture even with OpenGL
  bool display_filter;     // smooth scaling of the picture
  int32_t fmv_filter;      // the FMV filter setting handed to the GL renderer
  bool native_wide;        // native-wide presentation
};
extern PresentFlags g_present_flags;
struct UserSettings;
// Takes the flags (and the smoothing switch) from the settings.
void psx_present_configure(const UserSettings& settings);

// Main-thread state of the step; the post-load reset clears the first two
// and the smoothing state so that the next frame is presented whole.
struct PresentState {
  uint8_t blank_shown;      // a blank frame was already presented
  uint8_t repaint_pending;  // present once more (and flush CPU uploads)
  uint8_t frame_drawn;      // an SDL frame exists to redraw
  uint8_t vsync_off_done;   // the slow-present watchdog turned vsync off
  int32_t texture_scale_cached;  // 1 linear, 0 nearest, -1 not set yet
  uint32_t slow_present_count;   // presents slower than 250 ms
  SdlHostRect last_src, last_dst;
  int32_t blank_frames;     // FMV start: frames still drawn black
  uint8_t fmv_armed;        // the next FMV start blanks (1 at start)
  uint8_t fmv_prev_active;  // the MDEC was recently active last frame
};
extern PresentState g_present;

// The present ring: one entry per presentation step, read by the debug port.
struct PresentRingEntry {
  int32_t ws_status;
  uint16_t width, height, present_width, ws_margin;
  uint8_t kind;  // 0 blank, 1 held, 2 wide, 3 normal
  uint8_t fallback;
  uint8_t widening_active, widening_suppressed;
  int32_t ws_sequence_distance;
  uint16_t ws_counter_a, ws_counter_b;
  uint8_t native_wide_geometry;
};
constexpr uint32_t kPresentRingSize = 4096;
PresentRingEntry* psx_present_ring_record(uint8_t kind, uint32_t width, uint32_t height, uint32_t present_width);
[[nodiscard]] uint64_t psx_present_ring_count();
// 1 and the entry when number is below the count and still held, else 0.
[[nodiscard]] int psx_present_ring_get(uint64_t number, PresentRingEntry* out);

// Runs the step; 1 (the frame counts as presented) whether or not a
// picture could be drawn.
int psx_present_step();

// ---- The CPU picture's filters ----
void psx_fmv_blank_update(uint32_t is_24bit);
// The 24-bit picture: full height x width pixels, black outside the copied
// lines, the FMV start frames black, the right edge trimmed.
void psx_present_24bit(const DisplayInfo* info, uint32_t* out, uint32_t width);
// 60 FPS smoothing of a width x height frame in place.
void psx_smooth60_filter(uint32_t* pixels, uint32_t width, uint32_t height, bool eligible);
void psx_smoothing_set(bool on);
// PSX_SMOOTH_60FPS, unless psx_smoothing_set decided.
[[nodiscard]] bool psx_smoothing_enabled();
// Drops the held previous frame (blank frames, loads).
void psx_smooth60_invalidate();
[[nodiscard]] uint64_t psx_smooth60_hash(const uint32_t* pixels, uint32_t count);
// The frame blend (PSX_FRAME_BLEND) of count pixels in place.
void psx_frame_blend(uint32_t* pixels, uint32_t count);
[[nodiscard]] bool psx_frame_blend_enabled();
// The picture's rectangle in output pixels (output size known) or logical
// units (unknown): see the SDL present.
SdlHostRect psx_present_destination(int32_t scale, int32_t logical_width, bool fit_4_3, uint32_t h_eff,
                                    int32_t output_w, int32_t output_h, uint32_t display_aspect_w,
                                    uint32_t display_aspect_h, bool* logical);
[[nodiscard]] bool psx_present_capture_rect(const DisplayInfo* info, int32_t* x, int32_t* y, int32_t* w,
                                            int32_t* h);
void psx_sdl_draw_texture(SDL_Renderer* renderer, SDL_Texture* texture, const SdlHostRect* src,
                          const SdlHostRect* dst);

// ---- Netplay-only branches (never taken offline) ----
[[nodiscard]] int psx_netplay_split_half();
void psx_netplay_split_crop(uint32_t* pixels, uint32_t* width, uint32_t height, int half);
void psx_netplay_present_sample();

// The watchdog's clock in nanoseconds (tests inject one; null restores the
// host clock).
void psx_present_set_clock(uint64_t (*now_ns)());
// Forgets every piece of state of this file (tests, post-load reset of the
// smoothing).
void psx_present_reset();
void psx_smooth60_reset();
void psx_frame_blend_reset();

// Native-wide presentation queries of the widescreen engine.
int psx_ws_native_active();
int psx_ws_extra_width();
int psx_ws_wide_center_x();
