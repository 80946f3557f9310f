// Stand-in for the netplay front end's presence query until the netplay
// issue builds the front end: no netplay library, never active.
#include "netplay/netplay.h"

int netplay_library_present() { return 0; }
int psx_netplay_is_resimulating() { return 0; }
