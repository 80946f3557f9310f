// Stand-in for the GPU's list-walk hooks until the GPU issue builds them:
// the slot counter is a plain number; the node, packet and pre-scan hooks
// only count their calls (tests read them through stubs/device_script.h).
#include "gpu/gpu_list_hooks.h"

#include "stubs/device_script.h"

int32_t g_stub_gpu_list_index = -1;
uint32_t g_stub_gpu_node_hooks;
uint32_t g_stub_gpu_packet_hooks;
uint32_t g_stub_gpu_prescans;
uint32_t g_stub_gpu_prescan_from;

void psx_gpu_list_index_reset() { g_stub_gpu_list_index = -1; }
void psx_gpu_list_index_reset_dma() { g_stub_gpu_list_index = -1; }
void psx_gpu_list_index_set(int32_t value) { g_stub_gpu_list_index = value; }
void psx_gpu_list_index_step(uint32_t, uint32_t payload_words) {
  if (payload_words == 0) g_stub_gpu_list_index++;
}
void psx_gpu_list_node_hook(uint32_t, uint32_t) { g_stub_gpu_node_hooks++; }
void psx_gpu_list_packet_hook(uint32_t, uint32_t) { g_stub_gpu_packet_hooks++; }
void ot_prescan(uint32_t first_node_offset) {
  g_stub_gpu_prescans++;
  g_stub_gpu_prescan_from = first_node_offset;
}
