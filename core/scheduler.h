// Guest time as the devices read it (the scheduler proper lands with the bus).
#pragma once
#include <cstdint>

// The guest cycle counter including cycles charged but not yet committed.
uint64_t psx_sched_now();
