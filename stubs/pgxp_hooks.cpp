// Stand-in for the PGXP entries the GTE calls, until the PGXP issue builds
// precise geometry: PGXP is never active, keeps no shadows and knows no
// precise position.
#include "devices/pgxp.h"

int psx_pgxp_is_active() { return 0; }
int psx_pgxp_projection_correction() { return 0; }
int psx_pgxp_preserve_projection() { return 0; }
int psx_pgxp_position_fallback() { return 1; }
int psx_pgxp_culling() { return 0; }
void psx_pgxp_suspend() {}
int psx_pgxp_resume() { return 0; }
void psx_pgxp_bump_generation() {}

void psx_pgxp_gte_data_written(uint32_t, uint32_t) {}
void psx_pgxp_sxy_stored(uint32_t, uint32_t) {}
void psx_pgxp_gte_command_reset(uint32_t) {}
void psx_pgxp_track_mvmva(const PgxpMvmvaRecord*) {}
void psx_pgxp_sxy_push(int32_t, int32_t, uint16_t, uint32_t) {}
void psx_pgxp_sxy_attach_perspective(const float*) {}
int psx_pgxp_project_precise(int64_t, int64_t, int64_t, int32_t, int32_t, int32_t, int32_t, uint32_t, int32_t,
                             int32_t, int64_t, int64_t, int32_t*, int32_t*) {
  return 0;
}
int psx_pgxp_projection_agrees(int32_t, int32_t, uint32_t) { return 0; }
int psx_pgxp_nclip_precise(const uint32_t*, int64_t*) { return 0; }
void psx_pgxp_count_nclip(int, int) {}

int psx_pgxp_vertex_lookup(uint32_t, uint32_t, int32_t ix, int32_t iy, int32_t* x, int32_t* y, int16_t* z) {
  if (x != nullptr) *x = int32_t(uint32_t(ix) << 16);
  if (y != nullptr) *y = int32_t(uint32_t(iy) << 16);
  if (z != nullptr) *z = 0;
  return 0;
}
