// What guest memory tracking tells the native overlay cache.
#pragma once
#include <cstdint>

// A guest write landed in a page holding native overlay code.
void psx_overlay_blacklist_self_mod(uint32_t physical, uint32_t length);
// Advances the guest code-write generation.
void psx_overlay_bump_write_generation();
// After a state load: every loaded native overlay must be verified again.
void psx_overlay_note_code_reset();
