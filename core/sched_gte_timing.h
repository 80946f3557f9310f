// The scheduler's GTE timing entries, as the GTE executor uses them.  To be
// folded into the scheduler's own header when the scheduler lands.
#pragma once
#include <cstdint>

struct GuestCpuContext;

// Before a GTE command: waits out a gte_deadline still ahead, then sets it
// to the counter plus n (scaled by the guest clock ratio); returns it.
uint64_t psx_sched_gte_start(GuestCpuContext* ctx, uint32_t n);
// The GTE latency table indexed by command & 0x3F.
uint32_t psx_sched_gte_cycles(uint32_t command);
