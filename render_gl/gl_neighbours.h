// What the GL pipeline, its settings and the Vulkan stubs use of pieces
// built elsewhere: the render thread, the primitive batches, CPU-GL
// coherence's neighbours, dynamic resolution, presentation, the GPU front end's display
// and widescreen queries, mod bank images and the netplay profile.  Each
// group names the file that defines it today.
#pragma once
#include <cstdint>

// ---- GL render thread and proxies (stubs/gl_render_thread.cpp) ----
[[nodiscard]] int32_t gl_render_thread_active();
[[nodiscard]] int32_t on_render_thread();
[[nodiscard]] int32_t psx_gl_render_thread_held();
void psx_gl_sync_named(const char* reason);
void render_thread_stop();
void gl_render_thread_stop();
[[nodiscard]] int32_t present_thread_held_slot();
[[nodiscard]] void* render_ring_reserve(int16_t opcode, int16_t flags, uint32_t payload_bytes);
void render_ring_commit();
// The proxies' mirror of the wide layout width and of the selected
// native-wide surface.
[[nodiscard]] int32_t psx_gl_proxy_wide_width();
[[nodiscard]] int32_t psx_gl_proxy_wide_selected();

// ---- primitive batches and the wide queue (stubs/gl_primitives.cpp) ----
// Flushes both batches, counting the untextured and textured break site
// for each non-empty one, then drains the wide queue.
void psx_gl_flush_batches_at(int32_t untextured_site, int32_t textured_site);
void psx_gl_wide_queue_drain();
// Clears a rectangle (native pixels, inclusive) in the high-resolution windows.
void psx_gl_clear_hires_windows(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// Rebuilds the mask-bit stencil from the colour alpha where it is stale.
void psx_gl_wide_stencil_refresh();
void clear_hd_texture_cache();

// ---- dynamic resolution (stubs/gl_dynres.cpp) ----
int32_t set_dynamic_resolution(int32_t on);
[[nodiscard]] int32_t psx_dynres_build_step_resources();

// ---- presentation (stubs/present_gl.cpp) ----
// Deletes presentation's GL objects (gamma blit, history, captures and
// pass backups, high-resolution windows and tiles, generated-frame slots,
// render-pass tiles) and forgets their names.
void psx_present_gl_release();
// Clears the native-surface presentation flags, the stereo view, the
// present-probe and post-effect records.
void psx_present_gl_reset_records();
// No high-resolution window exists.
void psx_present_hires_windows_reset();
// The high-resolution windows of window mode (at most 4): count, the grow
// count, one window's columns [x0, x1) and framebuffer, and the column
// range of the last presented display area.
[[nodiscard]] int32_t psx_present_hires_window_count();
[[nodiscard]] int32_t psx_present_hires_window_grows();
[[nodiscard]] int32_t psx_present_hires_window_get(int32_t index, int32_t* x0, int32_t* x1, uint32_t* fbo);
void psx_present_hires_display_range(int32_t* x0, int32_t* x1);
// The next present redraws everything.
void psx_present_cached_output_reset();
void invalidate_present();

// ---- GPU front end (stubs/gpu_gl_queries.cpp) ----
[[nodiscard]] int32_t psx_gpu_display_is_24bit();
void psx_gpu_24bit_width_reset();
// The displayed area from the GPU's display state: start x and y in VRAM,
// width in pixels, visible height (the DisplayInfo fields the 24-bit
// tracking uses).
void gl_display_area(int32_t* x, int32_t* y, int32_t* width, int32_t* height);
[[nodiscard]] int32_t psx_ws_wide_draw_flag();
[[nodiscard]] int32_t psx_ws_wide_half_extent();
[[nodiscard]] int32_t psx_ws_wide_surfaces_on();

// ---- mod runtime (stubs/mod_bank_images.cpp) ----
[[nodiscard]] uint16_t* psx_mod_bank_image(uint32_t bank, int32_t* width, int32_t* height);

// ---- netplay profile (netplay/netplay_profile.h) ----
#include "netplay/netplay_profile.h"
