// Stand-in for the GPU front end's display and widescreen queries that the
// GL renderer reads, until the GPU front end issue builds them: a 15-bit
// display and no native-wide layout.
#include "render_gl/gl_neighbours.h"

int32_t psx_gpu_display_is_24bit() { return 0; }
int32_t psx_ws_wide_draw_flag() { return 0; }
int32_t psx_ws_wide_half_extent() { return 0; }
int32_t psx_ws_wide_surfaces_on() { return 0; }
