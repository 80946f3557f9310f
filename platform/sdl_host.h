// The one adapter between the runtime and SDL (SDL2 2.26 here, standing in
// for SDL3): small functions named after what they do, one section per
// user, so that SDL3 can replace SDL2 here and nowhere else.  Nothing
// outside this file includes SDL; windows and GL contexts pass through as
// opaque pointers.
//
// Sections: message boxes and shutdown (start-up); the window (one per
// process, with or without OpenGL); audio (the host audio path's playback
// device); OpenGL context; the 2D renderer and streaming texture of the
// frame presentation step.
#pragma once
#include <cstdint>

struct SDL_Window;

// ---- Message boxes and shutdown (start-up) ----
// Prepares SDL for a program whose main() is its own (no SDL_main), and
// keeps SDL from installing signal handlers of its own.  Initialises no
// subsystem: a headless run never touches video.
void sdl_host_prepare_main();
// An error box with the given title and text.  Works without any SDL
// subsystem initialised; false when it could not be shown (no display).
// Callers suppress boxes when headless or with a hidden window.
bool sdl_host_show_error_box(const char* title, const char* text);
// SDL_Quit: the last step of shutdown (harmless when nothing was initialised).
void sdl_host_quit();

// ---- The window: one per process, with or without OpenGL ----
// The hints of this system (background events, HIDAPI gamepads, no raw
// input), then the video and gamepad subsystems.  False with SDL's reason.
[[nodiscard]] bool sdl_host_init_video_and_gamepads(const char** error);
// 1 when the video subsystem is initialised (a headless run never does).
int sdl_host_video_initialised();
// Starts SDL's video subsystem alone (reference-counted by SDL); false with
// sdl_host_last_error() set when no video driver can start.
[[nodiscard]] bool sdl_host_video_start();
// Releases one reference taken by sdl_host_video_start.
void sdl_host_video_stop();

// Asks for an OpenGL 3.3 core-profile, double-buffered context with an
// 8-bit stencil for windows created after this call.
void sdl_host_gl_request_core_context();
// Asks for double buffering and an 8-bit stencil (the renderer repeats this
// right before it creates its context).
void sdl_host_gl_request_buffers();

// Creates the one window, centred, of the given size; hidden when asked,
// able to take a GL context when `opengl` (after
// sdl_host_gl_request_core_context).  False with SDL's reason, and when a
// window exists already.
[[nodiscard]] bool sdl_host_create_window(const char* title, int width, int height, bool hidden, bool opengl,
                                          const char** error);
bool sdl_host_window_exists();
// The one window (null before creation and headless), for the renderers.
SDL_Window* sdl_host_window();
// The window's title and size in pixels (0, 0 and "" without a window).
const char* sdl_host_window_title();
void sdl_host_window_size_in_pixels(int* width, int* height);
// A window's drawable size in pixels (what the default framebuffer has).
void sdl_host_window_pixel_size(SDL_Window* window, int* width, int* height);
// Switches the one window to windowed (0), fullscreen at the desktop's size
// (1) or exclusive fullscreen in the desktop's mode (2).  False with
// sdl_host_last_error() set (no window, a bad mode, or SDL refused).
[[nodiscard]] bool sdl_host_window_set_fullscreen(int mode);
// Drains the event queue; true when a quit or a window-close request was
// among the events.
bool sdl_host_pump_events_quit_requested();
// Asks the window to close, as the player would (tests and menus).
void sdl_host_request_quit();
void sdl_host_destroy_window();

// ---- Audio: the host audio path's playback device ----
// The device plays signed 16-bit little-endian frames; SDL converts them to
// the device's own format (no changes are allowed to the request).

// Fills exactly `bytes` bytes of `buffer`; runs on SDL's audio thread.
using SdlAudioFill = void (*)(void* data, uint8_t* buffer, int bytes);

struct SdlAudioOpened {
  int32_t rate;      // frames per second of the stream (as requested)
  int32_t channels;
};

// Opens the default playback device, paused.  With a fill function SDL's
// audio thread pulls through it; without one the device plays what
// sdl_audio_queue gave it.  samples_hint is the buffer size asked for, in
// frames.  Returns the device id, 0 on failure.
[[nodiscard]] uint32_t sdl_audio_open_playback(int32_t rate, int32_t channels, uint16_t samples_hint,
                                               SdlAudioFill fill, void* data, SdlAudioOpened* opened);
void sdl_audio_resume(uint32_t device);
// Held by SDL around every fill call.
void sdl_audio_lock(uint32_t device);
void sdl_audio_unlock(uint32_t device);
// Push mode only: 0 on success, -1 on failure.
[[nodiscard]] int sdl_audio_queue(uint32_t device, const void* data, uint32_t bytes);
uint32_t sdl_audio_queued_bytes(uint32_t device);
void sdl_audio_clear_queue(uint32_t device);
void sdl_audio_close(uint32_t device);

// ---- OpenGL context ----------------------------------------------------
// The OpenGL renderer's needs on the window: the context itself, entry
// points by name, swap interval and swapping.

// A GL context for the window, current on the calling thread; null on
// failure (reason in sdl_host_last_error()).
[[nodiscard]] void* sdl_host_gl_context_create(SDL_Window* window);
void sdl_host_gl_context_delete(void* context);
// Makes the context current on the calling thread (null context: none).
[[nodiscard]] bool sdl_host_gl_make_current(SDL_Window* window, void* context);

// The address of a GL entry point by name, null when the driver has none.
[[nodiscard]] void* sdl_host_gl_proc_address(const char* name);

// Sets the swap interval of the current context (negative = adaptive);
// false when the driver refuses it.
[[nodiscard]] bool sdl_host_gl_set_swap_interval(int interval);
// The current context's swap interval as SDL reports it; false when SDL
// cannot tell.
[[nodiscard]] bool sdl_host_gl_get_swap_interval(int* interval);

void sdl_host_gl_swap_window(SDL_Window* window);

// SDL's text for the last failure.
const char* sdl_host_last_error();

// ---- 2D renderer and streaming texture (frame presentation step) ----------
// The SDL 2D renderer on the start-up window, the ARGB streaming texture the
// CPU-made picture goes into, and the renderer calls the presentation step
// makes around it.  Rectangles are integer; drawing converts them to float.

struct SDL_Renderer;
struct SDL_Texture;

struct SdlHostRect {
  int x, y, w, h;
};

// A renderer for the start-up window (accelerated when SDL can, else SDL's
// software renderer); null without a window or on failure.
[[nodiscard]] SDL_Renderer* sdl_host_renderer_create();
void sdl_host_renderer_destroy(SDL_Renderer* renderer);
// A streaming texture of 0xAARRGGBB pixels; null on failure.
[[nodiscard]] SDL_Texture* sdl_host_streaming_texture_create(SDL_Renderer* renderer, int width, int height);
void sdl_host_texture_destroy(SDL_Texture* texture);
// Copies rows of pitch bytes into the texture's rectangle; false on failure.
bool sdl_host_texture_update(SDL_Texture* texture, const SdlHostRect* rect, const void* pixels, int pitch);
// Linear (true) or nearest scaling when the texture is drawn.
bool sdl_host_texture_set_linear(SDL_Texture* texture, bool linear);
// Logical presentation of w x h units; 0, 0 turns it off.
void sdl_host_renderer_set_logical_size(SDL_Renderer* renderer, int width, int height);
// The renderer's output size in pixels; false when SDL cannot tell.
[[nodiscard]] bool sdl_host_renderer_output_size(SDL_Renderer* renderer, int* width, int* height);
// Draw colour black, then clears the whole target.
void sdl_host_renderer_clear_black(SDL_Renderer* renderer);
// Draws the texture's source rectangle into the destination rectangle.
void sdl_host_renderer_draw_texture(SDL_Renderer* renderer, SDL_Texture* texture, const SdlHostRect* src,
                                    const SdlHostRect* dst);
// Reads the whole target (width x height, its output size) as R, G, B bytes,
// rows of 3 x width bytes following each other; false on failure.
[[nodiscard]] bool sdl_host_renderer_read_rgb24(SDL_Renderer* renderer, uint8_t* rgb, int width, int height);
// Makes the next sdl_host_renderer_read_rgb24 fail (tests).
void sdl_host_renderer_fail_next_read();
void sdl_host_renderer_present(SDL_Renderer* renderer);
// Turns the renderer's vsync on (1) or off (0); false when SDL refuses.
[[nodiscard]] bool sdl_host_renderer_set_vsync(SDL_Renderer* renderer, int vsync);
