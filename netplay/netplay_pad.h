// The netplay pad record and the operations that read, normalise and deliver
// it to the pad emulation, and the admit wait that hands the local pad to a
// netplay session (it returns at once: no session can run in this build).
#pragma once
#include <cstdint>

struct NetplayPadFrame {
  uint16_t buttons;   // active low: a 0 bit is pressed, 0xFFFF none
  uint8_t analog[4];  // 0x80 centred
  uint8_t type;       // 0 digital, 1 analog, 2 wheel, 3 bytes also sent on a second channel
  uint8_t present;    // the frame holds a sample
};
static_assert(sizeof(NetplayPadFrame) == 8);

// button_word 0 or more: a frame from that word; -1: sample the local pad.
void netplay_admit_wait(int button_word);
// Sets the neutral frame (0xFFFF, centred, type 0, present 0); 1 when the
// port has a device and the frame was read from it, else 0.
[[nodiscard]] int psx_input_read_port(int port, NetplayPadFrame* frame);
// Whether Start is held on the port's device (keyboard binding or gamepad).
[[nodiscard]] int psx_input_start_held(int port);
void psx_netplay_normalize_pad(NetplayPadFrame* frame);
void psx_pad_deliver_frame(int port, const NetplayPadFrame* frame);
void psx_netplay_start_capture_probe(const NetplayPadFrame* frame, int port);
