// What the GPU offers the display-list walk beside the slot counter of
// gpu/gpu_ports.h: the widescreen analysis of each list node and the
// ordering-table pre-scan.
#pragma once
#include <cstdint>

#include "gpu/gpu_ports.h"

void psx_gpu_list_node_hook(uint32_t node_address, uint32_t header);
void psx_gpu_list_packet_hook(uint32_t node_address, uint32_t payload_words);
// Pre-scans the ordering table from the first node's RAM offset.
void ot_prescan(uint32_t first_node_offset);
