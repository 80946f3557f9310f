// SPU registers as the memory bus reaches them (0x1F801C00-0x1F801FFF).  The
// SPU issue fills in the rest.
#pragma once
#include <cstdint>

uint32_t psx_spu_read_register(uint32_t address);
void psx_spu_write_register(uint32_t address, uint32_t value);
