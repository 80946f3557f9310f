// Scheduler: the commit and batched charge paths, the catch-up against
// the devices (step splitting, device order, re-entrant charges), the
// deadline cap and the periodic callback, the timed operations and latency
// tables, reset, and chunks 6 and 20.
#include "core/scheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/spu.h"
#include "core/guest_context.h"
#include "core/irq_delivery.h"
#include "devices/dma.h"
#include "devices/irq_controller.h"
#include "devices/root_counters.h"
#include "devices/sio_trace.h"
#include "cdrom/cdrom_controller.h"
#include "cdrom/cdrom_diag.h"
#include "stubs/device_script.h"
#include "tests/support/cdrom_bus.h"
#include "tests/support/machine.h"

namespace {

// The CD-ROM drive as the event source (a held read, see cdrom_bus.h).
void cd_event_in(int32_t event_in) { cd_hold_event_in(event_in); }
uint64_t cd_steps() { return g_cdrom.read_hold_events; }
uint64_t cd_cycles() { return g_cdrom.read_hold_cycles; }
constexpr int32_t kNoEventSoon = 0x7FFFFFF0;

struct SchedTest : ::testing::Test {
  void SetUp() override {
    test_reset_machine();
    cd_event_in(kNoEventSoon);
  }
};

TEST_F(SchedTest, ZeroDeadlineRunsCatchUpAtNextCommit) {
  ASSERT_EQ(g_sched.deadline, 0u);
  psx_sched_commit(10);
  EXPECT_EQ(g_sched.counter, 10u);
  EXPECT_EQ(g_sched.last_processed, 10u);
  EXPECT_EQ(cd_cycles(), 10u);
  EXPECT_EQ(g_sched.deadline, 10u + kDeadlineCap);  // nothing pending soon: capped
}

TEST_F(SchedTest, StepEndingOnEventSplitsIntoOneLess) {
  psx_sched_commit(10);
  const uint64_t steps = cd_steps(), cycles = cd_cycles();
  cd_event_in(5);
  psx_sched_next_deadline();
  EXPECT_EQ(g_sched.deadline, 15u);
  psx_sched_commit(5);
  EXPECT_EQ(cd_steps() - steps, 2u);  // 4 cycles, then 1
  EXPECT_EQ(cd_cycles() - cycles, 5u);
  EXPECT_EQ(g_sched.counter, 15u);
}

// The VBlank tick (its device-event hook call) and the SPU sample event run
// after the counters and DMA, which see the whole step; the CD-ROM runs
// before the VBlank: the interrupt it raises on the step's last cycle is
// traced with I_STAT not yet holding the VBLANK bit.
TEST_F(SchedTest, DeviceOrderOfOneStep) {
  static std::string order;
  order.clear();
  auto seen = [](char who) {
    order += who + std::to_string(g_timers.value[0]) + (g_dma.completion[2].pending ? "p" : "d");
  };
  static void (*note)(char) = nullptr;
  note = seen;
  psx_cdrom_reset_for_tests();
  cd_command(0x01);            // Getstat: INT3, raised in I_STAT 5,000 cycles later
  g_cdrom.irq_raise_at = 768;  // ... here, on the step's last cycle
  g_dma.completion[2] = {1, 3, 3};
  psx_set_device_event_hook([](uint64_t tag, uint64_t) { note(tag == 0 ? 'V' : 'P'); });
  psx_spu_write_register(0x1F801DA4, 0xFFFF);  // IRQ address away from the transfer address
  psx_spu_write_register(0x1F801DAA, 0x40);  // SPUCNT: SPU interrupt enabled
  g_sched.counter = 765;
  g_sched.last_processed = 765;
  psx_vblank_set_phase(kVblankPeriodNtsc - 3);
  psx_sched_advance_devices(3);  // ends on cycle 768, a sample boundary, and on the VBlank
  EXPECT_EQ(order, "V3dP3d");
  EXPECT_EQ(g_irq_delivery.vblank_phase, 0u);
  EXPECT_EQ(g_irq.i_stat, 5u);
  const CdTraceRecord* ring = nullptr;
  const uint64_t n = psx_cdrom_trace_ring(&ring);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(ring[n - 1].kind, 'F');
  EXPECT_EQ(ring[n - 1].i_stat, 4u);
}

// A device step that charges cycles (the VBlank's device-event hook here)
// must not start a nested catch-up: its charges only add to the counter.
TEST_F(SchedTest, ChargesDuringCatchUpOnlyAddToCounter) {
  static int nested;
  nested = 0;
  psx_set_device_event_hook([](uint64_t, uint64_t) {
    nested++;
    psx_sched_charge_cycles(2);  // would start a catch-up if not guarded
    psx_sched_commit(1);
  });
  psx_vblank_set_phase(kVblankPeriodNtsc - 1);
  psx_sched_commit(1);
  EXPECT_EQ(nested, 1);
  EXPECT_EQ(g_sched.counter, 4u);
  EXPECT_EQ(g_sched.running, 0u);
  EXPECT_EQ(g_sched.charge_slow, 0u);
}

TEST_F(SchedTest, BatchedChargeOutsideBodiesCommitsAtLimit) {
  psx_sched_commit(100);  // deadline 100 + 0x4000
  g_sched.deadline = g_sched.counter + 3;
  psx_sched_charge_cycles(1);
  EXPECT_EQ(g_sched.batch_count, 1u);
  EXPECT_EQ(g_sched.batch_limit, 3u);
  psx_sched_charge_cycles(1);
  EXPECT_EQ(g_sched.batch_count, 2u);
  psx_sched_charge_cycles(1);
  EXPECT_EQ(g_sched.batch_count, 0u);
  EXPECT_EQ(g_sched.counter, 103u);
  EXPECT_EQ(g_sched.last_processed, 103u);  // reached the deadline: catch-up ran
}

TEST_F(SchedTest, InsideBodiesNothingCommitsUntilFlush) {
  psx_sched_commit(1);
  g_sched.codegen_depth = 1;
  for (int i = 0; i < 100000; i++) psx_sched_charge_cycles(1);
  EXPECT_EQ(g_sched.counter, 1u);
  EXPECT_EQ(psx_sched_now(), 100001u);
  psx_sched_flush_pending();
  EXPECT_EQ(g_sched.counter, 100001u);
  EXPECT_EQ(g_sched.batch_count, 0u);
}

TEST_F(SchedTest, BatchOverflowCommitsOldBatchFirst) {
  psx_sched_commit(1);
  g_sched.codegen_depth = 1;
  g_sched.deadline = ~0ull;  // keep the catch-up out of this test
  g_sched.batch_count = 0xFFFFFFF0u;
  psx_sched_charge_cycles(0x20);
  EXPECT_EQ(g_sched.counter, 1ull + 0xFFFFFFF0u + 0x20u);
  EXPECT_EQ(g_sched.batch_count, 0u);
  g_sched.batch_count = 0xFFFFFFFFu;
  psx_sched_commit(2);
  EXPECT_EQ(g_sched.counter, 1ull + 0xFFFFFFF0u + 0x20u + 0xFFFFFFFFu + 2u);
}

TEST_F(SchedTest, PeriodicCallbackCountsElapsedPeriods) {
  static std::vector<std::pair<uint64_t, uint32_t>> calls;
  calls.clear();
  psx_sched_set_periodic(100, [](uint64_t now, uint32_t periods) { calls.push_back({now, periods}); });
  psx_sched_commit(10);  // schedules due = 110
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(g_sched.deadline, 110u);  // the deadline stops at the periodic due
  psx_sched_commit(340);               // 350: periods due at 110, 210, 310
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], (std::pair<uint64_t, uint32_t>{350, 3}));
  EXPECT_EQ(g_sched.periodic_due, 410u);
}

TEST_F(SchedTest, SyncRecomputesDeadlineWhenDevicesAreCurrent) {
  psx_sched_commit(5);
  cd_event_in(15);
  psx_sched_sync();
  EXPECT_EQ(g_sched.deadline, 20u);
}

TEST_F(SchedTest, ConservativeSteppingAdvancesOneCycleAtATime) {
  setenv("PSX_EVENT_STEP_CONSERVATIVE", "1", 1);
  psx_sched_set_conservative();
  unsetenv("PSX_EVENT_STEP_CONSERVATIVE");
  EXPECT_NE(g_sched.charge_slow & kChargeSlowConservative, 0u);
  g_sched.codegen_depth = 1;
  psx_sched_charge_cycles(3);  // conservative: no batching even in a body
  EXPECT_EQ(cd_steps(), 3u);
  EXPECT_EQ(cd_cycles(), 3u);
  EXPECT_EQ(g_sched.counter, 3u);
  EXPECT_EQ(g_sched.last_processed, 3u);
  EXPECT_EQ(g_sched.deadline, 0u);
}

TEST_F(SchedTest, ReplayModeMovesCounterOnlyWithClockEngaged) {
  psx_sched_set_replay_mode(1);
  psx_sched_charge_cycles(5);
  EXPECT_EQ(g_sched.counter, 0u);
  g_sched.replay_clock_engaged = 1;
  psx_sched_charge_cycles(5);
  EXPECT_EQ(g_sched.counter, 5u);
  EXPECT_EQ(cd_steps(), 0u);  // no device moves in replay
}

TEST_F(SchedTest, MuldivWait) {
  GuestCpuContext ctx{};
  psx_sched_commit(1);
  psx_sched_set_access_deadline(&ctx, 37);
  EXPECT_EQ(ctx.muldiv_deadline, 38u);
  g_sched.counter = 37;  // one cycle ahead: hidden, nothing charged
  g_sched.last_processed = 37;
  psx_sched_wait_access_deadline(&ctx);
  EXPECT_EQ(ctx.muldiv_deadline, 37u);
  EXPECT_EQ(g_sched.counter, 37u);
  ctx.muldiv_deadline = 47;
  ctx.stalled_reg = 3;
  ctx.load_countdown[3] = 4;
  psx_sched_wait_access_deadline(&ctx);
  EXPECT_EQ(g_sched.counter, 47u);
  EXPECT_EQ(ctx.load_countdown[3], 0u);
}

TEST_F(SchedTest, GteStartWaitsForPreviousResult) {
  GuestCpuContext ctx{};
  psx_sched_gte_start(&ctx, psx_sched_gte_cycles(0x30));  // RTPT 22
  EXPECT_EQ(ctx.gte_deadline, 22u);
  psx_sched_finish_timed_load(&ctx, 9);
  EXPECT_EQ(ctx.pending_load_delay, 22u);
  EXPECT_EQ(ctx.pending_load_reg, 9u);
  EXPECT_EQ(g_sched.counter, 22u);
  psx_sched_finish_timed_load(&ctx, 10);
  EXPECT_EQ(ctx.pending_load_delay, 0u);
}

TEST_F(SchedTest, LatencyTables) {
  EXPECT_EQ(psx_sched_multu_cycles(0), 7u);
  EXPECT_EQ(psx_sched_multu_cycles(0x7FF), 7u);
  EXPECT_EQ(psx_sched_multu_cycles(0x800), 10u);
  EXPECT_EQ(psx_sched_multu_cycles(0xFFFFF), 10u);
  EXPECT_EQ(psx_sched_multu_cycles(0x100000), 14u);
  EXPECT_EQ(psx_sched_mult_cycles(-1), 7u);      // one's complement 0
  EXPECT_EQ(psx_sched_mult_cycles(-0x800), 7u);  // complement 0x7FF
  EXPECT_EQ(psx_sched_mult_cycles(-0x801), 10u);
  EXPECT_EQ(psx_sched_mult_cycles(INT32_MIN), 14u);
  struct {
    uint32_t cmd, cycles;
  } gte[] = {{0x01, 14}, {0x06, 7}, {0x16, 43}, {0x30, 22}, {0x3F, 38}, {0x2E, 4}, {0x02, 0}, {0x7F, 38}};
  for (auto c : gte) EXPECT_EQ(psx_sched_gte_cycles(c.cmd), c.cycles) << c.cmd;
}

TEST_F(SchedTest, ResetKeepsRestoredContextTimingOnce) {
  GuestCpuContext ctx{};
  ctx.load_countdown[5] = 3;
  ctx.stalled_reg = 5;
  g_sched.counter = 1000;
  g_sched.codegen_depth = 2;
  g_sched.batch_count = 7;
  psx_sched_reset(&ctx);
  EXPECT_EQ(g_sched.batch_count, 0u);
  EXPECT_EQ(g_sched.codegen_depth, 0);
  EXPECT_EQ(g_sched.last_processed, 1000u);
  EXPECT_EQ(ctx.gte_deadline, 1000u);
  EXPECT_EQ(ctx.load_countdown[5], 0u);
  EXPECT_EQ(ctx.pending_load_reg, kNoPendingLoad);
  EXPECT_EQ(ctx.last_load_reg, kNoPendingLoad);

  uint8_t chunk[kContextTimingChunkBytes];
  ctx.gte_deadline = 1010;
  ctx.muldiv_deadline = 990;  // passed: stored as 0
  ctx.load_countdown[7] = 2;
  ctx.stalled_reg = 7;
  ctx.pending_load_reg = 4;
  ctx.pending_load_delay = 5;
  psx_sched_context_timing_save(&ctx, chunk);
  GuestCpuContext other{};
  g_sched.counter = 5000;
  ASSERT_TRUE(psx_sched_context_timing_load(&other, chunk, sizeof chunk));
  EXPECT_EQ(other.gte_deadline, 5010u);
  EXPECT_EQ(other.muldiv_deadline, 5000u);
  psx_sched_reset(&other);  // kept once
  EXPECT_EQ(other.load_countdown[7], 2u);
  EXPECT_EQ(other.pending_load_reg, 4u);
  psx_sched_reset(&other);
  EXPECT_EQ(other.load_countdown[7], 0u);
}

TEST_F(SchedTest, ChunkLengthsAndBadBytesAreRefused) {
  GuestCpuContext ctx{};
  uint8_t chunk[kContextTimingChunkBytes] = {};
  EXPECT_FALSE(psx_sched_context_timing_load(&ctx, chunk, 47));
  EXPECT_FALSE(psx_sched_context_timing_load(nullptr, chunk, 48));
  chunk[41] = 40;  // a stalled register beyond the countdown slots
  EXPECT_FALSE(psx_sched_context_timing_load(&ctx, chunk, 48));
  uint8_t counter[8];
  g_sched.counter = 0x123456789ull;
  psx_sched_counter_save(counter);
  g_sched.ratio_fraction = 77;
  EXPECT_FALSE(psx_sched_counter_load(counter, 7));
  g_sched.counter = 0;
  ASSERT_TRUE(psx_sched_counter_load(counter, 8));
  EXPECT_EQ(g_sched.counter, 0x123456789ull);
  EXPECT_EQ(g_sched.ratio_fraction, 0u);
}

TEST_F(SchedTest, CounterChunkIsTakenAfterFlushAndCatchUp) {
  g_sched.codegen_depth = 1;
  psx_sched_commit(1);
  psx_sched_charge_cycles(50);
  uint8_t counter[8];
  psx_sched_counter_save(counter);
  EXPECT_EQ(counter[0], 51u);
  EXPECT_EQ(g_sched.last_processed, 51u);
}

}  // namespace
