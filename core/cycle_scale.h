// The instruction-cost scale and its gates: with guest_cycle_scale N every
// instruction-side cost is multiplied by the 16.16 clock ratio (about 1/N),
// while device timing stays real.  A mod gate and a RAM gate of up to eight
// predicates on guest RAM can hold the scale at 1.
//
// Invariant: the effective scale is 1 whenever a gate is closed.
#pragma once
#include <cstdint>

#include "core/scheduler.h"

// n = 0 is taken as 1; larger than 64 becomes 64.
void psx_sched_set_cycle_scale(uint32_t n);
uint32_t psx_sched_cycle_scale();
uint32_t psx_sched_effective_scale();
void psx_sched_set_mod_gate(int enabled);
// The mod runtime's non-zero lock answer (nothing changes then), else 0.
int psx_sched_open_mod_gate(int open);
void psx_sched_set_gate_reader(SchedGateReader reader);
// 0 when refused: 8 watches exist, width not 1/2/4, misaligned or not in
// main RAM.
[[nodiscard]] int psx_sched_add_ram_gate(uint32_t address, uint32_t width, uint32_t mask, uint32_t value);
void psx_sched_clear_ram_gates();
// Called at every VBlank: re-reads the watches.
void psx_sched_check_ram_gates();
// Recomputes the effective scale from the gates; a changed scale sets the
// ratio and clears the fraction.
void sched_recompute_effective_scale();
// Start-up: the configured scale, overridden by PSX_GUEST_CYCLE_SCALE when
// atoi of it is positive; prints the scale line when it is not 1.
void psx_sched_apply_scale_setting(uint32_t configured);

// Tag 19, 12 bytes, written only when the configured scale is not 1:
//   offset 0  u32  ratio fraction (low 16 bits used)
//   offset 4  u32  mod gate open (0/1)
//   offset 8  u32  RAM gate satisfied (0/1)
constexpr uint32_t kScaleChunkTag = 19;
constexpr uint32_t kScaleChunkBytes = 12;
void psx_sched_save_state(uint8_t out[kScaleChunkBytes]);
// Exactly 12 bytes; false otherwise (nothing changed).
[[nodiscard]] bool psx_sched_load_state(const uint8_t* data, uint32_t length);
