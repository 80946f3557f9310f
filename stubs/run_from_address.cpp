// Stand-in for the run-from-address routine until the issue that builds it:
// only the last-BIOS-entry cell, which nothing writes yet.
#include "core/run_from_address.h"

uint32_t psx_last_bios_entry;
