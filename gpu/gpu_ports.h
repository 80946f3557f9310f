// GPU register ports as the memory bus reaches them: GP0/GPUREAD at
// 0x1F801810, GP1/GPUSTAT at 0x1F801814.  The GPU issue fills in the rest.
#pragma once
#include <cstdint>

void gp0_write(uint32_t word);
void gp1_write(uint32_t word);
uint32_t gpuread_read();
uint32_t gpustat_read();
// Guest address the next GP0 word comes from (0x1F801810 for a port write).
void psx_gpu_set_gp0_source_addr(uint32_t address);
