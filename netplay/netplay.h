// Netplay front-end queries.  This system has no netplay library, so every
// query answers that netplay is inactive.
#pragma once
#include <cstdint>

// Whether a netplay session can be active.
int netplay_library_present();
// The library's rollback trace switch, simulation tick and re-simulation
// flag: 0 without the library.
int psx_netplay_rb_trace_enabled();
uint32_t psx_netplay_sim_tick();
// Non-zero while a rollback re-simulation runs (never, without the library).
int psx_netplay_is_resimulating();
