// PGXP memory hooks the memory bus calls.
#pragma once
#include <cstdint>

// Drops the precise shadow of the guest word at a physical address (a DMA
// or host write replaced it).
void psx_pgxp_invalidate_word(uint32_t physical);
