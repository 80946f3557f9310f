// Stand-in for the GPU's widescreen services that the GTE asks, until the
// GPU issue builds the widescreen machinery: widescreen is off, no frame is
// widened and nothing counts projected vertices.
#include "gpu/widescreen.h"

void psx_ws_count_gte_work(uint32_t) {}
int psx_ws_draw_suppressed() { return 0; }
int psx_ws_extension_active() { return 0; }
