// Cost scale and gates: ratios, clamping, the RAM gate's refusals and its
// VBlank check, the mod gate, and chunk 19.
#include "core/cycle_scale.h"

#include <gtest/gtest.h>

#include "tests/support/machine.h"

namespace {

uint32_t g_gate_word;
uint32_t gate_reader(uint32_t, uint32_t) { return g_gate_word; }

struct ScaleTest : ::testing::Test {
  void SetUp() override {
    test_reset_machine();
    g_sched.deadline = ~0ull;
  }
};

TEST_F(ScaleTest, RatiosAndClamping) {
  psx_sched_set_cycle_scale(3);
  EXPECT_EQ(g_sched.clock_ratio, 21845u);
  EXPECT_EQ(g_sched.charge_slow & kChargeSlowRatio, kChargeSlowRatio);
  psx_sched_charge_cycles(1);
  psx_sched_charge_cycles(1);
  EXPECT_EQ(g_sched.counter, 0u);  // fraction still below one cycle
  psx_sched_charge_cycles(1);
  psx_sched_charge_cycles(1);
  EXPECT_EQ(g_sched.counter, 1u);
  psx_sched_set_cycle_scale(64);
  EXPECT_EQ(g_sched.clock_ratio, 1024u);
  psx_sched_set_cycle_scale(100);
  EXPECT_EQ(psx_sched_cycle_scale(), 64u);
  psx_sched_set_cycle_scale(0);
  EXPECT_EQ(psx_sched_cycle_scale(), 1u);
  EXPECT_EQ(g_sched.clock_ratio, kClockRatioOne);
  EXPECT_EQ(g_sched.charge_slow, 0u);
}

TEST_F(ScaleTest, RamGateRefusals) {
  EXPECT_EQ(psx_sched_add_ram_gate(0x80010000, 3, ~0u, 0), 0);
  EXPECT_EQ(psx_sched_add_ram_gate(0x80010000, 0, ~0u, 0), 0);
  EXPECT_EQ(psx_sched_add_ram_gate(0x80010002, 4, ~0u, 0), 0);
  EXPECT_EQ(psx_sched_add_ram_gate(0x1F800000, 4, ~0u, 0), 0);
  for (int i = 0; i < 8; i++) EXPECT_EQ(psx_sched_add_ram_gate(0x80010000 + 4 * i, 4, ~0u, 0), 1);
  EXPECT_EQ(psx_sched_add_ram_gate(0x80020000, 4, ~0u, 0), 0);
  psx_sched_clear_ram_gates();
  ASSERT_EQ(psx_sched_add_ram_gate(0x80010001, 1, 0x1FF, 0x1AB), 1);
  EXPECT_EQ(g_sched.ram_gates[0].mask, 0xFFu);
  EXPECT_EQ(g_sched.ram_gates[0].value, 0xABu);
  EXPECT_EQ(g_sched.ram_gates[0].address, 0x10001u);
}

TEST_F(ScaleTest, RamGateHoldsScaleUntilMatched) {
  psx_sched_set_gate_reader(gate_reader);
  psx_sched_set_cycle_scale(4);
  ASSERT_EQ(psx_sched_add_ram_gate(0x80010000, 4, 0xFF, 0x42), 1);
  EXPECT_EQ(g_sched.clock_ratio, kClockRatioOne);
  g_gate_word = 0x41;
  psx_sched_check_ram_gates();
  EXPECT_EQ(psx_sched_effective_scale(), 1u);
  g_gate_word = 0x1242;
  psx_sched_check_ram_gates();
  EXPECT_EQ(psx_sched_effective_scale(), 4u);
  EXPECT_EQ(g_sched.clock_ratio, 0x4000u);
  g_gate_word = 0;
  psx_sched_check_ram_gates();
  EXPECT_EQ(g_sched.clock_ratio, kClockRatioOne);
}

TEST_F(ScaleTest, ModGate) {
  psx_sched_set_cycle_scale(2);
  psx_sched_set_mod_gate(1);
  EXPECT_EQ(psx_sched_effective_scale(), 1u);
  EXPECT_EQ(psx_sched_open_mod_gate(1), 0);
  EXPECT_EQ(psx_sched_effective_scale(), 2u);
  EXPECT_EQ(g_sched.clock_ratio, 0x8000u);
}

TEST_F(ScaleTest, StateChunk) {
  psx_sched_set_cycle_scale(3);
  psx_sched_set_mod_gate(1);
  psx_sched_open_mod_gate(1);
  g_sched.ratio_fraction = 0x1234;
  uint8_t chunk[kScaleChunkBytes];
  psx_sched_save_state(chunk);
  psx_sched_open_mod_gate(0);
  EXPECT_FALSE(psx_sched_load_state(chunk, 11));
  ASSERT_TRUE(psx_sched_load_state(chunk, 12));
  EXPECT_EQ(g_sched.mod_gate_open, 1u);
  EXPECT_EQ(psx_sched_effective_scale(), 3u);
  EXPECT_EQ(g_sched.ratio_fraction, 0x1234u);
  chunk[4] = 0;  // mod gate closed in the state: unscaled, fraction 0
  ASSERT_TRUE(psx_sched_load_state(chunk, 12));
  EXPECT_EQ(g_sched.ratio_fraction, 0u);
}

}  // namespace

namespace {

TEST_F(ScaleTest, EnvironmentOverridesConfiguredScale) {
  setenv("PSX_GUEST_CYCLE_SCALE", "8", 1);
  psx_sched_apply_scale_setting(2);
  EXPECT_EQ(psx_sched_cycle_scale(), 8u);
  setenv("PSX_GUEST_CYCLE_SCALE", "-3", 1);
  psx_sched_apply_scale_setting(2);
  EXPECT_EQ(psx_sched_cycle_scale(), 2u);
  unsetenv("PSX_GUEST_CYCLE_SCALE");
}

}  // namespace
