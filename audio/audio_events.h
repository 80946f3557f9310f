// The audio event ring that devices append to (DMA channel 4 records its
// transfers: kind 8 RAM to SPU, 11 SPU to RAM).
#pragma once
#include <cstdint>

void psx_audio_event_record(uint32_t kind, uint32_t value, uint32_t third);
