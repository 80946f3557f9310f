// Stand-in for the GPU front end's display and widescreen queries that the
// GL renderer reads, until the GPU front end issue builds them: a 15-bit
// display unless a test says otherwise, and no native-wide layout.
#include "render_gl/gl_neighbours.h"

void psx_gpu_24bit_width_reset() {}
int32_t psx_ws_wide_draw_flag() { return 0; }
int32_t psx_ws_wide_half_extent() { return 0; }
int32_t psx_ws_wide_surfaces_on() { return 0; }
