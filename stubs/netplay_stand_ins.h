// What tests read and set of the stand-ins the netplay front end talks to:
// presentation's display aspect (stubs/video_aspect.cpp), the widescreen
// engine's native-wide switch (stubs/ws_engine.cpp) and the rollback
// session's boot-mismatch tick (stubs/savestate_services.cpp).
#pragma once
#include <cstdint>

struct StubVideoAspect {
  uint32_t w = 4, h = 3;         // display aspect
  int adaptive = 0;              // adaptive aspect on
  uint32_t max_w = 0, max_h = 0; // its upper limit
  uint32_t swap_applies = 0;     // psx_video_apply_swap_interval calls
};
extern StubVideoAspect g_stub_video_aspect;

// psx_ws_set_native's last arguments; calls counts them.
struct StubWsNative {
  int on = 0, player = 0;
  uint32_t calls = 0;
};
extern StubWsNative g_stub_ws_native;

// What psx_rb_boot_mismatch_tick answers (0: the boot digests agree).
extern uint32_t g_stub_rb_boot_mismatch_tick;
