// The guest address of the translated function now running: every
// translated body sets it as its first act; traces and fatal messages read it.
#pragma once
#include <cstdint>

extern uint32_t psx_current_function;
