// Load timing: costs by region and the pending-load chain, the switches
// (PSX_LOAD_DELAY, PSX_MMIO_WAIT, PSX_POLL_PROOF), the polled word load and
// the direct byte read.
#include "core/load_timing.h"

#include <gtest/gtest.h>

#include "core/guest_context.h"
#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "core/scheduler.h"
#include "devices/dma.h"
#include "platform/host_env.h"
#include "stubs/device_script.h"
#include "tests/support/machine.h"

namespace {

struct LoadTest : ::testing::Test {
  GuestCpuContext ctx;
  void SetUp() override {
    test_reset_machine();
    psx_cpu_context_boot_fill(&ctx, kPsxMemCallbacks);
    g_sched.deadline = ~0ull;  // costs only; no catch-up in the way
  }
  void TearDown() override {
    unsetenv("PSX_LOAD_DELAY");
    unsetenv("PSX_MMIO_WAIT");
    unsetenv("PSX_POLL_PROOF");
  }
  uint64_t charged(uint32_t (*load)(GuestCpuContext*, uint32_t), uint32_t address) {
    uint64_t before = psx_sched_now();
    load(&ctx, address);
    return psx_sched_now() - before;
  }
};

uint32_t load32(GuestCpuContext* c, uint32_t a) { return psx_mem_load32(c, a, 8, 1u << 4); }
uint32_t load16(GuestCpuContext* c, uint32_t a) { return psx_mem_load16(c, a, 8, 1u << 4); }

TEST_F(LoadTest, TwoRamLoadsInARow) {
  EXPECT_EQ(charged(load32, 0x80000100), 1u + 7u);
  EXPECT_EQ(ctx.pending_load_reg, 8u);
  EXPECT_EQ(ctx.pending_load_delay, 5u);
  EXPECT_EQ(charged(load32, 0x80000104), 1u + 5u);
}

TEST_F(LoadTest, ScratchpadChargesOnlyTheStep) {
  EXPECT_EQ(charged(load32, 0x1F800000), 1u);
  EXPECT_EQ(ctx.pending_load_delay, 0u);
}

TEST_F(LoadTest, IoCostsWithAndWithoutMmioWait) {
  EXPECT_EQ(charged(load32, 0x1F801C00), 1u + 2 + 36 + 2);
  ctx.pending_load_reg = kNoPendingLoad;  // no load pending: +2
  EXPECT_EQ(charged(load16, 0x1F801C00), 1u + 2 + 16 + 2);
  ctx.pending_load_reg = kNoPendingLoad;  // no load pending: +2
  EXPECT_EQ(charged(load32, 0x1F801800), 1u + 2 + 24 + 2);
  ctx.pending_load_reg = kNoPendingLoad;  // no load pending: +2
  EXPECT_EQ(charged(load32, 0xBFC00000), 1u + 2 + 2);  // ROM
  setenv("PSX_MMIO_WAIT", "0", 1);
  psx_load_timing_reset_for_tests();
  ctx.pending_load_reg = kNoPendingLoad;  // no load pending: +2
  EXPECT_EQ(charged(load32, 0x1F801C00), 1u + 2 + 2);
}

TEST_F(LoadTest, LoadDelayOffChargesNothing) {
  setenv("PSX_LOAD_DELAY", "0", 1);
  psx_load_timing_reset_for_tests();
  ctx.load_countdown[3] = 2;
  ctx.stalled_reg = 3;
  EXPECT_EQ(charged(load32, 0x80000100), 0u);
  EXPECT_EQ(ctx.load_countdown[3], 2u);
  EXPECT_EQ(ctx.pending_load_reg, kNoPendingLoad);
}

TEST_F(LoadTest, SameDestinationCancelsOlderCountdown) {
  load32(&ctx, 0x80000100);  // pending r8, delay 5
  psx_mem_load32(&ctx, 0x80000104, 8, 0);
  EXPECT_EQ(ctx.load_countdown[8], 0u);  // older load went to slot 0 and was cleared
  EXPECT_EQ(ctx.last_load_reg, 0u);
  psx_mem_load32(&ctx, 0x80000108, 9, 0);  // r8's load now starts its countdown
  EXPECT_EQ(ctx.last_load_reg, 8u);
}

TEST_F(LoadTest, StallConsumesCountdownInsteadOfCharging) {
  ctx.stalled_reg = 5;
  ctx.load_countdown[5] = 2;
  EXPECT_EQ(charged(load32, 0x80000100), 7u);  // no step cycle
  EXPECT_EQ(ctx.load_countdown[5], 0u);        // cleared by the access step
}

TEST_F(LoadTest, PollProofOnlyForRam) {
  setenv("PSX_POLL_PROOF", "10", 1);
  psx_load_timing_reset_for_tests();
  EXPECT_EQ(charged(load32, 0x80000100), 1u + 7 + 10);
  EXPECT_EQ(charged(load32, 0x1F801070), 1u + 2 + 1);
}

TEST_F(LoadTest, PolledLoadLeavesNoPendingRegister) {
  *reinterpret_cast<uint32_t*>(g_ram + 0x200) = 0x600DF00D;
  ctx.last_load_reg = kNoPendingLoad;
  uint64_t before = psx_sched_now();
  EXPECT_EQ(psx_mem_load32_polled(&ctx, 0x80000200), 0x600DF00Du);
  EXPECT_EQ(psx_sched_now() - before, 1u + 3 + 2);
  EXPECT_EQ(ctx.pending_load_reg, kNoPendingLoad);
}

TEST_F(LoadTest, ByteLoadDuringDmaUsesCallback) {
  g_ram[0] = 0x5A;
  static int reads;
  reads = 0;
  EXPECT_EQ(psx_mem_load8(&ctx, 0x80000000, 8, 0), 0x5Au);
  g_dma.dma_depth = 1;
  ctx.mem.read8 = [](uint32_t a) -> uint8_t {
    reads++;
    return psx_mem_read8(a);
  };
  EXPECT_EQ(psx_mem_load8(&ctx, 0x80000000, 8, 0), 0x5Au);
  // The bus callback itself is called, not the context slot.
  EXPECT_EQ(reads, 0);
}

}  // namespace
