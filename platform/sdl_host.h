// The one adapter between the runtime and SDL2: thin calls named after what
// they do, so that SDL3 can replace SDL2 here and nowhere else.  Callers
// never include SDL headers; windows and GL contexts pass through as opaque
// pointers.  Sections: OpenGL window and context.
#pragma once
#include <cstdint>

struct SDL_Window;

// ---- OpenGL window and context -------------------------------------------
// The OpenGL renderer's needs: a window that can take a GL 3.3 core context,
// the context itself, entry points by name, swap interval and drawable size.

// Starts SDL's video subsystem (reference-counted by SDL); false with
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

// A window usable for OpenGL (SDL_WINDOW_OPENGL), hidden when asked; null
// on failure.
[[nodiscard]] SDL_Window* sdl_host_gl_window_create(const char* title, int width, int height, bool hidden);
void sdl_host_window_destroy(SDL_Window* window);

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

// The window's drawable size in pixels (what the default framebuffer has).
void sdl_host_window_pixel_size(SDL_Window* window, int* width, int* height);

void sdl_host_gl_swap_window(SDL_Window* window);

// SDL's text for the last failure.
const char* sdl_host_last_error();
