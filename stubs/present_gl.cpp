// Stand-in for presentation's GL side until the presentation issue builds
// it: presentation owns no GL objects, windows or records yet.
#include "render_gl/gl_neighbours.h"

void psx_present_gl_release() {}
void psx_present_gl_reset_records() {}
void psx_present_hires_windows_reset() {}
void psx_present_cached_output_reset() {}
void invalidate_present() {}
