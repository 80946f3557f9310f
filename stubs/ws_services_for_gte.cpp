// Stand-in for the GPU's widescreen services that the GTE asks, until the
// GPU issue builds the widescreen machinery: widescreen is off, no frame is
// widened and nothing counts projected vertices.
#include "devices/gte_caches.h"
#include "devices/pgxp.h"
#include "gpu/gpu_history.h"
#include "gpu/widescreen.h"

void psx_ws_count_gte_work(uint32_t) {}
int psx_ws_draw_suppressed() { return 0; }
int psx_ws_extension_active() { return 0; }

// The PGXP decision without the engine's precise-NCLIP switch (off until
// the engine is built).
void psx_ws_apply_pgxp_shadow() {
  if (psx_gpu_pgxp_forced() != 0 || psx_gte_geometry_correction_enabled()) {
    (void)psx_pgxp_set_enabled(1);
    return;
  }
  (void)psx_pgxp_set_enabled(psx_gpu_projection_state(nullptr));
}
