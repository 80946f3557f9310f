// Stand-in for the precise slices until the run-loop issue builds them: the
// switch stays off, so translated bodies never leave through the check.
#include "codegen_abi/translated_unit.h"
#include "core/interpreter.h"

int32_t psx_precise_slice_enabled = 0;

int precise_slice_check(GuestCpuContext*, uint32_t, uint32_t, uint32_t) { return 0; }

// The interpreter's slice flag is the one trace a running slice leaves.
int psx_precise_slice_active() { return g_interp.precise_slice; }
