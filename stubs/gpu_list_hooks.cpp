// Stand-in for the GPU's list-walk analysis until the pre-scan issue builds
// it: the node, packet and pre-scan hooks only count their calls (tests
// read them through stubs/gpu_stand_ins.h).
#include "gpu/gpu_list_hooks.h"
#include "stubs/gpu_stand_ins.h"

uint32_t g_stub_gpu_node_hooks;
uint32_t g_stub_gpu_packet_hooks;
uint32_t g_stub_gpu_prescans;
uint32_t g_stub_gpu_prescan_from;

void psx_gpu_list_node_hook(uint32_t, uint32_t) { g_stub_gpu_node_hooks++; }
void psx_gpu_list_packet_hook(uint32_t, uint32_t) { g_stub_gpu_packet_hooks++; }
void ot_prescan(uint32_t first_node_offset) {
  g_stub_gpu_prescans++;
  g_stub_gpu_prescan_from = first_node_offset;
}

// The stand-ins around the GPU front end share one reset; it lives here
// because this file stays longest.
void stub_gpu_stand_ins_reset() {
  extern uint32_t g_stub_ws_tracking_resets, g_stub_xlate_uploads, g_stub_mod_vblanks, g_stub_mod_vblank_istat,
      g_stub_ws_apply_renderer_calls;
  g_stub_ws_tracking_resets = 0;
  g_stub_hdtex_replacing = g_stub_hdtex_dumping = 0;
  g_stub_hdtex_calls = 0;
  g_stub_xlate_uploads = 0;
  g_stub_mod_vblanks = g_stub_mod_vblank_istat = 0;
  g_stub_mod_texture_bank = 0;
  g_stub_ws_apply_renderer_calls = 0;
  g_stub_gpu_node_hooks = g_stub_gpu_packet_hooks = g_stub_gpu_prescans = g_stub_gpu_prescan_from = 0;
}
