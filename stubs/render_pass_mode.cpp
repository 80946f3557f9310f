// Stand-in for the scheduler's render-pass flag until the bus/scheduler
// issue builds the scheduler: no render pass ever runs.
#include "core/memory_map.h"

bool psx_mem_render_pass_active() { return false; }
