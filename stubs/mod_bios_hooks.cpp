// Stand-in for the mod runtime's BIOS-call hook until the mod runtime issue
// builds it: no hook is registered (tests may script one).
#include "mods/mod_bios_hooks.h"

uint32_t psx_mod_hook_count;
int (*g_stub_mod_bios_hook)(GuestCpuContext* ctx, uint32_t address);

int psx_mod_bios_call_hook(GuestCpuContext* ctx, uint32_t address) {
  return g_stub_mod_bios_hook != nullptr ? g_stub_mod_bios_hook(ctx, address) : 0;
}
