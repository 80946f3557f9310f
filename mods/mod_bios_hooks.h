// The mod runtime's BIOS-call hook, as the run-from-address routine asks it.
#pragma once
#include <cstdint>

struct GuestCpuContext;

// Mod hook records registered; the hook is asked only while this is above 0.
extern uint32_t psx_mod_hook_count;
// Non-zero when a mod's replacement performed the call at the guest address.
int psx_mod_bios_call_hook(GuestCpuContext* ctx, uint32_t address);
