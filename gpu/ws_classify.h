// The widescreen engine's per-primitive class, as the renderers ask for it:
// 0 = draw normally, non-zero = widen (stretch) the current primitive.  The
// debug selection below lets the debug port force the answer.
#pragma once
#include <cstdint>

// Read by psx_ws_prim_wide_class; written by the debug command
// "ws_dbg_stretch".
struct DebugStretchSelection {
  int32_t mode;            // 0 off; 7 selects every primitive
  uint32_t lo, hi;         // 29-bit guest addresses (mode 1)
  uint16_t clut;           // CLUT word (modes 2 and 3)
  int32_t matched;         // primitives selected
  int32_t matched_tagged;  // selected primitives that carried a tag
};
extern DebugStretchSelection g_ws_debug_stretch;

// Class 0, 1 or 2 of the primitive whose GP0 command is being executed.
[[nodiscard]] int psx_ws_prim_wide_class();
