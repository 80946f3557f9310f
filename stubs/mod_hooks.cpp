// Stand-in for the mod runtime's execution hooks until the mod-runtime issue
// builds them: no hook is enabled and no plan exists.
#include "devices/irq_controller.h"
#include "mods/mod_hooks.h"

uint32_t psx_mod_insn_site_hook_enabled;
uint32_t psx_mod_function_entry_hook_enabled;

void psx_mod_insn_site_hook(GuestCpuContext*, uint32_t, uint32_t) {}
int psx_mod_function_entry_hook(GuestCpuContext*, uint32_t) { return 0; }
void mod_plans_apply(uint32_t) {}

// The VBlank hook counts its calls and notes I_STAT, so tests see that it
// runs before the VBLANK interrupt is raised.
uint32_t g_stub_mod_vblanks;
uint32_t g_stub_mod_vblank_istat;
void psx_mod_vblank_hook() {
  g_stub_mod_vblanks++;
  g_stub_mod_vblank_istat = g_irq.i_stat;
}
