// Instruction-cache cost model: hits and refills, uncached fetches, scaling,
// tag-test stores, the snapshot pair and the switch.
#include "core/icache.h"

#include <gtest/gtest.h>

#include "core/cycle_scale.h"
#include "core/guest_context.h"
#include "core/scheduler.h"
#include "tests/support/machine.h"

namespace {

struct IcacheTest : ::testing::Test {
  GuestCpuContext ctx{};
  void SetUp() override {
    test_reset_machine();
    psx_icache_init();
    g_sched.deadline = ~0ull;
  }
  uint64_t fetch(uint32_t pc) {
    uint64_t before = psx_sched_now();
    psx_icache_fetch(&ctx, pc);
    return psx_sched_now() - before;
  }
};

TEST_F(IcacheTest, MissThenHit) {
  EXPECT_EQ(fetch(0x80010004), 6u);
  EXPECT_EQ(fetch(0x80010004), 0u);
  EXPECT_EQ(fetch(0x80010008), 0u);  // filled to the end of the line
  EXPECT_EQ(fetch(0x80010000), 7u);  // before the fetched word: not filled
}

TEST_F(IcacheTest, LastWordFillsOnlyItself) {
  EXPECT_EQ(fetch(0x8001000C), 4u);
  EXPECT_EQ(fetch(0x80010000), 7u);
}

TEST_F(IcacheTest, UncachedAlwaysCosts) {
  EXPECT_EQ(fetch(0xBFC00000), 4u);
  EXPECT_EQ(fetch(0xBFC00000), 4u);
}

TEST_F(IcacheTest, MissHidesPendingStall) {
  ctx.stalled_reg = 3;
  ctx.load_countdown[3] = 2;
  fetch(0x80010000);
  EXPECT_EQ(ctx.load_countdown[3], 0u);
  EXPECT_EQ(ctx.stalled_reg, 0u);
}

TEST_F(IcacheTest, ScaledMissCommitsQuarter) {
  psx_sched_set_cycle_scale(4);
  ASSERT_EQ(g_sched.clock_ratio, 0x4000u);
  EXPECT_EQ(fetch(0xBFC00000), 1u);
  EXPECT_EQ(g_sched.ratio_fraction, 0u);
}

TEST_F(IcacheTest, TagTestStore) {
  EXPECT_EQ(psx_icache_store_tag(0x804, 0x80000100, 0x5), 0x80000100u);
  EXPECT_EQ(fetch(0x80000100), 0u);
  EXPECT_EQ(fetch(0x80000108), 0u);
  EXPECT_EQ(fetch(0x80000104), 6u);
  EXPECT_EQ(psx_icache_store_tag(0x004, 0x80000100, 0xF), 0u);  // cache disabled
  EXPECT_EQ(psx_icache_store_tag(0x800, 0x80000100, 0xF), 0u);  // no test mode
  psx_icache_store_tag(0x801, 0x80000100, 0xF);                  // invalidate
  EXPECT_EQ(fetch(0x80000100), 7u);
}

TEST_F(IcacheTest, SnapshotReplayAndRestore) {
  fetch(0x80010000);
  ASSERT_EQ(psx_icache_snapshot_take(), 1);
  EXPECT_EQ(psx_icache_snapshot_take(), 0);
  fetch(0x80020000);  // evicts nothing relevant, fills another line
  ASSERT_EQ(psx_icache_snapshot_replay(), 1);
  EXPECT_EQ(fetch(0x80020000), 7u);  // snapshot tags: not filled then
  psx_icache_snapshot_finish();
  EXPECT_EQ(fetch(0x80020000), 0u);  // live tags back
  EXPECT_EQ(psx_icache_snapshot_replay(), 0);
  psx_icache_restore();
  EXPECT_EQ(g_icache.snapshot_state, 0u);
}

TEST_F(IcacheTest, ReplayModeLeavesTagsAlone) {
  psx_sched_set_replay_mode(1);
  g_sched.replay_clock_engaged = 1;
  EXPECT_EQ(fetch(0x80010000), 0u);
  psx_sched_set_replay_mode(0);
  EXPECT_EQ(fetch(0x80010000), 7u);
}

TEST_F(IcacheTest, SwitchOffMakesFetchesFree) {
  setenv("PSX_ICACHE", "0", 1);
  psx_icache_reset_for_tests();
  EXPECT_EQ(fetch(0xBFC00000), 0u);
  unsetenv("PSX_ICACHE");
}

}  // namespace
