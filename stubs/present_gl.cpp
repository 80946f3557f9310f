// Stand-in for presentation's GL side until the presentation issue builds
// it: presentation owns no GL objects, windows or records yet (tests may
// describe high-resolution windows).
#include "render_gl/gl_neighbours.h"

void psx_present_gl_release() {}
void psx_present_gl_reset_records() {}
void psx_present_hires_windows_reset() {}
void psx_present_cached_output_reset() {}
void invalidate_present() {}
// High-resolution windows a test may set up: {x0, x1, framebuffer} each.
int32_t g_stub_hires_window_count = 0;
uint32_t g_stub_hires_windows[4][3] = {};

int32_t psx_present_hires_window_count() { return g_stub_hires_window_count; }
int32_t psx_present_hires_window_grows() { return 0; }
int32_t psx_present_hires_window_get(int32_t index, int32_t* x0, int32_t* x1, uint32_t* fbo) {
  if (index < 0 || index >= g_stub_hires_window_count || index >= 4) return 0;
  *x0 = static_cast<int32_t>(g_stub_hires_windows[index][0]);
  *x1 = static_cast<int32_t>(g_stub_hires_windows[index][1]);
  *fbo = g_stub_hires_windows[index][2];
  return 1;
}
void psx_present_hires_display_range(int32_t* x0, int32_t* x1) {
  if (x0) *x0 = 0;
  if (x1) *x1 = 0;
}
