// What guest call dispatch and the function trace hand to the debug port:
// segment-miss notes, the parity trace, the instruction-freeze target and
// the debug mailbox service.
#pragma once
#include <cstdint>

#include "debug/debug_hooks.h"

struct GuestCpuContext;

// A call that returned somewhere else than it should (address, sp, home, ra).
void psx_segmiss_note(uint32_t address, uint32_t sp, uint32_t home, uint32_t ra);
bool psx_parity_is_armed();
using ParityReader = uint32_t (*)(const GuestCpuContext* ctx, uint32_t address);
void psx_parity_record(uint32_t kind, uint32_t pc, uint32_t ra, uint32_t sp, uint32_t tcb_or_address,
                       ParityReader reader, const GuestCpuContext* ctx);
// The insn_freeze command: physical target (0 = none), requested and
// running counts.
struct InsnFreezeTarget {
  uint32_t physical;
  uint32_t requested;
  uint32_t count;
};
extern InsnFreezeTarget psx_insn_freeze;
