// The code range of one translated game function, as the generated tables
// record it and the code-text guard checks it.
#pragma once
#include <cstdint>

struct GameFuncDescriptor {
  uint32_t start;   // guest address (KSEG0) of the translated code range
  uint32_t length;  // bytes
};
static_assert(sizeof(GameFuncDescriptor) == 8);
