// Stand-in for the scheduler's clock until the bus/scheduler issue builds
// the scheduler: tests set the time directly.
#include "core/scheduler.h"

uint64_t g_stub_sched_now;

uint64_t psx_sched_now() { return g_stub_sched_now; }
