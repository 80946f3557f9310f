// Stand-in for the netplay front end's presence queries until the netplay
// issue builds the front end: no netplay library, never active.
#include "netplay/netplay.h"

int netplay_library_present() { return 0; }
int psx_netplay_rb_trace_enabled() { return 0; }
uint32_t psx_netplay_sim_tick() { return 0; }
int psx_netplay_is_resimulating() { return 0; }
