// Stand-in for the MDEC until the MDEC issue builds it: registers read 0
// unless a test scripts them; writes do nothing.
#include "devices/mdec.h"
#include "stubs/device_script.h"

DeviceScript g_script_mdec;

uint32_t mdec_read_status(uint32_t address) {
  return g_script_mdec.read != nullptr ? g_script_mdec.read(address) : 0;
}
void psx_mdec_write_register(uint32_t address, uint32_t value) {
  if (g_script_mdec.write != nullptr) g_script_mdec.write(address, value, 0xFFFFFFFFu);
}
