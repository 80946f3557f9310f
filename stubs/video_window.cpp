// Stand-in for presentation's window fitting and fullscreen switch until the
// presentation issue builds them: the display's usable bounds are not asked,
// so the window is the configured width (at least 640) or 480 lines high, at
// the given aspect; fullscreen is SDL's own, without the remembered border,
// refresh requests or cursor handling.
#include <algorithm>

#include "platform/sdl_host.h"
#include "present/video_window.h"

void psx_video_fit_window(int* width, int* height, int aspect_w, int aspect_h) {
  if (aspect_w <= 0 || aspect_h <= 0) {
    aspect_w = 4;
    aspect_h = 3;
  }
  int w = *width > 0 ? std::max(*width, 640) : std::max(640, aspect_w * 480 / aspect_h);
  *width = w;
  *height = aspect_h * w / aspect_w;
}

int psx_video_set_fullscreen(SDL_Window* window, int mode) {
  if (window == nullptr || window != sdl_host_window() || mode < 0 || mode > 2) return -1;
  return sdl_host_window_set_fullscreen(mode) ? 0 : -1;
}
