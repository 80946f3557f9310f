// Stand-in for the SPU registers until the SPU issue builds the SPU: reads
// give 0 unless a test scripts them; writes do nothing.  DMA words go into a
// plain 512 KiB SPU RAM at a transfer address that tests set, with no
// interrupt check; SPUCNT is the scripted read of 0x1F801DAA.
#include "audio/spu_registers.h"

#include <cstring>

#include "stubs/device_script.h"

DeviceScript g_script_spu;
uint8_t g_stub_spu_ram[kStubSpuRamBytes];
uint32_t g_stub_spu_transfer_address;

uint32_t psx_spu_read_register(uint32_t address) {
  return g_script_spu.read != nullptr ? g_script_spu.read(address) : 0;
}
void psx_spu_write_register(uint32_t address, uint32_t value) {
  if (g_script_spu.write != nullptr) g_script_spu.write(address, value, 0xFFFFFFFFu);
}
uint32_t psx_spu_control() { return g_script_spu.read != nullptr ? g_script_spu.read(0x1F801DAAu) & 0xFFFFu : 0; }

void psx_spu_dma_write_word(uint32_t word) {
  uint32_t a = g_stub_spu_transfer_address & (kStubSpuRamBytes - 4);
  std::memcpy(g_stub_spu_ram + a, &word, 4);
  g_stub_spu_transfer_address = (a + 4) & (kStubSpuRamBytes - 1);
}
uint32_t psx_spu_dma_read_word() {
  uint32_t a = g_stub_spu_transfer_address & (kStubSpuRamBytes - 4);
  uint32_t word = 0;
  std::memcpy(&word, g_stub_spu_ram + a, 4);
  g_stub_spu_transfer_address = (a + 4) & (kStubSpuRamBytes - 1);
  return word;
}

// ---- Start-up (until the SPU issue builds the SPU) ----
void psx_spu_shadow_configure(int) {}
void psx_spu_init() {}
