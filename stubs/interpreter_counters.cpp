// Stand-in for the interpreter's run counters until the interpreter issue
// builds the interpreter: there are no counters to reset.
#include "core/interpreter_counters.h"

void psx_interp_reset_run_counters() {}
