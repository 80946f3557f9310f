// Interrupt delivery state: the VBlank phase, the video standard and the
// in-handler flag (the part shared with the scheduler and the root counters).
#include "core/irq_delivery.h"

#include "devices/root_counters.h"

IrqDeliveryState g_irq_delivery;

uint32_t psx_vblank_phase() { return g_irq_delivery.vblank_phase; }

void psx_vblank_set_phase(uint32_t phase) { g_irq_delivery.vblank_phase = phase; }

void psx_vblank_advance(uint32_t n) {
  g_irq_delivery.vblank_phase += n;
  psx_vblank_tick();
}

uint32_t psx_vblank_cycles_left() {
  const IrqDeliveryState& d = g_irq_delivery;
  return d.vblank_phase >= d.vblank_period ? 0 : d.vblank_period - d.vblank_phase;
}

int psx_video_set_pal(int pal) {
  uint32_t want = pal != 0 ? 1 : 0;
  IrqDeliveryState& d = g_irq_delivery;
  if (d.video_pal == want) return 0;
  d.video_pal = want;
  d.vblank_period = want ? kVblankPeriodPal : kVblankPeriodNtsc;
  d.line_cycles = want ? kLineCyclesPal : kLineCyclesNtsc;
  d.frame_lines = want ? kFrameLinesPal : kFrameLinesNtsc;
  d.video_standard_changes++;
  return 1;
}

uint32_t psx_video_is_pal() { return g_irq_delivery.video_pal; }
uint32_t psx_video_standard_changes() { return g_irq_delivery.video_standard_changes; }

void psx_irq_delivery_reset_for_tests() { g_irq_delivery = IrqDeliveryState{}; }
