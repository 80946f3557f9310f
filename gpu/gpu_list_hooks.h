// What the GPU offers the display-list walk: its ordering-table slot
// counter and the widescreen analysis of each list node.  The GPU issue
// builds them; the walk only needs their calling order.
#pragma once
#include <cstdint>

// Slot counter to -1 (no walk in progress); the _dma form is its twin.
void psx_gpu_list_index_reset();
void psx_gpu_list_index_reset_dma();
// Sets the slot counter (state load of an active walk).
void psx_gpu_list_index_set(int32_t value);
// Adds 1 to the slot counter when payload_words is 0.
void psx_gpu_list_index_step(uint32_t node_address, uint32_t payload_words);
void psx_gpu_list_node_hook(uint32_t node_address, uint32_t header);
void psx_gpu_list_packet_hook(uint32_t node_address, uint32_t payload_words);
// Pre-scans the ordering table from the first node's RAM offset.
void ot_prescan(uint32_t first_node_offset);
