// Widescreen services of the GPU front end that the GTE asks.  (Only the
// entries the GTE needs are declared so far; the GPU issue completes it.)
#pragma once
#include <cstdint>

// Adds projected vertices to the current frame's 3D-activity count.
void psx_ws_count_gte_work(uint32_t amount);
// 1 when the current draw must stay 4:3, 0 when it may be widened.
int psx_ws_draw_suppressed();
// Non-zero while the widescreen view is extended horizontally.
int psx_ws_extension_active();
