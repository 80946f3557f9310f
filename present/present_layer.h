// What the frame presentation step asks of presentation (subsystem 9): the
// GL present entries, the present buffer, the SDL renderer with its
// streaming texture, and the present-screenshot request.  The presentation
// issue builds it.
#pragma once
#include <cstdint>

struct SDL_Renderer;
struct SDL_Texture;

// ---- OpenGL present entries ----
void present(const uint32_t* pixels, int32_t width, int32_t height, int32_t filter, int32_t fit_4_3, int32_t zero);
void present_blank();
void present_oversize(int32_t x, int32_t y, int32_t width, int32_t height, int32_t filter, int32_t flag);
[[nodiscard]] bool psx_gl_present_oversize_wide(int32_t x, int32_t y, int32_t height, int32_t filter);
void sync_cpu();
void flush_cpu_uploads();
void psx_gl_set_present_history(int32_t on);

// ---- Present buffer and SDL objects ----
// Grows the ARGB present buffer to at least count pixels; false when it
// cannot.
[[nodiscard]] bool psx_video_reserve_pixels(uint64_t count);
[[nodiscard]] uint32_t* psx_video_present_pixels();
// 0 when the streaming texture exists at width x height (it may hold a spare
// row below), else -1.
[[nodiscard]] int psx_video_ensure_texture(int32_t width, int32_t height);
// 0 when the SDL renderer and its texture exist or could be made.
[[nodiscard]] int psx_video_netplay_sw_present_init();
[[nodiscard]] int psx_video_netplay_sw_present_on();
// The renderer and texture made above (null until then), the texture's
// height, and the logical width the adaptive aspect set (640 by default).
[[nodiscard]] SDL_Renderer* psx_video_sdl_renderer();
[[nodiscard]] SDL_Texture* psx_video_sdl_texture();
[[nodiscard]] int32_t psx_video_texture_height();
[[nodiscard]] int32_t psx_video_logical_width();

// ---- Present screenshot ----
// Stages a request (the debug port's present_shot); a later one replaces it.
void psx_video_request_present_shot(const char* path);
// When a request is pending, copies its path (truncated to size - 1
// characters), clears it and returns true.
[[nodiscard]] bool psx_video_take_present_shot(char* path, uint32_t size);
// The frame service's result of the last shot (1 written, 0 failed) and the
// number of shots taken; the counter is read from the debug port's thread.
void psx_video_store_shot_result(int32_t ok);
[[nodiscard]] int32_t psx_video_shot_result();
[[nodiscard]] uint32_t psx_video_shot_count();

// Releases the SDL objects and the buffer (shutdown, tests).
void psx_video_release();
