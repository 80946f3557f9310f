// Stand-in for the root counters, the VBlank tick and the SPU sample event
// until the timers issue builds them: no counter event; the VBlank tick only
// takes elapsed periods off the phase (no interrupt, no GPU VBlank) so that
// guest time keeps flowing with VBlank-sized steps.
#include "core/irq_delivery.h"
#include "devices/root_counters.h"
#include "stubs/device_script.h"

DeviceScript g_script_timers;
void (*g_script_vblank_tick)();

uint32_t timer_read_register(uint32_t address) {
  return g_script_timers.read != nullptr ? g_script_timers.read(address) : 0;
}
void timer_write_register(uint32_t address, uint32_t value) {
  if (g_script_timers.write != nullptr) g_script_timers.write(address, value, 0xFFFFFFFFu);
}
void psx_timers_advance(uint32_t cycles) {
  if (g_script_timers.advance != nullptr) g_script_timers.advance(cycles);
}
uint32_t psx_timers_cycles_to_next_event(uint32_t irq_mask) {
  return device_script_next(g_script_timers, irq_mask);
}
void psx_vblank_tick() {
  if (g_script_vblank_tick != nullptr) {
    g_script_vblank_tick();
    return;
  }
  IrqDeliveryState& d = g_irq_delivery;
  while (d.vblank_phase >= d.vblank_period) d.vblank_phase -= d.vblank_period;
}
uint32_t psx_spu_cycles_to_sample_event() { return device_script_next(g_script_spu, 0xFFFFFFFFu); }
void psx_spu_sample_event() {
  if (g_script_spu.advance != nullptr) g_script_spu.advance(0);
}
