// Stand-in for the run-from-address routine until the issue that builds it:
// only the cells other modules read; nothing writes them yet but tests.
#include "core/run_from_address.h"

uint32_t psx_last_bios_entry;
int32_t psx_run_depth;
uint64_t psx_run_unwinds_raised;
uint64_t psx_run_static_hits;
