// Stand-in for the widescreen sites of interpreted code until the
// accelerators issue builds them: no site list is loaded, so nothing is
// ever adjusted.
#include "core/interp_widescreen.h"

uint32_t psx_interp_ws_enabled;

bool psx_interp_ws_result_site(GuestCpuContext*, uint32_t, uint32_t) { return false; }
uint32_t psx_interp_ws_alu(GuestCpuContext*, uint32_t, uint32_t, uint32_t result) { return result; }
bool psx_interp_ws_branch(GuestCpuContext*, uint32_t, uint32_t, bool taken) { return taken; }
uint32_t psx_interp_ws_load(uint32_t, uint32_t, uint32_t value) { return value; }
uint32_t psx_interp_ws_store_half(uint32_t, uint32_t value) { return value; }
