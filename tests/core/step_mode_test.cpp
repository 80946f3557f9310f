// Step mode, budget runs and the replay clock.
#include "core/step_mode.h"

#include <gtest/gtest.h>

#include "core/memory_map.h"
#include "devices/irq_controller.h"
#include "tests/support/cdrom_bus.h"
#include "tests/support/machine.h"

namespace {

uint64_t g_callback_at;

struct StepTest : ::testing::Test {
  void SetUp() override {
    test_reset_machine();
    g_callback_at = 0;
    psx_sched_commit(100);
  }
};

TEST_F(StepTest, StepModeSuspendsDevicesAndCallsBackOnce) {
  SchedStepSnapshot snap;
  ASSERT_EQ(psx_sched_step_begin(&snap, 0x5000, [](uint64_t at) { g_callback_at = at; }), 1);
  EXPECT_TRUE(psx_mem_render_pass_active());
  SchedStepSnapshot other;
  EXPECT_EQ(psx_sched_step_begin(&other, 1, nullptr), 0);
  // A CD-ROM response posted now would reach I_STAT 5,000 cycles later if
  // the devices ran.
  cd_command(0x01);
  for (int i = 0; i < 10; i++) psx_sched_commit(0x1000);
  EXPECT_EQ(g_irq.i_stat & 4u, 0u);
  EXPECT_EQ(g_callback_at, 100u + 0x8000);  // first deadline check past the target
  psx_sched_step_end(&snap);
  EXPECT_EQ(g_sched.counter, 100u);
  EXPECT_FALSE(psx_mem_render_pass_active());
  EXPECT_EQ(g_sched.step_mode, 0u);
}

TEST_F(StepTest, BudgetKeptRollsBackTime) {
  SchedStepSnapshot snap;
  ASSERT_EQ(psx_sched_budget_begin(&snap, 1000), 1);
  psx_sched_commit(300);
  EXPECT_EQ(psx_sched_budget_used(), 300u);
  EXPECT_EQ(psx_sched_budget_end(&snap), 1);
  EXPECT_EQ(g_sched.counter, 100u);
}

TEST_F(StepTest, BudgetExhaustedKeepsTime) {
  SchedStepSnapshot snap;
  ASSERT_EQ(psx_sched_budget_begin(&snap, 1000), 1);
  for (int i = 0; i < 8; i++) psx_sched_commit(0x1000);
  EXPECT_EQ(g_sched.step_mode, 0u);  // left when the budget ran out
  EXPECT_EQ(g_sched.step_reached, 1u);
  uint64_t now = g_sched.counter;
  EXPECT_EQ(psx_sched_budget_end(&snap), 0);
  EXPECT_EQ(g_sched.counter, now);
}

TEST_F(StepTest, ReplayClock) {
  EXPECT_EQ(psx_sched_replay_clock_engage(5), 0);  // not in replay mode
  psx_sched_set_replay_mode(1);
  ASSERT_EQ(psx_sched_replay_clock_engage(5000), 1);
  EXPECT_EQ(psx_sched_replay_clock_engage(6000), 0);
  psx_sched_charge_cycles(7);
  EXPECT_EQ(psx_sched_replay_clock_release(), 5007u);
  EXPECT_EQ(g_sched.counter, 100u);
  EXPECT_EQ(psx_sched_replay_clock_release(), 100u);
}

}  // namespace
