// Interrupt controller: raise and the CAUSE line, acknowledge and mask lanes
// through the bus at every width, the SIO0 tick before an I_STAT read, and
// the tag-4 chunk.
#include "devices/irq_controller.h"

#include <gtest/gtest.h>

#include "core/irq_delivery.h"
#include "core/memory_bus.h"
#include "core/step_mode.h"
#include "stubs/device_script.h"
#include "tests/support/machine.h"

namespace {

struct IrqTest : ::testing::Test {
  uint32_t cause = 0;
  void SetUp() override {
    test_reset_machine();
    psx_irq_set_cause_word(&cause);
  }
};

TEST_F(IrqTest, MaskedRaiseStaysPendingUntilMaskWrite) {
  irq_raise(3, 0x7F);
  EXPECT_EQ(g_irq.i_stat, 0x8u);
  EXPECT_EQ(cause & kCauseIp2, 0u);
  psx_mem_write32(0x1F801074, 0x008);
  EXPECT_EQ(cause & kCauseIp2, kCauseIp2);
}

TEST_F(IrqTest, CauseKeepsOtherBitsAndFallsWhenAllAcknowledged) {
  cause = 0x300;
  g_irq.i_mask = 0x7FF;
  irq_raise(0, 0);
  irq_raise(2, 0);
  EXPECT_EQ(cause, 0x700u);
  psx_mem_write32(0x1F801070, ~1u);
  EXPECT_EQ(cause, 0x700u);  // line 2 still pending
  psx_mem_write32(0x1F801070, 0);
  EXPECT_EQ(cause, 0x300u);
}

TEST_F(IrqTest, AcknowledgeLanes) {
  struct Case {
    int width;
    uint32_t address, value, expect;
  } cases[] = {
      {4, 0x1F801070, 0xFFFFFFF7u, 0x7F7u},  // clears only bit 3
      {4, 0x1F801070, 0, 0},                  // clears bits 0-10
      {1, 0x1F801071, 0x00, 0x0FFu},          // clears bits 8-10 only
      {1, 0x1F801070, 0x00, 0x700u},
      {2, 0x1F801070, 0xFF00, 0x700u},
      {2, 0x1F801072, 0x0000, 0x7FFu},       // upper half: no request bits there
  };
  for (const Case& c : cases) {
    g_irq.i_stat = 0x7FF;
    if (c.width == 4) psx_mem_write32(c.address, c.value);
    else if (c.width == 2) psx_mem_write16(c.address, c.value);
    else psx_mem_write8(c.address, c.value);
    EXPECT_EQ(g_irq.i_stat, c.expect) << std::hex << c.address << " " << c.value;
  }
}

TEST_F(IrqTest, MaskWritesKeepElevenBits) {
  psx_mem_write16(0x1F801074, 0xFFFF);
  EXPECT_EQ(g_irq.i_mask, 0x7FFu);
  psx_mem_write8(0x1F801075, 0x00);
  EXPECT_EQ(g_irq.i_mask, 0x0FFu);
  psx_mem_write32(0x1F801074, 0x800);
  EXPECT_EQ(g_irq.i_mask, 0u);
}

TEST_F(IrqTest, StatReadLetsSioFireFirstExceptInRenderPass) {
  g_script_sio.advance = [](uint32_t) { irq_raise(7, 0); };
  EXPECT_EQ(psx_mem_read32(0x1F801070) & 0x80, 0x80u);
  g_irq.i_stat = 0;
  SchedStepSnapshot snap;
  ASSERT_EQ(psx_sched_step_begin(&snap, 0, nullptr), 1);
  EXPECT_EQ(psx_irq_read_stat(), 0u);
  psx_sched_step_end(&snap);
}

TEST_F(IrqTest, NullCauseWordOnlyChangesState) {
  psx_irq_set_cause_word(nullptr);
  g_irq.i_mask = 1;
  irq_raise(0, 0);
  EXPECT_EQ(psx_irq_update_line(), nullptr);
  psx_irq_set_cause_word(&cause);
  EXPECT_EQ(cause & kCauseIp2, kCauseIp2);
  irq_raise(12, 0);  // beyond line 10: stored, never reaches the CPU
  EXPECT_EQ(g_irq.i_stat, 0x1001u);
}

TEST_F(IrqTest, StateChunkRoundTripAndOlderForm) {
  g_irq.i_stat = 0x85;
  g_irq.i_mask = 0xFFFF;  // stored as it stands
  psx_vblank_set_phase(12345);
  uint8_t buf[kIrqChunkBytes];
  psx_irq_state_save(buf);
  test_reset_machine();
  ASSERT_TRUE(psx_irq_state_load(buf, 12));
  EXPECT_EQ(g_irq.i_stat, 0x85u);
  EXPECT_EQ(g_irq.i_mask, 0xFFFFu);
  EXPECT_EQ(psx_vblank_phase(), 12345u);
  ASSERT_TRUE(psx_irq_state_load(buf, 8));
  EXPECT_EQ(psx_vblank_phase(), 0u);
  g_irq.i_stat = 1;
  EXPECT_FALSE(psx_irq_state_load(buf, 11));
  EXPECT_FALSE(psx_irq_state_load(buf, 16));
  EXPECT_EQ(g_irq.i_stat, 1u);
}

}  // namespace
