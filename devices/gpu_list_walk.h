// The GPU display-list walker and the CPU hold of a linked-list DMA.  A list
// node is a header word (bits 24-31 payload words, bits 0-23 the next node,
// 0xFFFFFF ends the list) followed by its payload.  The walker is a small
// state machine of one step per guest cycle that reaches memory and the GPU
// only through GpuListWalkOps, so any caller can supply its own operations;
// DMA channel 2 supplies RAM and GP0.
//
// States and the step that leaves each (psx_gpu_walk_step):
//   1 header  -> 2 (payload follows, same cycle), 1 (empty node, 1 cycle) or idle (list end)
//   2 begin   -> 3 (1 cycle)
//   3 payload -> 3, 1 (node done) or idle (list end), 1 cycle per word
//   any other -> idle, aborted
// The node limit ends a walk (aborted) that loops or is too long.
#pragma once
#include <cstdint>

#include "devices/dma.h"

constexpr uint32_t kGpuWalkNodeLimit = 0x40000;  // 262,144 headers per walk
constexpr uint32_t kGpuListEnd = 0xFFFFFF;

struct GpuListWalkOps {
  uint32_t (*translate)(void* ctx, uint32_t address);           // optional: address kept
  uint32_t (*read)(void* ctx, uint32_t address);                // required
  void (*on_header)(void* ctx, uint32_t node_address, uint32_t header);  // optional
  int (*begin)(void* ctx, uint32_t node_address, uint32_t words);        // optional: accept = 1
  void (*send)(void* ctx, uint32_t word_address, uint32_t word);         // optional
  void (*done)(void* ctx, int aborted);                         // optional
};

// Runs at most budget_cycles cycles (0xFFFFFFFF: as many as it takes).
void psx_gpu_walk_step(GpuListWalk* walk, uint32_t budget_cycles, const GpuListWalkOps* ops, void* ctx);
// Cycles until the next step: 0xFFFFFFFF when inactive, else at least 1.
uint32_t psx_gpu_walk_wait(const GpuListWalk* walk);
void psx_gpu_walk_init(GpuListWalk* walk, uint32_t start_address, uint32_t node_limit);

// ---- The DMA instance (called by devices/dma.cpp) ----
// Channel 2 started in linked-list mode: starts the walk (or counts an
// ignored start) and holds the CPU until the list has been sent.
void psx_dma_gpu_walk_start();
// Channel 2 advanced by elapsed cycles.
void psx_dma_gpu_walk_advance(uint32_t elapsed_cycles);
// CHCR2 bit 24 cleared while the walk is active.
void psx_dma_gpu_walk_stop();

// ---- Diagnostics ----
constexpr uint32_t kGpuHoldRingSize = 4096;

struct GpuHoldRecord {
  uint64_t sequence;
  uint64_t start_cycle;
  uint32_t cycles;          // guest cycles held
  uint32_t steps;           // walk steps made
  uint32_t iterations;
  uint32_t host_us;         // capped at 0xFFFFFFFF
  uint32_t frame;
  uint32_t pc;
  uint32_t madr;            // MADR2 at the end
  uint8_t in_handler;       // inside a delivered interrupt
  uint8_t still_active;     // the walk had not ended
};

struct GpuStoppedWalk {
  uint32_t pc, chcr, nodes, steps, cycles, chcr2_reads;
};

struct GpuWalkStats {
  uint64_t holds, hold_cycles, hold_us, hold_steps, hold_iterations;
  uint64_t irq_holds, irq_hold_cycles, irq_hold_us;
  uint64_t start_cycle;         // guest cycle of the current walk's start
  uint32_t chcr2_reads;         // CHCR2 reads during the current walk
  uint32_t last_nodes, last_steps, last_cycles;
  uint32_t max_nodes, max_steps, max_cycles;
  GpuStoppedWalk stopped[8];    // at index stops & 7
};

struct GpuWalkDiagnostics {
  GpuHoldRecord holds[kGpuHoldRingSize];  // at index holds & 0xFFF
  GpuWalkStats stats;
};
extern GpuWalkDiagnostics g_gpu_walk_diag;

void psx_gpu_walk_reset_diagnostics();
