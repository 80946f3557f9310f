// Stand-in for the widescreen classification until the widescreen engine
// issue builds it: there is no primitive context yet, so only the debug
// selection's "every primitive" mode (7) classifies anything.
#include "gpu/ws_classify.h"

DebugStretchSelection g_ws_debug_stretch;

int psx_ws_prim_wide_class() {
  if (g_ws_debug_stretch.mode == 7) {
    ++g_ws_debug_stretch.matched;
    return 1;
  }
  return 0;
}
