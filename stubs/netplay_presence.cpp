// Stand-in for the netplay front end's presence and title-profile queries
// until the netplay issue builds the front end: no netplay library, never
// active, no profile.
#include "netplay/netplay.h"
#include "render_gl/gl_neighbours.h"

int netplay_library_present() { return 0; }
int psx_netplay_rb_trace_enabled() { return 0; }
uint32_t psx_netplay_sim_tick() { return 0; }
int psx_netplay_is_resimulating() { return 0; }

// No title netplay profile is registered.
int32_t psx_netprofile_is_active() { return 0; }
int32_t psx_netprofile_allows_texture_banks() { return 0; }
