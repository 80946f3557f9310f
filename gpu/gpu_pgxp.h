// The GPU's PGXP switches: whether perspective texturing forces PGXP on and
// whether PGXP is requested; each re-evaluates PGXP's enabled switch.
#pragma once

void psx_gpu_set_pgxp_force(int flag);
void psx_gpu_set_pgxp_request(int flag);
// Whether perspective texturing (texture correction) is on.
int psx_gpu_pgxp_forced();
