// The MIPS interpreter's run counters: what the scheduler uses of them.
#pragma once

// Zeroes the interpreter's run counters (after a state load).
void psx_interp_reset_run_counters();
