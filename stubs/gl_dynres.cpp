// Stand-in for dynamic resolution until its issue builds the steps: the
// switch is remembered, but the step resources never build, so the set-up
// reports dynamic resolution unavailable and the scale stays fixed.
#include "render_gl/gl_neighbours.h"
#include "render_gl/gl_pipeline.h"

int32_t set_dynamic_resolution(int32_t on) {
  g_gl_pipeline.dynres_requested = on != 0;
  return g_gl_pipeline.dynres_ceiling;
}
int32_t psx_dynres_build_step_resources() { return 0; }
