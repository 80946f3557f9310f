// Netplay front-end queries.  This system has no netplay library, so every
// query answers that netplay is inactive.
#pragma once

// Whether a netplay session can be active.
int netplay_library_present();

// Non-zero while a rollback re-simulation runs (never, without the library).
int psx_netplay_is_resimulating();
