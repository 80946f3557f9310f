// Stand-in for the native overlay dispatch's cross-check until the overlay
// issue builds native overlays: no cross-check ever runs and no native call
// unit is active; the escape hooks count their calls for tests.
#include "overlay/overlay_shadow.h"

int32_t native_call_unit_depth;
uint64_t g_stub_shadow_escapes;
uint64_t g_stub_shadow_resets;

int psx_overlay_shadow_in_progress() { return 0; }
int psx_overlay_shadow_abort() { return 0; }
void psx_overlay_shadow_escape(uint64_t) { g_stub_shadow_escapes++; }
void psx_overlay_shadow_reset() { g_stub_shadow_resets++; }
