// The guest address of the translated function now running: every
// translated body sets it as its first act; traces and fatal messages read it,
// and the phase profiler samples it from its own thread.
#pragma once
#include <cstdint>

#include "platform/relaxed_atomic.h"

extern RelaxedAtomic<uint32_t> psx_current_function;
