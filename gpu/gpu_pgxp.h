// The GPU's precision switches: perspective texturing (texture correction,
// which forces PGXP on) and projection correction (PGXP requested); each
// setter re-applies the widescreen engine's PGXP decision.
#pragma once

void psx_gpu_set_pgxp_force(int flag);
// Sets projection correction and zeroes its vertex count.
void psx_gpu_set_pgxp_request(int flag);
// Whether perspective texturing (texture correction) is on.
int psx_gpu_pgxp_forced();
