// Stand-in for the DMA controller until the DMA issue builds it: no channel
// ever runs; registers read 0 unless a test scripts them.
#include "devices/dma.h"
#include "stubs/device_script.h"

DmaState g_dma = {0, {-1, 0, 0, 0}};
DeviceScript g_script_dma;

uint32_t dma_read_register(uint32_t address) {
  return g_script_dma.read != nullptr ? g_script_dma.read(address) : 0;
}
void dma_write_register(uint32_t address, uint32_t value, uint32_t lanes) {
  if (g_script_dma.write != nullptr) g_script_dma.write(address, value, lanes);
}
void psx_dma_advance(uint32_t cycles) {
  if (g_script_dma.advance != nullptr) g_script_dma.advance(cycles);
}
uint32_t psx_dma_ready_now() { return device_script_next(g_script_dma, 0xFFFFFFFFu); }
