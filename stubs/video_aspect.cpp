// Stand-in for presentation's display aspect and swap interval until the
// presentation issue builds them: the aspect and the adaptive limit are only
// recorded, and re-applying the swap interval is counted.
#include "present/video_aspect.h"
#include "stubs/netplay_stand_ins.h"

StubVideoAspect g_stub_video_aspect;

void psx_video_set_display_aspect(uint32_t w, uint32_t h) {
  g_stub_video_aspect.w = w;
  g_stub_video_aspect.h = h;
}

void psx_video_display_aspect(uint32_t* w, uint32_t* h) {
  if (w != nullptr) *w = g_stub_video_aspect.w;
  if (h != nullptr) *h = g_stub_video_aspect.h;
}

void psx_video_set_adaptive_aspect(int on, uint32_t max_w, uint32_t max_h) {
  g_stub_video_aspect.adaptive = on != 0;
  g_stub_video_aspect.max_w = max_w;
  g_stub_video_aspect.max_h = max_h;
}

void psx_video_apply_swap_interval() { g_stub_video_aspect.swap_applies++; }
