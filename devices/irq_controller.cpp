// The interrupt controller.
#include "devices/irq_controller.h"

#include "core/irq_delivery.h"
#include "core/step_mode.h"
#include "debug/debug_hooks.h"
#include "devices/sio.h"

IrqState g_irq;

void irq_raise(uint32_t line, uint32_t tag) {
  g_irq.i_stat |= 1u << (line & 31);
  psx_irq_update_line();
  psx_devtrace_record(int32_t(line), int32_t(tag));
}

uint32_t* psx_irq_update_line() {
  uint32_t* cause = g_irq.cause_word;
  if (cause != nullptr) {
    uint32_t raised = (g_irq.i_stat & g_irq.i_mask & kIrqLineMask) != 0 ? kCauseIp2 : 0;
    *cause = (*cause & ~kCauseIp2) | raised;
  }
  return cause;
}

void psx_irq_set_cause_word(uint32_t* cause) {
  g_irq.cause_word = cause;
  if (cause != nullptr) psx_irq_update_line();
}

uint32_t psx_irq_read_stat() {
  if (!psx_sched_render_pass_step()) psx_sio_tick(0);
  return g_irq.i_stat;
}

bool psx_irq_acknowledge(uint32_t value, uint32_t lanes) {
  uint32_t old = g_irq.i_stat;
  g_irq.i_stat = old & (value | ~lanes | ~kIrqLineMask);
  bool vblank_acked = (old & 1) != 0 && (g_irq.i_stat & 1) == 0;
  psx_irq_update_line();
  return vblank_acked;
}

namespace {
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}
uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
}  // namespace

void psx_irq_state_save(uint8_t out[kIrqChunkBytes]) {
  put32(out + 0, g_irq.i_stat);
  put32(out + 4, g_irq.i_mask);
  put32(out + 8, psx_vblank_phase());
}

bool psx_irq_state_load(const uint8_t* data, uint32_t length) {
  if (data == nullptr || (length != 12 && length != 8)) return false;
  g_irq.i_stat = get32(data);
  g_irq.i_mask = get32(data + 4);
  psx_vblank_set_phase(length == 12 ? get32(data + 8) : 0);
  return true;
}

void psx_irq_controller_reset() { g_irq = IrqState{}; }
