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

// No mod registers packet regions; tests may set a bank for every packet.
uint32_t g_stub_mod_texture_bank;
uint32_t psx_mod_prim_texture_bank(uint32_t, const uint32_t*, int count) {
  return count == 9 ? g_stub_mod_texture_bank : 0;
}
int psx_mod_prim_precise_vertices(uint32_t, float*, float*) { return 0; }
