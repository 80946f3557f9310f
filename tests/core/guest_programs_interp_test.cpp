// Guest programs of the device tests, run by the interpreter itself: a timer
// and an ordering-table clear programmed through their registers, a pad
// polled byte by byte through SIO0, and a GTE projection moved into a packet
// (COP2 transfers, RTPS, SWC2), with PGXP off and on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/guest_context.h"
#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "core/scheduler.h"
#include "devices/irq_controller.h"
#include "devices/pad.h"
#include "devices/pgxp.h"
#include "tests/support/guest_program.h"
#include "tests/support/machine.h"

namespace {

struct GuestProgramRun : ::testing::Test {
  GuestCpuContext ctx{};
  void SetUp() override {
    test_reset_machine();
    psx_cpu_context_boot_fill(&ctx, kPsxMemCallbacks);
    ctx.cop0[kCop0Sr] = 0;  // interrupts off: the programs poll
  }
  uint32_t peek(uint32_t address) {
    uint32_t v = 0;
    EXPECT_EQ(psx_mem_peek32(address, &v), 1);
    return v;
  }
};

TEST_F(GuestProgramRun, TimerAndDmaProgrammedThroughRegisters) {
  GuestProgram p = load_guest_program("timer_dma");
  install_guest_program(p);
  ASSERT_GT(run_interpreted_until_break(&ctx, p.base), 0);
  uint32_t ot = p.symbol("ot");
  for (uint32_t i = 1; i < 8; i++) EXPECT_EQ(peek(ot + 4 * i), (ot + 4 * (i - 1)) & 0xFFFFFC) << i;
  EXPECT_EQ(peek(ot), 0xFFFFFFu);
  EXPECT_EQ(peek(p.symbol("seen_dicr")), 0xC0C00000u);
  EXPECT_EQ(peek(p.symbol("seen_istat")), 0x48u);
  EXPECT_EQ(peek(p.symbol("seen_mode")), 0x0C58u);
  EXPECT_EQ(peek(p.symbol("seen_mode_again")), 0x0458u);
  EXPECT_EQ(g_irq.i_stat, 0u) << "acknowledged by the program";
  EXPECT_GE(psx_sched_now(), 200u);
}

TEST_F(GuestProgramRun, PadPolledThroughSio0) {
  psx_pad_reset_all();
  psx_pad_set_buttons(0, 0xBFEF);
  GuestProgram p = load_guest_program("pad_poll");
  install_guest_program(p);
  ASSERT_GT(run_interpreted_until_break(&ctx, p.base), 0);
  uint32_t rx = p.symbol("pad_rx");
  const uint8_t expect[5] = {0xFF, 0x41, 0x5A, 0xEF, 0xBF};  // digital pad, buttons low byte first
  for (uint32_t i = 0; i < 5; i++) EXPECT_EQ(psx_mem_ram_base()[(rx + i) & 0x1FFFFF], expect[i]) << i;
}

TEST_F(GuestProgramRun, GteProjectionThroughCop2) {
  GuestProgram p = load_guest_program("pgxp_gte");
  install_guest_program(p);
  ASSERT_GT(run_interpreted_until_break(&ctx, p.base), 20);
  uint32_t packet = p.symbol("pgxp_packet");
  // 160 + 100 * 200 / 300 and 120 + 50 * 200 / 300, through MFC2 + SW and SWC2.
  EXPECT_EQ(peek(packet), 153u << 16 | 226u);
  EXPECT_EQ(peek(packet + 4), 153u << 16 | 226u);
  EXPECT_EQ(peek(packet + 8), 226u) << "LH + ANDI 0x7FF + SH";
}

TEST_F(GuestProgramRun, PgxpLooksUpThePreciseProjection) {
  ASSERT_EQ(psx_pgxp_set_enabled(1), 1);
  psx_pgxp_set_tolerance(-1.0f);
  GuestProgram p = load_guest_program("pgxp_gte");
  install_guest_program(p);
  ASSERT_GT(run_interpreted_until_break(&ctx, p.base), 20);
  uint32_t packet = p.symbol("pgxp_packet");
  uint32_t sxy = peek(packet);
  for (uint32_t a : {packet, packet + 4}) {
    SCOPED_TRACE(a - packet);
    int32_t x = 0, y = 0;
    uint16_t z = 0;
    ASSERT_EQ(psx_pgxp_word_lookup(a, sxy, &x, &y, &z), 1);
    EXPECT_NEAR(x / 65536.0, 160 + 200.0 / 3.0, 0.01);
    EXPECT_NEAR(y / 65536.0, 120 + 100.0 / 3.0, 0.01);
    EXPECT_EQ(z, 300);
  }
  int32_t x = 0;
  uint16_t flags = 0;
  ASSERT_EQ(psx_pgxp_shadow_query(0, packet + 8, nullptr, nullptr, &flags, &x, nullptr, nullptr), 1);
  EXPECT_EQ(flags & kPgxpXValid, kPgxpXValid);
  EXPECT_NEAR(x / 65536.0, 226.667, 0.01);
}

}  // namespace
