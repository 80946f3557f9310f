// SDL2 behind the names of platform/sdl_host.h.  Each function is one SDL
// call or a short fixed sequence of them; policy (fallbacks, messages)
// stays with the callers.  Sections: OpenGL window and context.
#include "platform/sdl_host.h"

#include <SDL2/SDL.h>

// ---- OpenGL window and context -------------------------------------------

bool sdl_host_video_start() { return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; }

void sdl_host_video_stop() { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

void sdl_host_gl_request_core_context() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  sdl_host_gl_request_buffers();
}

void sdl_host_gl_request_buffers() {
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
}

SDL_Window* sdl_host_gl_window_create(const char* title, int width, int height, bool hidden) {
  Uint32 flags = SDL_WINDOW_OPENGL | (hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
  return SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
}

void sdl_host_window_destroy(SDL_Window* window) {
  if (window) SDL_DestroyWindow(window);
}

void* sdl_host_gl_context_create(SDL_Window* window) { return SDL_GL_CreateContext(window); }

void sdl_host_gl_context_delete(void* context) {
  if (context) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
}

bool sdl_host_gl_make_current(SDL_Window* window, void* context) {
  return SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(context)) == 0;
}

void* sdl_host_gl_proc_address(const char* name) { return SDL_GL_GetProcAddress(name); }

bool sdl_host_gl_set_swap_interval(int interval) { return SDL_GL_SetSwapInterval(interval) == 0; }

bool sdl_host_gl_get_swap_interval(int* interval) {
  // SDL2 answers 0 both for "no vsync" and for "cannot tell"; without a
  // current context it cannot tell.
  if (!SDL_GL_GetCurrentContext()) return false;
  *interval = SDL_GL_GetSwapInterval();
  return true;
}

void sdl_host_window_pixel_size(SDL_Window* window, int* width, int* height) {
  SDL_GetWindowSizeInPixels(window, width, height);
}

void sdl_host_gl_swap_window(SDL_Window* window) { SDL_GL_SwapWindow(window); }

const char* sdl_host_last_error() { return SDL_GetError(); }
