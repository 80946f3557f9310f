// Helpers shared by the executor's two files: vertex decoding with the
// wide-coordinate rule, the colour conversion and the rectangle/line half
// of the dispatch.  Other folders must not include this file.
#pragma once
#include <cstdint>

#include "gpu/gpu_state.h"

// The 9-bit texture page of rectangles, rebuilt from GpuState.
inline int gp0_state_tpage() {
  const GpuState& s = g_gpu;
  return int(s.texpage_x | s.texpage_y << 4 | s.semi_transparency << 5 | s.texpage_colors << 7);
}
// Semi-transparency of a command: bit 25 of word 0 with the current mode.
void gp0_apply_semi(uint32_t word0);
// Texture blend of a flat-textured command: bits 0-23 of word 0, raw = bit 24.
void gp0_apply_blend(uint32_t word0);

void gp0_draw_line(uint32_t opcode);
void gp0_draw_rect(uint32_t opcode);
void gp0_fill(uint32_t opcode);
void gp0_copy(uint32_t opcode);
void gp0_upload_setup(uint32_t opcode);
void gp0_readback_setup(uint32_t opcode);
