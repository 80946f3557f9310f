// The interrupt controller: I_STAT (0x1F801070), I_MASK (0x1F801074) and the
// CPU's interrupt input, which the guest sees as CAUSE bit 10 (IP2).  Every
// device raises its line here; the bus routes guest accesses of the two
// registers here; delivery is the poll point's.  The CAUSE bit is level-like:
// recomputed from I_STAT AND I_MASK AND 0x7FF on every change, never latched.
//
// Lines: 0 VBLANK, 2 CD-ROM, 3 DMA, 4-6 root counters, 7 SIO0, 9 SPU.
#pragma once
#include <cstdint>

struct IrqState {
  uint32_t i_stat;       // request bits; set by irq_raise, cleared by guest acknowledge or reset
  uint32_t i_mask;       // enable bits; only bits 0-10 stored by guest writes
  uint32_t* cause_word;  // COP0 CAUSE of the running context; null until start-up registers it
};
extern IrqState g_irq;

constexpr uint32_t kIrqLineMask = 0x7FF;
constexpr uint32_t kCauseIp2 = 0x400;

// Sets bit (line & 31) of I_STAT, re-evaluates the CPU line, records the
// raise in the device trace (the tag is free for the device).
void irq_raise(uint32_t line, uint32_t tag);
// Re-evaluates CAUSE bit 10; returns the CAUSE word (may be null).
uint32_t* psx_irq_update_line();
// Registers the running context's CAUSE word (null allowed) and re-evaluates.
void psx_irq_set_cause_word(uint32_t* cause);

// Guest read of I_STAT: unless a render pass re-executes guest code, first
// lets the SIO0 port fire an expired ACK delay.
uint32_t psx_irq_read_stat();
// Guest acknowledge with the written lanes: a 0 bit in bits 0-10 inside the
// lanes clears the request.  True when bit 0 (VBLANK) went from 1 to 0.
bool psx_irq_acknowledge(uint32_t value, uint32_t lanes);

// Save-state chunk tag 4, 12 bytes little-endian:
//   offset 0  u32  i_stat
//   offset 4  u32  i_mask
//   offset 8  u32  VBlank phase accumulator
// The loader also takes the older 8-byte form (phase then loads as 0).
constexpr uint32_t kIrqChunkTag = 4;
constexpr uint32_t kIrqChunkBytes = 12;
void psx_irq_state_save(uint8_t out[kIrqChunkBytes]);
// 12 or 8 bytes; anything else fails (nothing changed).  Words are stored as
// they stand, then the phase is set.
[[nodiscard]] bool psx_irq_state_load(const uint8_t* data, uint32_t length);

// Program-start state (tests).
void psx_irq_controller_reset();
