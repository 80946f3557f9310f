// Stand-in for the native overlay dispatch's cross-check query until the
// overlay issue builds native overlays: no cross-check ever runs.
#include "overlay/overlay_shadow.h"

int psx_overlay_shadow_in_progress() { return 0; }
