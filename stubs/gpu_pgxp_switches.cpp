// Stand-in for the GPU's PGXP switches until the GPU issue builds them:
// widescreen stays off, so PGXP is on while perspective texturing forces
// it, geometry correction is on or PGXP is requested.
#include "devices/gte_caches.h"
#include "devices/pgxp.h"
#include "gpu/gpu_pgxp.h"
#include "gpu/widescreen.h"

// Tests clear these through test_reset_machine.
int g_stub_pgxp_forced;
int g_stub_pgxp_requested;

void psx_ws_apply_pgxp_shadow() {
  psx_pgxp_set_enabled(g_stub_pgxp_forced != 0 || psx_gte_geometry_correction_enabled() || g_stub_pgxp_requested != 0);
}

void psx_gpu_set_pgxp_force(int flag) {
  g_stub_pgxp_forced = flag != 0;
  psx_ws_apply_pgxp_shadow();
}

void psx_gpu_set_pgxp_request(int flag) {
  g_stub_pgxp_requested = flag != 0;
  psx_pgxp_set_projection_correction(flag);
  psx_ws_apply_pgxp_shadow();
}

int psx_gpu_pgxp_forced() { return g_stub_pgxp_forced; }
