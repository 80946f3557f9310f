// DMA controller internals shared with the linked-list walk
// (devices/gpu_list_walk.cpp); other folders must not call these.
#pragma once
#include <cstdint>

#include "devices/dma.h"

// Channel completion: clears CHCR bits 24 and 28, sets the DICR flag and
// raises line 3 on the edge, records the traces.
void dma_complete_channel(uint32_t n);
// MADR AND the RAM mask AND 0x7FFFFC.
uint32_t dma_ram_address(uint32_t madr);
// The walk's counters live with the controller's.
DmaCounters* psx_dma_counters_mut();
