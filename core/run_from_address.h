// Run guest code from an address: the cells other modules read.
#pragma once
#include <cstdint>

// Key of the BIOS entry last entered through the BIOS entry table.
extern uint32_t psx_last_bios_entry;
