// Stand-in for the idle-loop skip until the idle/VSync skip issue builds it:
// there is no detector yet, so there is nothing to clear.
#include "core/idle_skip.h"

void psx_idle_skip_reset_detector(uint64_t) {}
