// Stand-in for the native overlay cache's notifications until the overlay
// issue builds it: no overlay is ever loaded, so there is nothing to tell.
#include "overlay/overlay_notify.h"

void psx_overlay_blacklist_self_mod(uint32_t, uint32_t) {}
void psx_overlay_bump_write_generation() {}
void psx_overlay_note_code_reset() {}
