// The widescreen hooks that sit on the GP0 path: the rule that decides
// whether a command's x coordinates are 11-bit or 16-bit, the per-frame
// tracking of the command-complete step and the UI-group duplication that
// may run a command twice.  The port (gpu/gpu_ports.cpp) calls them.
#pragma once
#include <cstdint>

// 11 or 16: the x width of the current command's vertices.
[[nodiscard]] int psx_gpu_vertex_x_bits();
// x = the word's low bits sign-extended with that width, y = bits 16-26 as
// signed 11-bit.
void psx_gpu_decode_vertex(uint32_t word, int* x, int* y);
// The per-frame tracking back to its start (gpu_reset, state load).
void psx_gpu_ws_tracking_reset();
// Command-complete steps before the executor runs: the per-frame primitive
// flags, the backdrop step, and for drawing commands (first vertex decoded)
// the 3D evidence and the coverage grid's feed.
void psx_gpu_ws_note_command(uint32_t opcode);
void psx_gpu_ws_note_primitive(uint32_t opcode, int x, int y);
// Runs the executor for a drawing command once, or twice for a UI-group
// packet duplicated in split-screen play.
void psx_gpu_ws_run_primitive(uint32_t opcode);
// 1 when the four vertices are the four distinct corners of their box.
[[nodiscard]] int psx_gpu_quad_is_axis_rect(const int* xs, const int* ys);
