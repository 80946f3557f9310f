// The netplay pad record between the host's input and the SIO pad
// emulation: the dead zone that makes two machines agree on a resting stick,
// the delivery to a controller port, the Start probe of the captured record,
// and the admit wait, which has nothing to wait for without a library.
#include "netplay/netplay_pad.h"

#include "devices/pad.h"
#include "frontend/savestate_services.h"
#include "netplay/netplay.h"
#include "netplay/start_diag.h"

void netplay_admit_wait(int) {
  // The waiting loop services a session; without the library none exists.
  if (!netplay_library_present()) return;
}

void psx_netplay_normalize_pad(NetplayPadFrame* f) {
  if (f == nullptr) return;
  f->present = 1;
  if (f->type > 3) f->type = 0;
  auto dead_zone = [](uint8_t v) { return uint8_t(v >= 105 && v <= 151 ? 128 : v); };
  if (f->type == 0) {
    for (uint8_t& a : f->analog) a = 128;
  } else if (f->type == 3) {
    f->analog[0] = dead_zone(f->analog[0]);
  } else {
    for (uint8_t& a : f->analog) a = dead_zone(a);
  }
}

void psx_pad_deliver_frame(int port, const NetplayPadFrame* f) {
  if (f == nullptr || port < 0 || port > 1) return;
  uint32_t p = uint32_t(port);
  if (psx_pad_override_available() && psx_pad_override_flag() == 0) psx_pad_set_analog_toggle(p, 0);
  psx_pad_set_buttons(p, f->buttons);
  if (f->type == 3) {
    psx_pad_set_sticks(p, f->analog[0], 128, 128, 128);
    // The second channel carries the third, fourth and second bytes.
    psx_pad_set_negcon(p, f->analog[2], f->analog[3], f->analog[1]);
  } else {
    psx_pad_set_sticks(p, f->analog[0], f->analog[1], f->analog[2], f->analog[3]);
    psx_pad_set_negcon(p, 0, 0, 0);
  }
  psx_pad_request_type(p, f->type > 3 ? 0 : f->type);
}

void psx_netplay_start_capture_probe(const NetplayPadFrame* f, int port) {
  if (f == nullptr || !psx_start_bisect_enabled()) return;
  psx_start_bisect_log("cap", psx_netplay_sim_tick(), psx_input_start_held(port), (f->buttons & 0x0008) == 0, -1, -1,
                       0, psx_rb_tip_hold(), psx_netplay_is_resimulating());
}
