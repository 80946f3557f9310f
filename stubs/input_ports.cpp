// Stand-in for the host side of the controller ports until the
// controller-ports issue (33) builds it: no port has a keyboard or gamepad
// behind it, so reads give the neutral frame and Start is never held; the
// pad-mode override query is not available.
#include "devices/pad.h"
#include "netplay/netplay_pad.h"

int psx_input_read_port(int, NetplayPadFrame* frame) {
  if (frame != nullptr) *frame = NetplayPadFrame{0xFFFF, {128, 128, 128, 128}, 0, 0};
  return 0;
}

int psx_input_start_held(int) { return 0; }
int psx_pad_override_available() { return 0; }
int psx_pad_override_flag() { return 0; }
