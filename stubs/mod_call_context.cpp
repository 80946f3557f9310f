// Stand-in for the mod runtime's call context until the mod runtime issue
// builds it: one plain record that tests may set; nothing else reads it.
#include "mods/mod_call_context.h"

ModCallContext g_stub_mod_call_context;

int psx_mods_call_active() { return g_stub_mod_call_context.active != 0 ? 1 : 0; }
void psx_mods_save_call_context(ModCallContext* out) { *out = g_stub_mod_call_context; }
void psx_mods_restore_call_context(const ModCallContext* record) { g_stub_mod_call_context = *record; }
