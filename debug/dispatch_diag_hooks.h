// What guest call dispatch and the function trace hand to the debug port:
// segment-miss notes, the parity trace, the instruction-freeze target and
// the debug mailbox service.
#pragma once
#include <cstdint>

#include "debug/debug_hooks.h"
#include "debug/rings/bail_stats.h"

struct GuestCpuContext;

// The insn_freeze command: physical target (0 = none), requested and
// running counts.
struct InsnFreezeTarget {
  uint32_t physical;
  uint32_t requested;
  uint32_t count;
};
extern InsnFreezeTarget psx_insn_freeze;
