// The SDL adapter (platform/sdl_host.h), one section per user.
#include "platform/sdl_host.h"

#include <SDL.h>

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
