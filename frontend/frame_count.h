// The frame service's guest frame counter (advanced once per guest frame).
#pragma once
#include <cstdint>

extern uint64_t psx_frame_count;
