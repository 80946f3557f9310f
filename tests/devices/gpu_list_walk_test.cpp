// GPU linked-list walk and CPU hold.  Case groups: the step machine with its
// own operations (pace, a begin that refuses the payload, budgets, a bad
// state); the DMA instance started through the bus with the hold (one-node
// list, payload words to GP0, self-loop abort); a walk left to
// psx_dma_advance when the hold is skipped, a second start and a stop.
#include "devices/gpu_list_walk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "core/scheduler.h"
#include "devices/irq_controller.h"
#include "gpu/gpu_ports.h"
#include "gpu/gpu_state.h"
#include "stubs/gpu_stand_ins.h"
#include "tests/support/machine.h"

namespace {

void set_ram(uint32_t offset, uint32_t v) { std::memcpy(g_ram + offset, &v, 4); }

// ---- Step machine with test operations over a small word array ----

struct Fake {
  std::vector<uint32_t> mem = std::vector<uint32_t>(64);
  int accept = 1;
  std::vector<uint32_t> reads, sent;
  int done = -1;
};

const GpuListWalkOps kFakeOps = {
    nullptr,
    [](void* c, uint32_t a) {
      Fake* f = static_cast<Fake*>(c);
      f->reads.push_back(a);
      return f->mem[(a / 4) % 64];
    },
    nullptr,
    [](void* c, uint32_t, uint32_t) { return static_cast<Fake*>(c)->accept; },
    [](void* c, uint32_t a, uint32_t) { static_cast<Fake*>(c)->sent.push_back(a); },
    [](void* c, int aborted) { static_cast<Fake*>(c)->done = aborted; },
};

// Cycles until the walk ends, one cycle per call.
uint32_t run_to_end(GpuListWalk& w, Fake& f) {
  uint32_t cycles = 0;
  while (w.active && cycles < 1000) {
    psx_gpu_walk_step(&w, 1, &kFakeOps, &f);
    cycles++;
  }
  return cycles;
}

TEST(GpuWalkStep, PaceOfNodesWithAndWithoutPayload) {
  Fake f;
  f.mem[0] = 0x00000010;  // empty node -> 0x10
  f.mem[4] = 0x02000020;  // two words -> 0x20
  f.mem[8] = 0x00FFFFFF;  // empty end node
  GpuListWalk w;
  psx_gpu_walk_init(&w, 0, kGpuWalkNodeLimit);
  EXPECT_EQ(psx_gpu_walk_wait(&w), 1u);
  EXPECT_EQ(run_to_end(w, f), 1u + (1 + 2) + 1);
  EXPECT_EQ(f.sent, (std::vector<uint32_t>{0x14, 0x18}));
  EXPECT_EQ(w.ot_slot, 1);  // two empty nodes from -1
  EXPECT_EQ(w.nodes_visited, 3u);
  EXPECT_EQ(w.steps, 5u);
  EXPECT_EQ(f.done, 0);
  EXPECT_EQ(psx_gpu_walk_wait(&w), 0xFFFFFFFFu);
}

TEST(GpuWalkStep, RefusedPayloadIsSteppedOverWithoutReads) {
  Fake f;
  f.accept = 0;
  f.mem[0] = 0x03FFFFFF;
  GpuListWalk w;
  psx_gpu_walk_init(&w, 0, kGpuWalkNodeLimit);
  EXPECT_EQ(run_to_end(w, f), 4u);
  EXPECT_EQ(f.reads, (std::vector<uint32_t>{0}));  // the header only
  EXPECT_TRUE(f.sent.empty());
  EXPECT_EQ(w.words_sent, 3u);
}

TEST(GpuWalkStep, BudgetsAndGuards) {
  Fake f;
  f.mem[0] = 0x04FFFFFF;
  GpuListWalk w;
  psx_gpu_walk_init(&w, 0, kGpuWalkNodeLimit);
  psx_gpu_walk_step(&w, 3, &kFakeOps, &f);  // header+begin, two words
  EXPECT_EQ(f.sent.size(), 2u);
  psx_gpu_walk_step(&w, 0, &kFakeOps, &f);  // a zero budget does nothing
  psx_gpu_walk_step(&w, 5, nullptr, &f);    // neither do missing operations
  GpuListWalkOps no_read = kFakeOps;
  no_read.read = nullptr;
  psx_gpu_walk_step(&w, 5, &no_read, &f);
  EXPECT_EQ(f.sent.size(), 2u);
  psx_gpu_walk_step(&w, 0xFFFFFFFFu, &kFakeOps, &f);  // unlimited: to the end
  EXPECT_EQ(f.sent.size(), 4u);
  EXPECT_EQ(w.active, 0);
  // A state the machine does not know ends the walk as aborted.
  psx_gpu_walk_init(&w, 0, kGpuWalkNodeLimit);
  w.state = 7;
  psx_gpu_walk_step(&w, 1, &kFakeOps, &f);
  EXPECT_EQ(w.active, 0);
  EXPECT_EQ(w.aborted, 1);
  EXPECT_EQ(f.done, 1);
}

// ---- The DMA instance ----

struct GpuWalkDma : ::testing::Test {
  void SetUp() override {
    test_reset_machine();
    psx_mem_write32(0x1F8010F0, 0x00000800);  // DPCR: channel 2 only
    psx_mem_write32(0x1F8010F4, 0x00840000);  // DICR: channel 2 interrupts
    psx_sched_commit(100);
  }
  // Starts the list at 0x80000000 + offset through the bus; returns the
  // guest cycles the store took (the hold).
  uint64_t start_list(uint32_t offset) {
    psx_mem_write32(0x1F8010A0, 0x80000000u + offset);
    uint64_t before = psx_sched_now();
    psx_mem_write32(0x1F8010A8, 0x01000401);  // linked list, from RAM, start
    return psx_sched_now() - before;
  }
};

TEST_F(GpuWalkDma, OneEmptyNodeTakesOneCycle) {
  set_ram(0x1000, 0x00FFFFFF);
  EXPECT_EQ(start_list(0x1000), 1u);
  EXPECT_EQ(g_dma.gpu_walk.active, 0);
  EXPECT_EQ(g_dma.gpu_walk.ot_slot, 0);
  EXPECT_EQ(g_dma.gpu_walk.steps, 1u);
  EXPECT_EQ(g_dma.chan[2].madr, 0xFFFFFFu);
  EXPECT_EQ(g_dma.chan[2].chcr & kChcrBusy, 0u);
  EXPECT_EQ(g_irq.i_stat & 0x8u, 0x8u);
  EXPECT_EQ(g_stub_gpu_prescans, 1u);
  EXPECT_EQ(g_stub_gpu_prescan_from, 0x1000u);
  EXPECT_EQ(psx_gpu_list_index(), -1) << "reset again at the end";
  const GpuWalkStats& s = g_gpu_walk_diag.stats;
  EXPECT_EQ(s.holds, 1u);
  EXPECT_EQ(g_gpu_walk_diag.holds[0].cycles, 1u);
  EXPECT_EQ(g_gpu_walk_diag.holds[0].still_active, 0);
  EXPECT_EQ(psx_dma_counters()->walk_ends, 1u);
}

TEST_F(GpuWalkDma, PayloadWordsReachGp0WithTheirAddresses) {
  set_ram(0x1000, 0x03001100);
  set_ram(0x1004, 0xE1000001);
  set_ram(0x1008, 0xE2000002);
  set_ram(0x100C, 0xE3000003);
  set_ram(0x1100, 0x01FFFFFF);
  set_ram(0x1104, 0xE6000000);
  EXPECT_EQ(start_list(0x1000), 4u + 2u);
  ASSERT_EQ(psx_gpu_gp0_write_count(), 4u);
  EXPECT_EQ(g_gpu.texpage_x, 1u);
  EXPECT_EQ(g_gpu.texture_window_value, 2u);
  EXPECT_EQ(g_gpu.draw_area_left, 3);
  EXPECT_EQ(psx_gpu_opcode_count(0xE6), 1u);
  EXPECT_EQ(g_gpu.gp0_cmd_source_addr, 0x1104u) << "the last word's address";
  EXPECT_EQ(g_stub_gpu_packet_hooks, 2u);
  EXPECT_EQ(g_stub_gpu_node_hooks, 2u);
}

TEST_F(GpuWalkDma, SelfLoopAbortsAtTheNodeLimit) {
  set_ram(0x2000, 0x00002000);
  start_list(0x2000);
  EXPECT_EQ(g_dma.gpu_walk.active, 0);
  EXPECT_EQ(g_dma.gpu_walk.aborted, 1);
  EXPECT_EQ(g_dma.gpu_walk.nodes_visited, kGpuWalkNodeLimit);
  EXPECT_EQ(g_dma.chan[2].madr, 0x2000u) << "MADR2 keeps the node where it stopped";
  EXPECT_EQ(g_dma.dicr >> 24, 0x04u) << "completes with its flag like any transfer";
}

TEST_F(GpuWalkDma, SkippedHoldWalksInAdvanceSecondStartIgnoredStopHasNoFlag) {
  set_ram(0x1000, 0x05FFFFFF);
  g_sched.step_callback = [](uint64_t) {};  // a render pass's step is armed: no hold
  EXPECT_EQ(start_list(0x1000), 0u);
  ASSERT_EQ(g_dma.gpu_walk.active, 1);
  EXPECT_EQ(psx_dma_gpu_walk_active(), 1);
  EXPECT_EQ(psx_dma_ready_now(), 1u);
  psx_dma_advance(2);
  EXPECT_EQ(psx_gpu_gp0_write_count(), 1u);
  psx_mem_write32(0x1F8010A8, 0x01000401);  // a second start while walking
  EXPECT_EQ(psx_dma_counters()->walk_starts_ignored, 1u);
  EXPECT_EQ(psx_dma_counters()->walk_starts, 1u);
  psx_mem_read32(0x1F8010A8);
  EXPECT_EQ(psx_dma_counters()->walk_polls, 1u);
  psx_mem_write32(0x1F8010A8, 0x00000401);  // stop
  EXPECT_EQ(g_dma.gpu_walk.active, 0);
  EXPECT_EQ(psx_dma_counters()->walk_stops, 1u);
  EXPECT_EQ(g_gpu_walk_diag.stats.stopped[0].chcr2_reads, 1u);
  EXPECT_EQ(g_dma.dicr >> 24, 0u);
  EXPECT_EQ(g_irq.i_stat & 0x8u, 0u);
  EXPECT_EQ(g_dma.chan[2].madr, 0x80001000u) << "a stop leaves MADR2";
  psx_dma_advance(100);
  EXPECT_EQ(psx_gpu_gp0_write_count(), 1u);
}

}  // namespace
