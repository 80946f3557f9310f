// Idle-loop skip: what the scheduler and the poll point use of it.
#pragma once
#include <cstdint>

struct GuestCpuContext;

// Clears the detector (site 0, repeat count 0, snapshot invalid, saved
// register index -2, last visit = now); run by psx_sched_reset.
void psx_idle_skip_reset_detector(uint64_t now);
// The PSX_IDLE_SKIP switch (read on first use).
int psx_idle_skip_enabled();
// Offered every idle poll site; may move guest time to the next event.
void psx_idle_skip(GuestCpuContext* ctx, uint32_t pc);
