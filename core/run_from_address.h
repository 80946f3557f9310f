// Run guest code from an address: the cells other modules read.
#pragma once
#include <cstdint>

// Key of the BIOS entry last entered through the BIOS entry table.
extern uint32_t psx_last_bios_entry;
// Nesting count of psx_run_until_return (a depth above 1 blocks some paths).
extern int32_t psx_run_depth;
// Unwinds raised by the routine (the function trace notes changes).
extern uint64_t psx_run_unwinds_raised;
// Translated BIOS calls made from the entry table (the static hits).
extern uint64_t psx_run_static_hits;
