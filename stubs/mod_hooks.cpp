// Stand-in for the mod runtime's execution hooks until the mod-runtime issue
// builds them: no hook is enabled and no plan exists.
#include "mods/mod_hooks.h"

uint32_t psx_mod_insn_site_hook_enabled;
uint32_t psx_mod_function_entry_hook_enabled;

void psx_mod_insn_site_hook(GuestCpuContext*, uint32_t, uint32_t) {}
int psx_mod_function_entry_hook(GuestCpuContext*, uint32_t) { return 0; }
void mod_plans_apply(uint32_t) {}
