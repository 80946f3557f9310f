// What tests read and set of the stand-ins around the GPU front end: the
// GP0-path widescreen hooks,
// HD-texture replacement, the text-translation and mod VBlank hooks, the
// widescreen engine's renderer step and the list walk's pre-scan hooks.
// Each stand-in's issue deletes its part.
#pragma once
#include <cstdint>

#include "gpu/renderer_ops.h"

// GP0-path widescreen hooks (stubs/gp0_ws_hooks.cpp).
extern uint32_t g_stub_ws_tracking_resets;

// HD-texture replacement (stubs/hdtex_hooks.cpp): the state it reports
// and every hook call in order.
struct StubHdtexCall {
  char what;  // 'i' gpu_init, 'w' vram_write, 't' transfer, 'c' copy, 'f' flush, 'p' texpage
  int a[7];   // the arguments in order (texpage: tpage, clut x, clut y, box)
};
constexpr uint32_t kStubHdtexLog = 64;
extern int g_stub_hdtex_replacing;  // psx_hdtex_replacing_or_dumping
extern int g_stub_hdtex_dumping;    // psx_hdtex_dump_enabled
extern StubHdtexCall g_stub_hdtex_log[kStubHdtexLog];
extern uint32_t g_stub_hdtex_calls;

// Text translation (stubs/text_xlate.cpp): uploads noted.
extern uint32_t g_stub_xlate_uploads;
// Mod runtime (stubs/mod_hooks.cpp): VBlank hook calls and I_STAT at the
// last; the texture bank every 9-word packet reports (0 = none).
extern uint32_t g_stub_mod_vblanks;
extern uint32_t g_stub_mod_vblank_istat;
extern uint32_t g_stub_mod_texture_bank;
// Widescreen engine (stubs/ws_engine.cpp): psx_ws_apply_renderer calls.
extern uint32_t g_stub_ws_apply_renderer_calls;

// List walk's pre-scan hooks (stubs/gpu_list_hooks.cpp): calls counted.
extern uint32_t g_stub_gpu_node_hooks;
extern uint32_t g_stub_gpu_packet_hooks;
extern uint32_t g_stub_gpu_prescans;
extern uint32_t g_stub_gpu_prescan_from;

// Every stand-in above back to its start.
void stub_gpu_stand_ins_reset();
