// Stand-in for the widescreen hooks of the GP0 path until the widescreen
// issue builds them: x coordinates are always 11-bit (no backdrop packet
// region exists), nothing is tracked per frame and every drawing command
// runs once.
#include "gpu/gp0_executor.h"
#include "gpu/gp0_ws_hooks.h"
#include "stubs/gpu_stand_ins.h"

uint32_t g_stub_ws_tracking_resets;

int psx_gpu_vertex_x_bits() { return 11; }

void psx_gpu_decode_vertex(uint32_t word, int* x, int* y) {
  *x = psx_gpu_vertex_x_bits() == 16 ? int(int16_t(word)) : int32_t(word << 21) >> 21;
  *y = int32_t(word << 5) >> 21;
}

void psx_gpu_ws_tracking_reset() { g_stub_ws_tracking_resets++; }
void psx_gpu_ws_note_command(uint32_t) {}
void psx_gpu_ws_note_primitive(uint32_t, int, int) {}
void psx_gpu_ws_run_primitive(uint32_t opcode) { gp0_execute(opcode); }
