// The SDL adapter (platform/sdl_host.h), one section per user.
#include "platform/sdl_host.h"

#include <SDL.h>

// SDL's X11 video start-up brings up the system D-Bus library, which keeps
// a buffer until the process ends (SDL 2.26 cannot shut D-Bus down at
// SDL_Quit).  Not ours to free: the leak checker of sanitizer builds is
// told so (the hook is only read when that checker is linked in).
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

// ---- Message boxes and shutdown (start-up) ----

void sdl_host_prepare_main() {
  SDL_SetMainReady();
  // Signals stay with the runtime (the crash handlers, or the defaults).
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
}

bool sdl_host_show_error_box(const char* title, const char* text) {
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr) == 0;
}

void sdl_host_quit() { SDL_Quit(); }

// ---- The start-up window ----

namespace {
SDL_Window* g_window;  // the one window; null headless or before creation
}  // namespace

bool sdl_host_init_video_and_gamepads(const char** error) {
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI, "1");
  SDL_SetHint(SDL_HINT_JOYSTICK_RAWINPUT, "0");
  SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_XBOX, "1");
  SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_PS4_RUMBLE, "1");
  SDL_SetHint(SDL_HINT_JOYSTICK_HIDAPI_PS5_RUMBLE, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
    if (error != nullptr) *error = SDL_GetError();
    return false;
  }
  return true;
}

int sdl_host_video_initialised() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

bool sdl_host_create_window(const char* title, int width, int height, bool hidden, const char** error) {
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | (hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
  g_window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
  if (g_window == nullptr && error != nullptr) *error = SDL_GetError();
  return g_window != nullptr;
}

bool sdl_host_window_exists() { return g_window != nullptr; }

const char* sdl_host_window_title() { return g_window != nullptr ? SDL_GetWindowTitle(g_window) : ""; }

void sdl_host_window_size_in_pixels(int* width, int* height) {
  *width = 0;
  *height = 0;
  if (g_window != nullptr) SDL_GetWindowSizeInPixels(g_window, width, height);
}

bool sdl_host_pump_events_quit_requested() {
  bool quit = false;
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
    if (e.type == SDL_QUIT) quit = true;
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) quit = true;
  }
  return quit;
}

void sdl_host_request_quit() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

void sdl_host_destroy_window() {
  if (g_window != nullptr) SDL_DestroyWindow(g_window);
  g_window = nullptr;
}
