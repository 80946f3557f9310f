// The mod runtime's call-context bookkeeping, as guest execution saves and
// restores it around escapes and interrupt handlers.
#pragma once
#include <cstdint>

// 32 bytes; all zero means no mod hook call is active.
struct ModCallContext {
  uint32_t active;    // a mod hook call into guest code is running
  uint32_t pad0;
  const void* mod;    // the current mod
  uint64_t token;     // its context token
  uint32_t handled;   // the hook handled the call
  uint32_t pad1;
};
static_assert(sizeof(ModCallContext) == 32);

// 1 while a mod hook call into guest code is active.
int psx_mods_call_active();
void psx_mods_save_call_context(ModCallContext* out);
void psx_mods_restore_call_context(const ModCallContext* record);
