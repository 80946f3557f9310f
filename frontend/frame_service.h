// What the devices read of the frame service.
#pragma once
#include <cstdint>

// The guest frame counter: zero at start, advanced once per guest frame.
extern uint64_t psx_frame_count;
