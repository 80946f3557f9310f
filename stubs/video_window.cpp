// Stand-in for presentation's window fitting until the presentation issue
// builds it: the display's usable bounds are not asked, so the window is the
// configured width (at least 640) or 480 lines high, at the given aspect.
#include <algorithm>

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
