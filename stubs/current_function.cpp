// Stand-in for the per-unit helpers' psx_current_function cell until the
// generated-code interface issue defines it beside the other helpers.
#include "codegen_abi/current_function.h"

uint32_t psx_current_function = 0;
