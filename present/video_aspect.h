// Presentation's display aspect (fixed, or adaptive up to an upper limit)
// and its swap interval, as the netplay split view sets them.
#pragma once
#include <cstdint>

void psx_video_set_display_aspect(uint32_t w, uint32_t h);
void psx_video_display_aspect(uint32_t* w, uint32_t* h);
// Adaptive aspect on (the picture may widen up to max_w:max_h) or off.
void psx_video_set_adaptive_aspect(int on, uint32_t max_w, uint32_t max_h);
// Recomputes and applies the swap interval (pacing rate, host refresh and
// the netplay present mode).
void psx_video_apply_swap_interval();
