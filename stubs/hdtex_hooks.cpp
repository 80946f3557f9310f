// Stand-in for HD-texture replacement until the asset-replacement issue
// builds it: no session exists unless a test switches replacement or
// dumping on; every hook call is recorded (stubs/gpu_stand_ins.h).
#include "assets/hdtex_hooks.h"
#include "stubs/gpu_stand_ins.h"

int g_stub_hdtex_replacing;
int g_stub_hdtex_dumping;
StubHdtexCall g_stub_hdtex_log[kStubHdtexLog];
uint32_t g_stub_hdtex_calls;

namespace {
void record(char what, int a0 = 0, int a1 = 0, int a2 = 0, int a3 = 0, int a4 = 0, int a5 = 0, int a6 = 0) {
  if (g_stub_hdtex_calls < kStubHdtexLog) g_stub_hdtex_log[g_stub_hdtex_calls] = {what, {a0, a1, a2, a3, a4, a5, a6}};
  g_stub_hdtex_calls++;
}
}  // namespace

int psx_hdtex_replacing_or_dumping() { return g_stub_hdtex_replacing | g_stub_hdtex_dumping; }
int psx_hdtex_dump_enabled() { return g_stub_hdtex_dumping; }
void psx_hdtex_hook_gpu_init(uint16_t*) { record('i'); }
void psx_hdtex_hook_vram_write(int x, int y, int w, int h) { record('w', x, y, w, h); }
void psx_hdtex_hook_transfer(int x, int y, int w, int h) { record('t', x, y, w, h); }
void psx_hdtex_hook_copy(int sx, int sy, int dx, int dy, int w, int h) { record('c', sx, sy, dx, dy, w, h); }
void psx_hdtex_hook_flush() { record('f'); }
void psx_hdtex_hook_texpage(int tpage, int clut_x, int clut_y, const int box[4], uint32_t, int) {
  record('p', tpage, clut_x, clut_y, box[0], box[1], box[2], box[3]);
}
