// The mod runtime's hooks that guest execution asks: the instruction-site
// hook, the function-entry hook and the per-address call plans.  Each hook
// is asked only while its enabled word is non-zero.
#pragma once
#include <cstdint>

struct GuestCpuContext;

extern uint32_t psx_mod_insn_site_hook_enabled;
extern uint32_t psx_mod_function_entry_hook_enabled;

void psx_mod_insn_site_hook(GuestCpuContext* ctx, uint32_t pc, uint32_t word);
// Non-zero when the hook performed the call itself.
int psx_mod_function_entry_hook(GuestCpuContext* ctx, uint32_t pc);
void mod_plans_apply(uint32_t address);
// Runs at every GPU VBlank before the VBLANK interrupt: counts VBlanks and
// runs the native mods' per-frame callbacks.
void psx_mod_vblank_hook();
// A mod's texture bank for a shaded textured triangle packet (0 = none).
uint32_t psx_mod_prim_texture_bank(uint32_t source, const uint32_t* words, int count);
// 1 with three weights and six screen positions when the packet carries
// precise data of a mod.
int psx_mod_prim_precise_vertices(uint32_t source, float* weights, float* positions);
