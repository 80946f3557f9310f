// Stand-in for the SIO0 port until the SIO issue builds it: no pad or card
// answers, no event; registers read 0 unless a test scripts them.
#include "devices/sio.h"
#include "stubs/device_script.h"

DeviceScript g_script_sio;

uint32_t psx_sio_read_register(uint32_t address) {
  return g_script_sio.read != nullptr ? g_script_sio.read(address) : 0;
}
void sio_write_register(uint32_t address, uint32_t value) {
  if (g_script_sio.write != nullptr) g_script_sio.write(address, value, 0xFFFFFFFFu);
}
void psx_sio_tick(uint32_t cycles) {
  if (g_script_sio.advance != nullptr) g_script_sio.advance(cycles);
}
void psx_sio_note_imask_write(uint32_t, uint32_t) {}
void psx_sio_advance(uint32_t cycles) {
  if (g_script_sio.advance != nullptr) g_script_sio.advance(cycles);
}
uint32_t psx_sio_cycles_to_next_event(uint32_t irq_mask) {
  return device_script_next(g_script_sio, irq_mask);
}
