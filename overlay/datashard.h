// Data-shard capture: what the memory bus and the load paths use of it.
#pragma once
#include <cstdint>

// Non-zero while a capture is armed (word loads then take the slow path).
extern int32_t psx_datashard_capture_armed;

void psx_datashard_note_read(uint32_t address, uint32_t width);
void psx_datashard_note_write(uint32_t address, uint32_t width);
void psx_datashard_poison_dma();
