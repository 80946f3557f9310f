// Stand-in for the GL primitive batches, the wide queue, the stencil
// refresh, the high-resolution window clears and the HD texture cache until
// the GL primitive-drawing issue builds them: nothing is ever batched or
// queued, so a flush has nothing to draw.  Flushes are counted so tests can
// see when an operation asked for one.
#include "render_gl/gl_neighbours.h"

int32_t g_stub_gl_flushes = 0;        // psx_gl_flush_batches_at calls
int32_t g_stub_gl_last_flush_site = 0;  // its untextured site

void psx_gl_flush_batches_at(int32_t untextured_site, int32_t) {
  ++g_stub_gl_flushes;
  g_stub_gl_last_flush_site = untextured_site;
}
void psx_gl_wide_queue_drain() {}
void psx_gl_clear_hires_windows(int32_t, int32_t, int32_t, int32_t) {}
void psx_gl_wide_stencil_refresh() {}
void clear_hd_texture_cache() {}
