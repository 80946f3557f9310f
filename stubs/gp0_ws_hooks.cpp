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

// A pure test the executor needs in every mode; it stays with these hooks.
int psx_gpu_quad_is_axis_rect(const int* xs, const int* ys) {
  int minx = xs[0], maxx = xs[0], miny = ys[0], maxy = ys[0];
  for (int i = 1; i < 4; i++) {
    minx = xs[i] < minx ? xs[i] : minx;
    maxx = xs[i] > maxx ? xs[i] : maxx;
    miny = ys[i] < miny ? ys[i] : miny;
    maxy = ys[i] > maxy ? ys[i] : maxy;
  }
  if (minx == maxx || miny == maxy) return 0;
  int seen = 0;
  for (int i = 0; i < 4; i++) {
    int corner;
    if (xs[i] == minx && ys[i] == miny) corner = 1;
    else if (xs[i] == maxx && ys[i] == miny) corner = 2;
    else if (xs[i] == minx && ys[i] == maxy) corner = 4;
    else if (xs[i] == maxx && ys[i] == maxy) corner = 8;
    else return 0;
    seen |= corner;
  }
  return seen == 15 ? 1 : 0;
}
