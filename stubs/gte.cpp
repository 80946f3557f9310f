// Stand-in for the GTE until the GTE issue builds it: there is no derived
// state to drop yet.
#include "devices/gte.h"

void psx_gte_reload_after_state_load(GuestCpuContext*) {}
