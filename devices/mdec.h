// MDEC: what the memory bus uses of it.  The MDEC issue fills in the rest.
#pragma once
#include <cstdint>

// 0x1F801820 (data/response) and 0x1F801824 (status/control).
uint32_t mdec_read_status(uint32_t address);
void psx_mdec_write_register(uint32_t address, uint32_t value);
