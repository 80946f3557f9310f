// Stand-in for the save-state trigger until the save-state issue builds it:
// no snapshot file is ever armed.
#include "frontend/savestate_trigger.h"

void psx_savestate_trigger_capture(GuestCpuContext*) {}
