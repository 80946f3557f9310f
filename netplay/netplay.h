// Netplay front-end queries.  This system has no netplay library, so every
// query answers that netplay is inactive.
#pragma once

// Whether a netplay session can be active.
int netplay_library_present();
