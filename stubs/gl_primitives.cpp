// Stand-in for the GL primitive batches, the wide queue, the native-wide
// targets and the HD texture cache until the GL primitive-drawing issue
// builds them: nothing is ever batched, so a flush has nothing to draw.
#include "render_gl/gl_neighbours.h"

void psx_gl_flush_batches_at(int32_t) {}
void psx_gl_wide_targets_reset() {}
void clear_hd_texture_cache() {}
