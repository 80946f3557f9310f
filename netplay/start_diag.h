// Opt-in traces of the Start button through the input chain (start-bisect:
// every sample per stage; start-consumer: the bit the guest sees per
// simulated frame, with its edges) and the switches that turn single steps
// of the admit wait off.  Each switch is read once and announced once.
#pragma once
#include <cstdint>

[[nodiscard]] int psx_start_bisect_enabled();
[[nodiscard]] int psx_start_bisect_no_gc_update();
[[nodiscard]] int psx_start_bisect_no_tiphold_capture();
[[nodiscard]] int psx_start_bisect_no_catchup();
[[nodiscard]] int psx_start_bisect_no_replay_produce();
[[nodiscard]] int psx_start_bisect_spin();
[[nodiscard]] int psx_start_consumer_enabled();

// Values below 0 print "na"; a null stage prints "?".
void psx_start_bisect_log(const char* stage, uint32_t sim, int sdl, int cap, int deb, int sio, int latch,
                          int tip_hold, int resim);
// The next simulated-frame number (from 1) while the start consumer is on, else 0.
[[nodiscard]] uint32_t psx_start_consumer_next_sim();
void psx_start_consumer_log(int port, uint32_t sim, uint16_t buttons);
void psx_netplay_reset_pads();

// Program-start state (tests).
void psx_start_diag_reset_for_tests();
