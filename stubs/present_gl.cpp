// Stand-in for presentation's GL side until the presentation issue builds
// it: presentation owns no GL objects, windows or records yet.
#include "render_gl/gl_neighbours.h"

void psx_present_gl_release() {}
void psx_present_gl_reset_records() {}
void psx_present_hires_windows_reset() {}
void psx_present_cached_output_reset() {}
void invalidate_present() {}
int32_t psx_present_hires_window_count() { return 0; }
int32_t psx_present_hires_window_grows() { return 0; }
int32_t psx_present_hires_window_get(int32_t, int32_t*, int32_t*, uint32_t*) { return 0; }
void psx_present_hires_display_range(int32_t* x0, int32_t* x1) {
  if (x0) *x0 = 0;
  if (x1) *x1 = 0;
}
