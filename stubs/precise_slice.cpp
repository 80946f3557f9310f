// Stand-in for the precise slices until the run-loop issue builds them: the
// switch stays off, so translated bodies never leave through the check.
#include "codegen_abi/translated_unit.h"

int32_t psx_precise_slice_enabled = 0;

int precise_slice_check(GuestCpuContext*, uint32_t, uint32_t, uint32_t) { return 0; }
