// Root counters, VBlank tick and SPU sample events.  Case groups: clock
// sources and dividers; targets, wraps and one-shot; toggle mode; mode-read
// and mode-write side effects; cycles to the next event; register decoding;
// the VBlank tick (held in the handler and by a young card exchange);
// SPU sample events and their switch; chunk 5.
#include "devices/memcard.h"
#include "devices/root_counters.h"
#include "devices/sio.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "audio/spu.h"
#include "core/irq_delivery.h"
#include "core/scheduler.h"
#include "devices/irq_controller.h"
#include "platform/host_env.h"
#include "gpu/gpu_state.h"
#include "stubs/device_script.h"
#include "stubs/gpu_stand_ins.h"
#include "tests/support/machine.h"

namespace {

constexpr uint32_t kBase = 0x1F801100u;
uint32_t reg(uint32_t n, uint32_t k) { return kBase + 16 * n + k; }

struct TimerTest : ::testing::Test {
  void SetUp() override { test_reset_machine(); }
  // Counts the raises of line 4 + n (each raise is acknowledged at once).
  uint32_t raises(uint32_t n, uint32_t cycles) {
    uint32_t count = 0;
    for (uint32_t i = 0; i < cycles; i++) {
      psx_timers_advance(1);
      if (g_irq.i_stat & (1u << (4 + n))) {
        count++;
        g_irq.i_stat = 0;
      }
    }
    return count;
  }
};

TEST_F(TimerTest, ClockSourcesAndDividers) {
  struct Case {
    uint32_t n, mode, cycles, value, remainder;
  };
  const Case cases[] = {
      {0, 0x000, 12, 12, 0},    // system clock
      {0, 0x100, 12, 2, 2},     // dot clock: /5
      {1, 0x100, 2146 * 3 + 7, 3, 7},  // hblank: one tick per NTSC line
      {2, 0x200, 7, 0, 7},      // eighth clock: 7 cycles do not move it
      {2, 0x200, 8, 1, 0},
      {2, 0x100, 9, 9, 0},      // bit 8 means nothing to counter 2
      {0, 0x200, 9, 9, 0},      // bit 9 means nothing to counter 0
  };
  for (const Case& c : cases) {
    test_reset_machine();
    timer_write_register(reg(c.n, 4), c.mode);
    psx_timers_advance(c.cycles);
    EXPECT_EQ(g_timers.value[c.n], c.value) << c.n << " mode " << c.mode;
    EXPECT_EQ(g_timers.remainder[c.n], c.remainder) << c.n << " mode " << c.mode;
  }
  // The eighth clock: 7 cycles, then one more moves it by exactly 1.
  test_reset_machine();
  timer_write_register(reg(2, 4), 0x200);
  psx_timers_advance(7);
  psx_timers_advance(1);
  EXPECT_EQ(g_timers.value[2], 1u);
  EXPECT_EQ(g_timers.remainder[2], 0u);
  // PAL lines are 2,157 cycles.
  test_reset_machine();
  ASSERT_EQ(psx_video_set_pal(1), 1);
  timer_write_register(reg(1, 4), 0x100);
  psx_timers_advance(2156);
  EXPECT_EQ(g_timers.value[1], 0u);
  psx_timers_advance(1);
  EXPECT_EQ(g_timers.value[1], 1u);
}

TEST_F(TimerTest, ModeWriteRestartsCountAndDivider) {
  timer_write_register(reg(0, 4), 0x100);
  psx_timers_advance(13);
  ASSERT_EQ(g_timers.value[0], 2u);
  timer_write_register(reg(0, 4), 0x1FFF);  // only bits 0-9 kept, bit 10 set
  EXPECT_EQ(g_timers.mode[0], 0x3FFu | 0x400u);
  EXPECT_EQ(g_timers.value[0], 0u);
  EXPECT_EQ(g_timers.remainder[0], 0u);
  timer_write_register(reg(0, 4), 0x100);
  psx_timers_advance(4);
  EXPECT_EQ(g_timers.value[0], 0u);  // the next dot tick comes 5 cycles after the write
  psx_timers_advance(1);
  EXPECT_EQ(g_timers.value[0], 1u);
}

TEST_F(TimerTest, TargetResetAndRepeatedInterrupts) {
  timer_write_register(reg(1, 8), 100);
  timer_write_register(reg(1, 4), 0x58);  // reset at target, IRQ at target, repeat
  psx_timers_advance(250);
  EXPECT_EQ(g_timers.value[1], 50u);
  EXPECT_EQ(g_timers.irq_events[1], 2u);
  EXPECT_NE(g_irq.i_stat & 0x20u, 0u);
  EXPECT_NE(g_timers.mode[1] & kTimerModeNoRequest, 0u);  // pulse: back to "no request"
  // One long advance counts as many events as single cycles would.
  test_reset_machine();
  timer_write_register(reg(1, 8), 100);
  timer_write_register(reg(1, 4), 0x58);
  EXPECT_EQ(raises(1, 1000), 10u);
}

TEST_F(TimerTest, OneShotDisablesAfterFirstEvent) {
  timer_write_register(reg(0, 8), 10);
  timer_write_register(reg(0, 4), 0x18);  // reset at target, IRQ at target, one-shot
  EXPECT_EQ(raises(0, 100), 1u);
  EXPECT_EQ(g_timers.mode[0] & 0x70u, 0u);
  EXPECT_NE(g_timers.mode[0] & kTimerModeReachedTarget, 0u);  // still reached every 10 ticks
}

TEST_F(TimerTest, TargetZeroMeetsWrapOnOneStep) {
  // Target 0 with reset, target IRQ and wrap IRQ, one-shot: the target and
  // the wrap fall on one step, and only one interrupt is raised.
  timer_write_register(reg(2, 8), 0);
  timer_write_register(reg(2, 4), 0x38);
  psx_timers_advance(0x10000);
  EXPECT_EQ(g_timers.irq_events[2], 1u);
  EXPECT_EQ(g_timers.value[2], 0u);
  EXPECT_EQ(g_timers.mode[2] & 0x1800u, 0x1800u);
  // With repeat, both events interrupt.
  test_reset_machine();
  timer_write_register(reg(2, 8), 0);
  timer_write_register(reg(2, 4), 0x78);
  psx_timers_advance(0x10000);
  EXPECT_EQ(g_timers.irq_events[2], 2u);
}

TEST_F(TimerTest, WrapWithoutTarget) {
  timer_write_register(reg(0, 8), 0x8000);
  timer_write_register(reg(0, 4), 0x60);  // IRQ at wrap, repeat, no reset at target
  psx_timers_advance(0x18000);
  EXPECT_EQ(g_timers.irq_events[0], 1u);
  EXPECT_EQ(g_timers.value[0], 0x8000u);
  uint32_t mode = timer_read_register(reg(0, 4));
  EXPECT_EQ(mode & 0x1800u, 0x1800u);  // target passed twice, wrapped once
}

TEST_F(TimerTest, ToggleModeInterruptsEveryOtherEvent) {
  timer_write_register(reg(0, 8), 10);
  timer_write_register(reg(0, 4), 0xD8);  // toggle, repeat, IRQ at target, reset
  std::vector<uint32_t> bit10;
  uint32_t interrupts = 0;
  for (int event = 1; event <= 5; event++) {
    psx_timers_advance(10);
    if (g_irq.i_stat & 0x10u) interrupts++;
    g_irq.i_stat = 0;
    bit10.push_back(g_timers.mode[0] >> 10 & 1);
  }
  EXPECT_EQ(interrupts, 3u);  // 1st, 3rd, 5th
  EXPECT_EQ(bit10, (std::vector<uint32_t>{0, 1, 0, 1, 0}));
}

TEST_F(TimerTest, ModeReadClearsReachedBits) {
  timer_write_register(reg(1, 8), 5);
  timer_write_register(reg(1, 4), 0);
  psx_timers_advance(0x10000);
  EXPECT_EQ(timer_read_register(reg(1, 4)) & 0x1800u, 0x1800u);
  EXPECT_EQ(timer_read_register(reg(1, 4)) & 0x1800u, 0u);
  EXPECT_EQ(g_irq.i_stat, 0u);  // no interrupt bits: nothing raised
}

TEST_F(TimerTest, RegisterDecoding) {
  timer_write_register(reg(2, 0), 0x12345);
  timer_write_register(reg(2, 8), 0xABCDE);
  EXPECT_EQ(timer_read_register(reg(2, 0)), 0x2345u);
  EXPECT_EQ(timer_read_register(reg(2, 8)), 0xBCDEu);
  EXPECT_EQ(timer_read_register(reg(2, 12)), 0u);
  EXPECT_EQ(timer_read_register(0x1F801130u), 0u);
  timer_write_register(0x1F801130u, 5);  // outside the block: ignored
  timer_write_register(reg(0, 12), 5);
  EXPECT_EQ(timer_read_register(reg(0, 0)), 0u);
}

TEST_F(TimerTest, CyclesToNextEvent) {
  EXPECT_EQ(psx_timers_cycles_to_next_event(0xFFFFFFFFu), 0xFFFFFFFFu);  // no IRQ bits
  timer_write_register(reg(0, 8), 100);
  timer_write_register(reg(0, 4), 0x150);  // dot clock, IRQ at target, repeat
  psx_timers_advance(3);
  EXPECT_EQ(psx_timers_cycles_to_next_event(0xFFFFFFFFu), 100u * 5 - 3);
  EXPECT_EQ(psx_timers_cycles_to_next_event(~0x10u), 0xFFFFFFFFu);  // line 4 not asked
  // Value equal to target with the target IRQ: a full 65,536 ticks away.
  timer_write_register(reg(2, 4), 0x050);
  timer_write_register(reg(2, 8), 7);
  timer_write_register(reg(2, 0), 7);
  EXPECT_EQ(psx_timers_cycles_to_next_event(1u << 6), 0x10000u);
  // Wrap and target: whichever is nearer; the hblank clock scales it.
  timer_write_register(reg(1, 4), 0x170);
  timer_write_register(reg(1, 8), 0x10);
  timer_write_register(reg(1, 0), 0xFFF0);
  EXPECT_EQ(psx_timers_cycles_to_next_event(1u << 5), 0x10u * 2146);
  // The scheduler lands exactly on the event.
  test_reset_machine();
  timer_write_register(reg(0, 8), 40);
  timer_write_register(reg(0, 4), 0x10);
  uint32_t wait = psx_timers_cycles_to_next_event(0xFFFFFFFFu);
  psx_timers_advance(wait - 1);
  EXPECT_EQ(g_irq.i_stat, 0u);
  psx_timers_advance(1);
  EXPECT_EQ(g_irq.i_stat, 0x10u);
}

TEST_F(TimerTest, StateChunkRoundTripAndLength) {
  timer_write_register(reg(0, 8), 0x1234);
  timer_write_register(reg(0, 4), 0x1D8);
  timer_write_register(reg(2, 4), 0x200);
  psx_timers_advance(1003);
  uint8_t chunk[kTimerChunkBytes];
  psx_timers_state_save(chunk);
  EXPECT_EQ(chunk[0] | chunk[1] << 8, g_timers.value[0]);
  EXPECT_EQ(chunk[6] | chunk[7] << 8, int(g_timers.mode[0] & 0xFFFF));
  EXPECT_EQ(chunk[18] | chunk[19] << 8, 0x1234);
  EXPECT_EQ(chunk[36 + 8], 1003 % 8);  // remainder[2]
  TimerState before = g_timers;
  test_reset_machine();
  EXPECT_FALSE(psx_timers_state_load(chunk, kTimerChunkBytes - 1));
  EXPECT_EQ(g_timers.target[0], 0u);
  ASSERT_TRUE(psx_timers_state_load(chunk, kTimerChunkBytes));
  for (uint32_t n = 0; n < 3; n++) {
    EXPECT_EQ(g_timers.value[n], before.value[n]);
    EXPECT_EQ(g_timers.mode[n], before.mode[n]);
    EXPECT_EQ(g_timers.target[n], before.target[n]);
    EXPECT_EQ(g_timers.toggle_level[n], before.toggle_level[n]);
    EXPECT_EQ(g_timers.remainder[n], before.remainder[n]);
  }
  uint16_t v = 0;
  uint32_t m = 0;
  psx_timers_peek(2, &v, nullptr, &m, nullptr);
  EXPECT_EQ(v, before.value[2]);
  EXPECT_EQ(m, before.mode[2]);
}

// ---- VBlank tick ----

struct VblankTest : ::testing::Test {
  void SetUp() override { test_reset_machine(); }
};

TEST_F(VblankTest, RaisesLineZeroAndCallsGpuAndHook) {
  static int hook_calls;
  hook_calls = 0;
  psx_set_device_event_hook([](uint64_t a, uint64_t b) { hook_calls += a == 0 && b == 0; });
  psx_vblank_advance(kVblankPeriodNtsc - 1);
  EXPECT_EQ(g_irq.i_stat, 0u);
  psx_vblank_advance(1);
  EXPECT_EQ(g_irq.i_stat, 1u);
  EXPECT_EQ(gpustat_read() >> 31, 1u) << "the GPU's VBlank flipped the field bit";
  EXPECT_EQ(hook_calls, 1);
  EXPECT_EQ(psx_vblank_phase(), 0u);
}

TEST_F(VblankTest, HeldInsideHandlerThenDeliveredTwice) {
  g_irq_delivery.in_handler = 1;
  psx_vblank_advance(2 * kVblankPeriodNtsc + 10);
  EXPECT_EQ(g_vblank_tick.raised, 0u);
  g_irq_delivery.in_handler = 0;
  psx_vblank_tick();
  EXPECT_EQ(g_vblank_tick.raised, 2u);
  EXPECT_EQ(g_stub_mod_vblanks, 2u) << "the GPU's VBlank ran twice";
  EXPECT_EQ(psx_vblank_phase(), 10u);
}

TEST_F(VblankTest, YoungCardExchangeHoldsVblank) {
  g_card.live.state = 1;  // a card exchange in progress
  g_sio.byte_seq = 1;
  psx_vblank_tick();  // activity noticed at cycle 0
  psx_vblank_advance(kVblankPeriodNtsc);
  EXPECT_EQ(g_vblank_tick.raised, 0u);
  // Ten periods after the last byte the exchange no longer holds it.
  g_sched.counter = 10ull * kVblankPeriodNtsc;
  psx_vblank_tick();
  EXPECT_EQ(g_vblank_tick.raised, 1u);
  // A card that is idle never holds it.
  g_card.live.state = 0;
  g_sio.byte_seq = 2;
  psx_vblank_advance(kVblankPeriodNtsc);
  EXPECT_EQ(g_vblank_tick.raised, 2u);
}

TEST_F(VblankTest, SchedulerDeliversAtThePeriod) {
  psx_sched_commit(kVblankPeriodNtsc - 1);
  EXPECT_EQ(g_irq.i_stat, 0u);
  psx_sched_commit(1);
  EXPECT_EQ(g_irq.i_stat, 1u);
  EXPECT_EQ(g_vblank_tick.raised, 1u);
}

// ---- SPU sample events ----

TEST_F(VblankTest, SampleEventsNeedSwitchHookAndEnable) {
  static std::vector<uint64_t> positions;
  positions.clear();
  EXPECT_EQ(psx_spu_cycles_to_sample_event(), 0xFFFFFFFFu);  // no hook
  psx_set_device_event_hook([](uint64_t a, uint64_t b) {
    if (a == 0x55555555555555ull) positions.push_back(b);
  });
  EXPECT_EQ(psx_spu_cycles_to_sample_event(), 0xFFFFFFFFu);  // SPUCNT bit 6 clear
  psx_spu_write_register(0x1F801DA4, 0xFFFF);  // IRQ address away from the transfer address
  psx_spu_write_register(0x1F801DAA, 0x40);
  EXPECT_EQ(psx_spu_cycles_to_sample_event(), 768u);  // exactly on a boundary
  psx_sched_commit(100);
  EXPECT_EQ(psx_spu_cycles_to_sample_event(), 668u);
  psx_sched_commit(668 + 768);
  EXPECT_EQ(positions, (std::vector<uint64_t>{256, 512}));
}

TEST_F(VblankTest, SampleEventSwitchIsOffOnlyForExactZero) {
  psx_set_device_event_hook([](uint64_t, uint64_t) {});
  psx_spu_write_register(0x1F801DA4, 0xFFFF);  // IRQ address away from the transfer address
  psx_spu_write_register(0x1F801DAA, 0x40);
  const struct {
    const char* value;
    uint32_t answer;
  } cases[] = {{"0", 0xFFFFFFFFu}, {"00", 768u}, {"1", 768u}, {nullptr, 768u}};
  for (const auto& c : cases) {
    if (c.value != nullptr) host_env_set("PSX_SPU_SAMPLE_EVENTS", c.value);
    else host_env_unset("PSX_SPU_SAMPLE_EVENTS");
    host_env_forget_all();
    g_spu_sample_events.switch_state = -1;
    EXPECT_EQ(psx_spu_cycles_to_sample_event(), c.answer) << (c.value ? c.value : "unset");
  }
  host_env_unset("PSX_SPU_SAMPLE_EVENTS");
}

}  // namespace
