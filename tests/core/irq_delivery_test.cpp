// The VBlank clock and the video standard shared by the scheduler and the
// root counters.
#include "core/irq_delivery.h"

#include <gtest/gtest.h>

#include "stubs/device_script.h"
#include "tests/support/machine.h"

namespace {

int g_ticks;

TEST(VblankClock, AdvanceAddsPhaseThenTicks) {
  test_reset_machine();
  g_ticks = 0;
  g_script_vblank_tick = [] { g_ticks++; };
  psx_vblank_advance(100);
  EXPECT_EQ(psx_vblank_phase(), 100u);
  EXPECT_EQ(g_ticks, 1);
  EXPECT_EQ(psx_vblank_cycles_left(), kVblankPeriodNtsc - 100);
  psx_vblank_set_phase(kVblankPeriodNtsc + 5);
  EXPECT_EQ(psx_vblank_cycles_left(), 0u);
}

TEST(VblankClock, VideoStandardSwitch) {
  test_reset_machine();
  EXPECT_EQ(psx_video_set_pal(0), 0);
  EXPECT_EQ(psx_video_standard_changes(), 0u);
  EXPECT_EQ(psx_video_set_pal(1), 1);
  EXPECT_EQ(g_irq_delivery.vblank_period, 677376u);
  EXPECT_EQ(g_irq_delivery.line_cycles, 2157u);
  EXPECT_EQ(g_irq_delivery.frame_lines, 314u);
  EXPECT_EQ(psx_video_is_pal(), 1u);
  EXPECT_EQ(psx_video_set_pal(0), 1);
  EXPECT_EQ(g_irq_delivery.vblank_period, 564480u);
  EXPECT_EQ(psx_video_standard_changes(), 2u);
}

}  // namespace
