// The interrupt controller's state: I_STAT, I_MASK and the CAUSE word of the
// running context whose IP2 bit follows (I_STAT AND I_MASK AND 0x7FF).
#pragma once
#include <cstdint>

struct IrqState {
  uint32_t i_stat;      // request bits; set by irq_raise, cleared by guest acknowledge or reset
  uint32_t i_mask;      // enable bits; only bits 0-10 stored
  uint32_t* cause_word; // COP0 CAUSE of the running context; null until start-up registers it
};
extern IrqState g_irq;
