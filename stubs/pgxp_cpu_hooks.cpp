// Stand-in for the PGXP CPU tracking hooks until the PGXP issue builds them:
// PGXP is never active, so every hook returns at once.
#include "devices/pgxp.h"

void psx_pgxp_track_alu(GuestCpuContext*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void psx_pgxp_track_load(GuestCpuContext*, uint32_t, uint32_t, uint32_t) {}
void psx_pgxp_track_store(GuestCpuContext*, uint32_t, uint32_t, uint32_t) {}
void psx_pgxp_track_cop2(GuestCpuContext*, uint32_t, uint32_t, uint32_t) {}
void psx_pgxp_track_muldiv(GuestCpuContext*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
