// Stand-in for the CD-ROM controller until the CD-ROM issue builds it: no
// disc activity; registers read 0 unless a test scripts them.
#include "cdrom/cdrom_controller.h"
#include "stubs/device_script.h"

DeviceScript g_script_cdrom;

uint32_t psx_cdrom_read_register(uint32_t address) {
  return g_script_cdrom.read != nullptr ? g_script_cdrom.read(address) : 0;
}
void psx_cdrom_write_register(uint32_t address, uint32_t value) {
  if (g_script_cdrom.write != nullptr) g_script_cdrom.write(address, value, 0xFFFFFFFFu);
}
uint32_t psx_cdrom_cycles_to_next_event(uint32_t irq_mask) {
  return device_script_next(g_script_cdrom, irq_mask);
}
void psx_cdrom_event(uint32_t elapsed_cycles) {
  if (g_script_cdrom.advance != nullptr) g_script_cdrom.advance(elapsed_cycles);
}
