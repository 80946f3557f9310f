// Stand-in for the SPU registers until the SPU issue builds the SPU: reads
// give 0 unless a test scripts them; writes do nothing.
#include "audio/spu_registers.h"
#include "stubs/device_script.h"

DeviceScript g_script_spu;

uint32_t psx_spu_read_register(uint32_t address) {
  return g_script_spu.read != nullptr ? g_script_spu.read(address) : 0;
}
void psx_spu_write_register(uint32_t address, uint32_t value) {
  if (g_script_spu.write != nullptr) g_script_spu.write(address, value, 0xFFFFFFFFu);
}
