// Idle-loop skip: what the scheduler uses of it.
#pragma once
#include <cstdint>

// Clears the detector (site 0, repeat count 0, snapshot invalid, saved
// register index -2, last visit = now); run by psx_sched_reset.
void psx_idle_skip_reset_detector(uint64_t now);
