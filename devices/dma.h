// DMA controller: what the memory bus and the scheduler use of it.  The DMA
// issue fills in the rest of the state block and the channel engine.
#pragma once
#include <cstdint>

// The transfer in progress, for write attribution and traces.
struct DmaCurrent {
  int32_t channel;    // -1 when none
  uint32_t madr;      // RAM address
  uint32_t bcr;       // length or BCR word
  uint32_t start_pc;  // guest pc that started the channel
};

struct DmaState {
  int32_t dma_depth;       // DMA operations in progress; > 0: RAM writes come from DMA
  DmaCurrent dma_current;  // the operation in progress
};
extern DmaState g_dma;

// Registers 0x1F801080-0x1F8010FF; narrow writes give the lanes written.
uint32_t dma_read_register(uint32_t address);
void dma_write_register(uint32_t address, uint32_t value, uint32_t lanes);
// Scheduler: advance by elapsed cycles; fewest cycles until work can progress.
void psx_dma_advance(uint32_t cycles);
uint32_t psx_dma_ready_now();
