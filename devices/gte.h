// GTE (geometry coprocessor) entry points used outside the device.
#pragma once

struct GuestCpuContext;

// After a save state restored the CPU registers: normalises the GTE
// registers and drops state derived from the old ones.
void psx_gte_reload_after_state_load(GuestCpuContext* ctx);
