// The GP0 command executor: one complete command in g_gpu.gp0_cmd_buf (its
// source address in g_gpu.gp0_cmd_source_addr, 0xFFFFFFFF when unknown)
// carried out through the renderer dispatch (gpu/renderer_dispatch.h).
// Polygons and state words are gpu/gp0_execute.cpp; lines, rectangles,
// fills, copies and transfer set-up are gpu/gp0_primitives.cpp.
#pragma once
#include <cstdint>

void gp0_execute(uint32_t opcode);

// Shaded-quad capture for the debug port: 32 entries of the four final
// screen x, the four final screen y and the four colour words.
struct QuadCaptureEntry {
  int32_t x[4];
  int32_t y[4];
  uint32_t colour[4];
};
static_assert(sizeof(QuadCaptureEntry) == 48, "48-byte entries");
void psx_gpu_quad_capture_arm();
// Disarms; returns the entries and stores their count.
const QuadCaptureEntry* psx_gpu_quad_capture_take(int32_t* count);

// ---- What the executor asks of the OpenGL renderer ----
// Selects a mod's HD texture bank (low 16 bits 0 clears); 1 on success.
int select_texture_bank(uint32_t bank);
// Quad capture back to its start (tests).
void psx_gp0_executor_reset_for_tests();
