// The hardware interrupt event dispatcher (0x16E4): the order in which it
// delivers the lines' classes, which lines it acknowledges, and lockstep at
// every row of its twenty host functions.
#include <gtest/gtest.h>

#include "devices/irq_controller.h"
#include "tests/bios/kernel_fixture.h"

namespace {

// One event block per class 0xF0000001-0xF000000B, each calling the same
// logging handler; the call log then shows the delivery order.
GuestCpuContext dispatcher_setup() {
  GuestCpuContext ctx = bios_kernel_setup();
  const uint32_t handler = stand_in(1, 0);
  for (uint32_t c = 1; c <= 11; c++)
    kput_words(kEventTable + 28 * (c - 1), {0xF0000000u + c, 0x2000, 0x1000, 0x1000, handler, 0, 0});
  kput32(0x124, 11 * 28);
  for (uint32_t a = 0x650C; a < 0x6538; a += 4) kput32(a, 0);
  return ctx;
}

std::vector<uint32_t> delivered() {
  std::vector<uint32_t> out;
  for (const LoggedCall& c : call_log()) {
    EXPECT_EQ(c.a1, 0x1000u);
    out.push_back(c.a0);
  }
  return out;
}

TEST(KernelIrqEvents, DeliversInItsOrderAndAcknowledgesByFlag) {
  struct Case {
    const char* what;
    uint32_t mask, stat, ack_lines, stat_after;
    std::vector<uint32_t> classes;
  } const kCases[] = {
      {"nothing pending", 0x7FF, 0, 0, 0, {}},
      {"lines 2 and 9: 2 first", 0x7FF, 0x204, 0, 0x204, {0xF0000003u, 0xF0000009u}},
      {"pending but masked", 0x004, 0x200, 0, 0x200, {}},
      {"line 6 shares line 5's class", 0x7FF, 0x040, 0, 0x040, {0xF0000006u}},
      {"lines 8 and 10", 0x7FF, 0x500, 0, 0x500, {0xF000000Au, 0xF000000Bu}},
      {"every line, in order", 0x7FF, 0x7FF, 0, 0x7FF,
       {0xF0000003u, 0xF0000009u, 0xF0000002u, 0xF000000Au, 0xF000000Bu, 0xF0000001u, 0xF0000005u,
        0xF0000006u, 0xF0000006u, 0xF0000008u, 0xF0000004u}},
      {"flags of lines 2 and 0 clear only those", 0x7FF, 0x7FF, 0x005, 0x7FA,
       {0xF0000003u, 0xF0000009u, 0xF0000002u, 0xF000000Au, 0xF000000Bu, 0xF0000001u, 0xF0000005u,
        0xF0000006u, 0xF0000006u, 0xF0000008u, 0xF0000004u}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    GuestCpuContext ctx = dispatcher_setup();
    for (uint32_t line = 0; line < 11; line++)
      if (c.ack_lines & (1u << line)) kput32(0x650C + 4 * line, 1);
    g_irq.i_mask = c.mask;
    g_irq.i_stat = c.stat;
    ctx.gpr[16] = 0x5151;
    ASSERT_TRUE(bios_run(&ctx, 0x16E4));
    EXPECT_EQ(delivered(), c.classes);
    EXPECT_EQ(g_irq.i_stat, c.stat_after);
    EXPECT_EQ(ctx.gpr[2], 0u);
    EXPECT_EQ(ctx.gpr[16], 0x5151u) << "s0 restored";
    EXPECT_EQ(ctx.gpr[29], kTestSp);
  }
}

TEST(KernelIrqEvents, AgreesWithTheInterpreterAtEveryRow) {
  GuestCpuContext ctx = dispatcher_setup();
  g_irq.i_mask = 0x7FF;
  g_irq.i_stat = 0x7FF;
  for (uint32_t a = 0x650C; a < 0x6538; a += 8) kput32(a, 1);
  ctx.gpr[16] = 0xBF800000u;  // s0, v0, t0 as a poll inside a step leaves them
  ctx.gpr[2] = 0;
  ctx.gpr[3] = 0x7FF;
  ctx.gpr[8] = 0xFFFFFEFFu;
  ctx.gpr[29] = kTestSp - 0x18;
  EXPECT_EQ(bios_lockstep_range(ctx, 0x16E4, 0x1A74), "");
}

}  // namespace
