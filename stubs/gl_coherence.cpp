// Stand-in for CPU and GL VRAM coherence until the GL VRAM-operations issue
// builds it: no GL operation writes VRAM yet, so there is nothing to read
// back, upload or mark.
#include "render_gl/gl_neighbours.h"

void psx_gl_coherence_reset() {}
void psx_gl_queue_cpu_upload_rect(int32_t, int32_t, int32_t, int32_t) {}
void psx_gl_readback_pending() {}
void psx_gl_tile_map_set_all() {}
