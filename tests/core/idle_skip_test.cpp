// Idle-loop skip.  Case groups: guest loops run by the dispatcher and the
// poll point (a countdown loop ends exactly as without skipping; loops that
// store or read a device register are never skipped); a countdown loop
// visited directly (three repeats, the register floor, repeats again after a
// skip, the 1,200,000-cycle cap); a table of passes that must not or may be
// skipped (stores, device reads, register changes, period bounds, event
// distance through the live mask); the conditions that hold the skip off or
// clear the detector; the switch and its start-up line.
#include "core/idle_skip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "audio/spu.h"
#include "core/dispatch.h"
#include "core/guest_context.h"
#include "core/interpreter.h"
#include "core/irq_delivery.h"
#include "core/mem_trace.h"
#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "core/run_loop.h"
#include "core/scheduler.h"
#include "devices/irq_controller.h"
#include "devices/root_counters.h"
#include "platform/host_env.h"
#include "stubs/device_script.h"
#include "tests/support/cdrom_bus.h"
#include "tests/support/machine.h"

namespace {

constexpr uint32_t kCode = 0x80190000u;  // above the overlay floor: interpreted
constexpr uint32_t kStop = 0x801F0000u;
constexpr uint32_t kSite = 0x80012340u;
constexpr uint32_t kNtscFrame = 564480;

uint64_t skips() {
  uint64_t n = 0;
  psx_idle_skip_stats(&n, nullptr, nullptr, nullptr);
  return n;
}

struct IdleSkipTest : ::testing::Test {
  GuestCpuContext ctx{};
  void SetUp() override {
    test_reset_machine();
    psx_cpu_context_boot_fill(&ctx, kPsxMemCallbacks);
    ctx.cop0[kCop0Sr] = 0;
    ctx.gpr[29] = 0x801FFF00;
    ctx.gpr[31] = kStop;
    g_sched.idle.switch_state = 1;
  }
  void put(uint32_t address, std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) {
      std::memcpy(psx_mem_ram_base() + (address & g_mem.ram_mask), &w, 4);
      address += 4;
    }
  }
  // One pass of a loop that counts r8 down: `cycles` of guest time, then the
  // poll at its site.
  void pass(uint32_t cycles = 10, uint32_t site = kSite) {
    ctx.gpr[8]--;
    psx_sched_commit(cycles);
    psx_idle_skip(&ctx, site);
  }
};

// ---- Guest loops through the dispatcher and the poll point ----

// addiu t0, t0, -1 ; bne t0, zero, loop ; nop ; jr ra ; nop
void put_countdown(IdleSkipTest& t, uint32_t extra_word) {
  if (extra_word != 0)
    t.put(kCode, {extra_word, 0x2508FFFF, 0x1500FFFD, 0, 0x03E00008, 0});
  else
    t.put(kCode, {0x2508FFFF, 0x1500FFFE, 0, 0x03E00008, 0});
}

TEST_F(IdleSkipTest, GuestCountdownLoopEndsAsWithoutSkipping) {
  constexpr uint32_t kCount = 300000;
  put_countdown(*this, 0);
  ctx.gpr[8] = kCount;
  const GuestCpuContext start = ctx;

  g_sched.idle.switch_state = 0;
  ASSERT_TRUE(guest_dispatch_call(&ctx, kCode, kStop));
  ASSERT_EQ(ctx.pc, kStop) << "returned";
  const uint64_t plain_cycles = g_sched.counter;
  const uint64_t plain_insns = g_dispatch.insns_run;
  const uint32_t plain_istat = g_irq.i_stat;
  ASSERT_GT(plain_cycles, uint64_t(kCount) * 2);
  EXPECT_EQ(skips(), 0u);

  test_reset_machine();
  ctx = start;
  put_countdown(*this, 0);
  g_sched.idle.switch_state = 1;
  ASSERT_TRUE(guest_dispatch_call(&ctx, kCode, kStop));
  ASSERT_EQ(ctx.pc, kStop);
  EXPECT_EQ(ctx.gpr[8], 0u);
  EXPECT_EQ(g_sched.counter, plain_cycles) << "skipped passes cost what they would have run";
  EXPECT_EQ(g_irq.i_stat, plain_istat) << "the VBlank was raised all the same";
  EXPECT_GE(skips(), 1u);
  EXPECT_LT(g_dispatch.insns_run, plain_insns / 10);
  uint32_t site = 0, period = 0;
  psx_idle_skip_stats(nullptr, nullptr, &site, &period);
  EXPECT_EQ(site, kCode);
  EXPECT_LE(uint64_t(period) * kCount, plain_cycles);
  EXPECT_GT(uint64_t(period + 1) * kCount, plain_cycles);
}

TEST_F(IdleSkipTest, GuestLoopsThatStoreOrReadADeviceAreNeverSkipped) {
  struct Case {
    const char* name;
    uint32_t word;
  } cases[] = {
      {"sw t0, 0(sp)", 0xAFA80000},
      {"lw t1, 0x1814(at): GPUSTAT", 0x8C291814},
      {"lw t1, 0x1100(at): root counter 0", 0x8C291100},
  };
  for (const Case& c : cases) {
    test_reset_machine();
    g_sched.idle.switch_state = 1;
    psx_cpu_context_boot_fill(&ctx, kPsxMemCallbacks);
    ctx.cop0[kCop0Sr] = 0;
    ctx.gpr[29] = 0x801FFF00;
    ctx.gpr[31] = kStop;
    ctx.gpr[1] = 0x1F800000;
    ctx.gpr[8] = 3000;
    put_countdown(*this, c.word);
    ASSERT_TRUE(guest_dispatch_call(&ctx, kCode, kStop)) << c.name;
    EXPECT_EQ(ctx.gpr[8], 0u) << c.name;
    EXPECT_EQ(skips(), 0u) << c.name;
  }
}

// ---- A countdown loop visited directly ----

TEST_F(IdleSkipTest, CountdownSkipsAfterThreeRepeatsAndStopsAtOne) {
  ctx.gpr[8] = 100000;
  for (int i = 0; i < 5; i++) pass();  // new site, snapshot, classified, two repeats
  EXPECT_EQ(skips(), 0u);
  EXPECT_EQ(g_sched.idle.repeats, 3u);
  pass();  // the third repeat was before this visit: skip to the VBlank
  ASSERT_EQ(skips(), 1u);
  EXPECT_EQ(g_sched.counter, kNtscFrame) << "ceil((564480 - 60) / 10) passes";
  EXPECT_EQ(ctx.gpr[8], 100000u - 6 - (kNtscFrame - 60) / 10);
  EXPECT_EQ(g_irq.i_stat & 1, 1u) << "the catch-up raised the VBlank";
  EXPECT_EQ(g_sched.idle.repeats, 0u);

  for (int i = 0; i < 3; i++) pass();
  EXPECT_EQ(skips(), 1u) << "three repeats are needed again";
  const uint32_t before = ctx.gpr[8] - 1;
  pass();
  ASSERT_EQ(skips(), 2u);
  EXPECT_EQ(ctx.gpr[8], 1u) << "the VBlank is further than the register allows";
  uint64_t cycles = 0;
  psx_idle_skip_stats(nullptr, &cycles, nullptr, nullptr);
  EXPECT_EQ(cycles, uint64_t(kNtscFrame - 60) + uint64_t(before - 1) * 10);
}

TEST_F(IdleSkipTest, CountdownRegisterNeverSkippedBelowOne) {
  for (uint32_t start : {7u, 8u}) {
    test_reset_machine();
    g_sched.idle.switch_state = 1;
    ctx.gpr[8] = start;
    for (int i = 0; i < 6; i++) pass();  // the sixth visit sees start - 6
    uint64_t cycles = 0;
    psx_idle_skip_stats(nullptr, &cycles, nullptr, nullptr);
    EXPECT_EQ(ctx.gpr[8], 1u) << start;
    EXPECT_EQ(cycles, start == 7 ? 0u : 10u) << "one pass of room at 2, none at 1";
  }
}

TEST_F(IdleSkipTest, NeverMoreThan1200000Cycles) {
  // Only a frame longer than any video standard's puts the next event that far.
  for (uint32_t frame : {1200000u + 60, 1200000u + 61}) {
    test_reset_machine();
    g_sched.idle.switch_state = 1;
    g_irq_delivery.vblank_period = frame;
    ctx.gpr[8] = 1000000;
    for (int i = 0; i < 6; i++) pass();
    EXPECT_EQ(skips(), frame == 1200000u + 60 ? 1u : 0u) << frame;
  }
}

TEST_F(IdleSkipTest, ResetClearsTheDetector) {
  ctx.gpr[8] = 1000;
  for (int i = 0; i < 5; i++) pass();
  psx_sched_reset(nullptr);
  EXPECT_EQ(g_sched.idle.site, 0u);
  EXPECT_EQ(g_sched.idle.snapshot_valid, 0u);
  EXPECT_EQ(g_sched.idle.reg_index, kIdleNoSkip);
  EXPECT_EQ(g_sched.idle.last_visit, g_sched.counter);
  for (int i = 0; i < 5; i++) pass();
  EXPECT_EQ(skips(), 0u);
  pass();
  EXPECT_EQ(skips(), 1u);
}

// ---- Passes that may or may not be skipped ----

void no_hook(uint64_t, uint64_t) {}

TEST_F(IdleSkipTest, WhichLoopsAreSkipped) {
  struct Case {
    const char* name;
    std::function<void(GuestCpuContext&)> setup;  // once, before the passes
    std::function<void(GuestCpuContext&)> each;   // during every pass
    uint32_t period;
    uint64_t expect_skipped;  // cycles of the sixth visit's skip; 0 = none
  };
  const auto nothing = [](GuestCpuContext&) {};
  const auto count_down = [](GuestCpuContext& c) { c.gpr[8]--; };
  const Case cases[] = {
      {"register counts down", nothing, count_down, 10, kNtscFrame - 60},
      {"no register changes", nothing, nothing, 10, kNtscFrame - 60},
      {"stores to RAM", nothing, [](GuestCpuContext&) { psx_mem_write32(0x80001000, 1); }, 10, 0},
      {"reads a device register", nothing, [](GuestCpuContext&) { (void)psx_mem_read32(0x1F801814); }, 10, 0},
      {"register counts up", nothing, [](GuestCpuContext& c) { c.gpr[8]++; }, 10, 0},
      {"register counts down by two", nothing, [](GuestCpuContext& c) { c.gpr[8] -= 2; }, 10, 0},
      {"two registers change", nothing, [](GuestCpuContext& c) { c.gpr[8]--, c.gpr[9]--; }, 10, 0},
      {"LO changes", nothing, [](GuestCpuContext& c) { c.lo++; }, 10, 0},
      {"period 0x8000", nothing, count_down, 0x8000, 0x8000 * 12},  // ceil((564480 - 6 * 0x8000) / 0x8000)
      {"period 0x8001", nothing, count_down, 0x8001, 0},
      {"CD-ROM event 7 cycles away, line enabled",
       [](GuestCpuContext&) {
         cd_hold_event_in(7);
         g_irq.i_mask = 1u << 2;
       },
       count_down, 10, 0},
      {"CD-ROM event 7 cycles away, line masked",
       [](GuestCpuContext&) { cd_hold_event_in(7); }, count_down, 10, kNtscFrame - 60},
      {"SPU sample boundary, line 9 enabled",
       [](GuestCpuContext&) {
         g_spu_sample_events.switch_state = 1;
         g_spu_sample_events.hook = no_hook;
         psx_spu_write_register(0x1F801DA4, 0xFFFF);  // IRQ address away from the transfer address
         psx_spu_write_register(0x1F801DAA, 0x40);
         g_irq.i_mask = 1u << 9;
       },
       count_down, 10, 710},  // the boundary at 768, 708 away: 71 passes
      {"SPU sample boundary, line 9 masked",
       [](GuestCpuContext&) {
         g_spu_sample_events.switch_state = 1;
         g_spu_sample_events.hook = no_hook;
         psx_spu_write_register(0x1F801DA4, 0xFFFF);  // IRQ address away from the transfer address
         psx_spu_write_register(0x1F801DAA, 0x40);
       },
       count_down, 10, kNtscFrame - 60},
  };
  for (const Case& c : cases) {
    test_reset_machine();
    g_sched.idle.switch_state = 1;
    ctx.gpr[8] = 1000000;
    ctx.gpr[9] = 5;
    ctx.lo = 0;
    c.setup(ctx);
    for (int i = 0; i < 6; i++) {
      c.each(ctx);
      psx_sched_commit(c.period);
      psx_idle_skip(&ctx, kSite);
    }
    uint64_t cycles = 0;
    psx_idle_skip_stats(nullptr, &cycles, nullptr, nullptr);
    EXPECT_EQ(cycles, c.expect_skipped) << c.name;
    g_spu_sample_events = SpuSampleEventState{};
  }
}

TEST_F(IdleSkipTest, AnotherSiteRestartsTheCount) {
  ctx.gpr[8] = 1000;
  for (int i = 0; i < 5; i++) pass();
  pass(10, kSite + 8);
  for (int i = 0; i < 5; i++) pass();
  EXPECT_EQ(skips(), 0u);
  pass();
  EXPECT_EQ(skips(), 1u);
}

// ---- Conditions ----

TEST_F(IdleSkipTest, ConditionsThatHoldTheSkipOff) {
  struct Case {
    const char* name;
    void (*set)();
    void (*clear)();
    bool clears_detector;  // else the detector is left as it was
  } cases[] = {
      {"switch off", [] { g_sched.idle.switch_state = 0; }, [] { g_sched.idle.switch_state = 1; }, false},
      {"replay mode", [] { psx_sched_set_replay_mode(1); }, [] { psx_sched_set_replay_mode(0); }, false},
      {"overlay suppression", psx_idle_skip_suppress, psx_idle_skip_unsuppress, false},
      {"inside a handler", [] { g_irq_delivery.in_handler = 1; }, [] { g_irq_delivery.in_handler = 0; }, true},
      {"unwind requested", [] { g_run_loop.unwind_flag = 1; }, [] { g_run_loop.unwind_flag = 0; }, true},
      {"precise slice", [] { g_interp.precise_slice = 1; }, [] { g_interp.precise_slice = 0; }, true},
      {"trace recording", [] { g_memtrace.phase = 1; }, [] { g_memtrace.phase = 0; }, true},
      {"function compare armed", [] { g_lockstep_func.armed = 1; }, [] { g_lockstep_func.armed = 0; }, true},
  };
  for (const Case& c : cases) {
    test_reset_machine();
    g_sched.idle.switch_state = 1;
    ctx.gpr[8] = 100000;
    for (int i = 0; i < 5; i++) pass();
    c.set();
    for (int i = 0; i < 3; i++) pass();
    EXPECT_EQ(skips(), 0u) << c.name;
    EXPECT_EQ(g_sched.idle.site, c.clears_detector ? 0u : kSite) << c.name;
    c.clear();
    // Held visits leave the snapshot behind: the next pass looks like four
    // and is not classified; from there on the count starts over.
    for (int i = 0; i < 7; i++) pass();
    EXPECT_EQ(skips(), 1u) << c.name;
  }
  g_interp.precise_slice = 0;
}

TEST_F(IdleSkipTest, SiteZeroClearsTheDetector) {
  ctx.gpr[8] = 1000;
  for (int i = 0; i < 5; i++) pass();
  pass(10, 0);
  EXPECT_EQ(g_sched.idle.site, 0u);
  EXPECT_EQ(g_sched.idle.repeats, 0u);
  EXPECT_EQ(g_sched.idle.snapshot_valid, 0u);
}

// ---- The switch ----

TEST_F(IdleSkipTest, SwitchReadFromTheEnvironmentOnFirstQuery) {
  struct Case {
    const char* value;  // nullptr = unset
    int expect;
  } cases[] = {{nullptr, 0}, {"1", 1}, {"1yes", 1}, {"0", 0}, {"yes", 0}, {"", 0}};
  for (const Case& c : cases) {
    test_reset_machine();
    if (c.value != nullptr) host_env_set("PSX_IDLE_SKIP", c.value);
    else host_env_unset("PSX_IDLE_SKIP");
    EXPECT_EQ(psx_idle_skip_enabled(), c.expect) << (c.value ? c.value : "unset");
  }
  host_env_unset("PSX_IDLE_SKIP");
}

TEST_F(IdleSkipTest, StartupTakesTheTitleSettingUnlessTheEnvironmentOverrides) {
  struct Case {
    int title;
    const char* env;
    const char* line;
    int expect;
  } cases[] = {
      {1, nullptr, "vantorine: idle_skip enabled\n", 1},
      {0, nullptr, "vantorine: idle_skip disabled\n", 0},
      {-1, nullptr, "vantorine: idle_skip disabled\n", 0},
      {1, "0", "vantorine: idle_skip disabled (environment override)\n", 0},
      {0, "1", "vantorine: idle_skip enabled (environment override)\n", 1},
      {-1, "1", "vantorine: idle_skip enabled (environment override)\n", 1},
  };
  for (const Case& c : cases) {
    test_reset_machine();
    if (c.env != nullptr) host_env_set("PSX_IDLE_SKIP", c.env);
    else host_env_unset("PSX_IDLE_SKIP");
    testing::internal::CaptureStdout();
    psx_idle_skip_init(c.title);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
    EXPECT_EQ(psx_idle_skip_enabled(), c.expect);
  }
  host_env_unset("PSX_IDLE_SKIP");
}

}  // namespace
