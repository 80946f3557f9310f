// SPU registers as the memory bus reaches them (0x1F801C00-0x1F801FFF).  The
// SPU issue fills in the rest.
#pragma once
#include <cstdint>

uint32_t psx_spu_read_register(uint32_t address);
void psx_spu_write_register(uint32_t address, uint32_t value);
// SPUCNT (bit 6: SPU interrupt enable).
uint32_t psx_spu_control();
// DMA channel 4: one word into / out of SPU RAM at the transfer address,
// which then advances (wrapping at 512 KiB).
void psx_spu_dma_write_word(uint32_t word);
uint32_t psx_spu_dma_read_word();

// ---- Start-up ----
// The high-quality float shadow mix switch; the SPU's reset.
void psx_spu_shadow_configure(int flag);
void psx_spu_init();
