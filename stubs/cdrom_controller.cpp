// Stand-in for the CD-ROM controller until the CD-ROM issue builds it: no
// disc activity; registers read 0 unless a test scripts them, and the drive
// loads only while a test sets g_stub_cdrom_loading.  The data
// FIFO is one scripted sector slot: tests fill g_stub_cdrom_sector, set its
// length and the want-data bit, and DMA channel 3 drains it.
#include "cdrom/cdrom_controller.h"

#include "stubs/device_script.h"

DeviceScript g_script_cdrom;
uint32_t g_stub_cdrom_sector[kStubCdromSectorWords];
uint32_t g_stub_cdrom_sector_bytes;
uint32_t g_stub_cdrom_read_bytes;
int g_stub_cdrom_want_data;
int32_t g_stub_cdrom_lba = -1;
int g_stub_cdrom_loading;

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
int psx_cdrom_is_loading() { return g_stub_cdrom_loading != 0 ? 1 : 0; }

int psx_cdrom_fifo_sector_ready() {
  return g_stub_cdrom_want_data != 0 && g_stub_cdrom_read_bytes + 4 <= g_stub_cdrom_sector_bytes;
}
uint32_t psx_cdrom_dma_read_word() {
  if (!psx_cdrom_fifo_sector_ready()) return 0;
  uint32_t w = g_stub_cdrom_sector[(g_stub_cdrom_read_bytes / 4) % kStubCdromSectorWords];
  g_stub_cdrom_read_bytes += 4;
  return w;
}
uint32_t psx_cdrom_sector_words() {
  return ((g_stub_cdrom_sector_bytes != 0 ? g_stub_cdrom_sector_bytes : 2048) + 3) / 4;
}
int32_t psx_cdrom_setloc_lba() { return g_stub_cdrom_lba; }

// ---- Start-up (until the CD-ROM issue builds the controller) ----
void psx_cdrom_init(const char*) {}
void psx_cdrom_set_disc_list(const char* const*, int, int) {}
void psx_cdrom_add_warm_route(uint32_t, const uint32_t*, int, int) {}
void psx_cdrom_set_region(const char*) {}
void psx_cdrom_set_speed_divisor(int) {}
void psx_cdrom_set_instant_rate(int) {}
