// Stand-in for the GPU front end's display and widescreen queries that the
// GL renderer reads, until the GPU front end issue builds them: a 15-bit
// display unless a test says otherwise, and no native-wide layout.
#include "render_gl/gl_neighbours.h"

int32_t g_stub_display_24bit = 0;
int32_t g_stub_display_area[4] = {0, 0, 320, 240};  // x, y, width, height

int32_t psx_gpu_display_is_24bit() { return g_stub_display_24bit; }
void psx_gpu_24bit_width_reset() {}
int32_t psx_ws_wide_draw_flag() { return 0; }
int32_t psx_ws_wide_half_extent() { return 0; }
int32_t psx_ws_wide_surfaces_on() { return 0; }
void gl_display_area(int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
  *x = g_stub_display_area[0];
  *y = g_stub_display_area[1];
  *width = g_stub_display_area[2];
  *height = g_stub_display_area[3];
}
