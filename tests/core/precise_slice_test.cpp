// Precise slices.  Small guest programs written into the game's static range
// (not an entry, not forced to the interpreter, so only a jump out of the
// range or to a table entry resumes translated code); a host function
// stands in for the guest interrupt handler.  Case groups: the switch and
// its settings; the fire decision (margins, deliverability, handler,
// nesting, force); delivery at the exact instruction; exit reasons and the
// exit record; calls kept as jumps; the flags a slice saves.
#include "core/precise_slice.h"

#include <gtest/gtest.h>

#include <string>

#include "codegen_abi/game_tables.h"
#include "core/code_text_guard.h"
#include "core/dispatch.h"
#include "core/guest_context.h"
#include "core/icache.h"
#include "core/interpreter.h"
#include "core/irq_delivery.h"
#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "core/poll_point.h"
#include "core/run_loop.h"
#include "core/scheduler.h"
#include "devices/irq_controller.h"
#include "overlay/bios_backend.h"
#include "platform/host_env.h"
#include "tests/support/guest_irq.h"
#include "tests/support/machine.h"
#include "tests/support/mips_words.h"
#include "tests/support/synthetic_game_tables.h"

namespace {

using namespace mips;

constexpr uint32_t kBlock = 0x80100000u;     // inside the static range, no entry
constexpr uint32_t kOutside = 0x80020000u;   // outside it: resumable
constexpr uint32_t kT0 = 8;

struct HandlerSeen {
  int runs;
  uint32_t epc;
  uint32_t t0;
  uint8_t slice_active;
  int32_t in_dispatch;
};
HandlerSeen g_seen;

// Acknowledges every line and returns from the exception as RFE does.
void handler(GuestCpuContext* ctx, uint32_t) {
  g_seen.runs++;
  g_seen.epc = ctx->cop0[kCop0Epc];
  g_seen.t0 = ctx->gpr[kT0];
  g_seen.slice_active = g_interp.precise_slice;
  g_seen.in_dispatch = psx_in_dispatch;
  test_irq_ack_and_rfe(ctx);
}
void no_call(GuestCpuContext*, uint32_t, uint32_t) {}

const BiosImageInfo kInfo{0x500, 0x4BA0, 0x1E4D4, 0, 0, 0x80000, 0, 0, "", "TEST", 0};
const BiosBackend kBackend{&kInfo, handler, no_call, nullptr, 0, nullptr, 0};

struct SliceTest : ::testing::Test {
  GuestCpuContext ctx{};
  void SetUp() override {
    test_reset_machine();
    g_seen = HandlerSeen{};
    psx_cpu_context_boot_fill(&ctx, kPsxMemCallbacks);
    psx_irq_set_cause_word(&ctx.cop0[kCop0Cause]);
    ASSERT_EQ(psx_bios_backend_activate(&kBackend), 1);
    ctx.cop0[kCop0Sr] = 0x401;  // IEc and IM2
    ctx.pc = 0;
    // Vector words: lui k0, 0x8001; addiu k0, k0, 0x2340.
    put(0x80000080u, {0x3C1A8001u, 0x275A2340u});
    overlay_region_floor = 0x200000;  // the static range is not forced to the interpreter
    g_icache.enabled = 0;             // one cycle per instruction
    psx_precise_slice_enabled = 1;
  }
  void TearDown() override {
    psx_irq_set_cause_word(nullptr);
    for (const char* v : {"PSX_PRECISE_SLICE", "PSX_PRECISE_ALWAYS", "PSX_PRECISE_MARGIN", "PSX_FORCE_INTERP"})
      host_env_unset(v);
    host_env_forget_all();
  }
  // The next VBlank (enabled) `cycles` from now; the deadline follows.
  void vblank_in(uint32_t cycles) {
    g_irq.i_mask |= 1;
    psx_vblank_set_phase(g_irq_delivery.vblank_period - cycles);
    psx_sched_next_deadline();
  }
  // n increments of t0, then a jump out of the range.
  void counting_block(int n) {
    for (int i = 0; i < n; i++) put(kBlock + 4 * i, {addiu(kT0, kT0, 1)});
    put(kBlock + 4 * n, {j(kOutside), nop()});
  }
};

TEST_F(SliceTest, InitReadsTheSwitchFirstCharacterOne) {
  struct Case {
    const char* value;  // nullptr = unset
    int32_t flag;
  } cases[] = {{nullptr, 0}, {"1", 1}, {"1x", 1}, {"0", 0}, {"2", 0}, {"", 0}};
  for (const Case& c : cases) {
    if (c.value != nullptr) host_env_set("PSX_PRECISE_SLICE", c.value);
    else host_env_unset("PSX_PRECISE_SLICE");
    host_env_forget_all();
    psx_precise_slice_init();
    EXPECT_EQ(psx_precise_slice_enabled, c.flag) << (c.value ? c.value : "unset");
  }
}

TEST_F(SliceTest, SwitchOffNeverFiresEvenWhenForced) {
  psx_precise_slice_enabled = 0;
  counting_block(1);
  g_irq.i_mask = 1;
  irq_raise(0, 0);  // deliverable
  EXPECT_EQ(precise_slice_check(&ctx, kBlock, 5, 1), 0);
  EXPECT_EQ(g_precise_slice.slice_fired, 0u);
  EXPECT_EQ(g_seen.runs, 0);
}

// A 5-cycle block with the next event 6 cycles away, and the margin cases.
TEST_F(SliceTest, FiresWhenTheNextEventFallsWithinBlockPlusMargin) {
  struct Case {
    const char* margin;  // nullptr = unset
    uint32_t block_cycles;
    uint32_t event_in;   // 0 = no event at all (0xFFFFFFFF)
    int fires;
  } cases[] = {
      {nullptr, 5, 6, 0}, {"0", 5, 6, 0},     {"1", 5, 6, 1},
      {"-10", 5, 6, 0},   {"-10", 6, 6, 1},   {nullptr, 5, 5, 1},
      {"1000", 5, 0, 0},
      {"4294967295", 5, 0, 1},  // the limit saturates instead of wrapping to 4
  };
  for (const Case& c : cases) {
    SetUp();
    if (c.margin != nullptr) host_env_set("PSX_PRECISE_MARGIN", c.margin);
    else host_env_unset("PSX_PRECISE_MARGIN");
    host_env_forget_all();
    counting_block(1);
    if (c.event_in != 0) vblank_in(c.event_in);
    std::string what = std::string(c.margin ? c.margin : "unset") + " block " + std::to_string(c.block_cycles) +
                       " event " + std::to_string(c.event_in);
    EXPECT_EQ(precise_slice_check(&ctx, kBlock, c.block_cycles, 0), c.fires) << what;
    EXPECT_EQ(g_precise_slice.slice_fired, uint64_t(c.fires)) << what;
    EXPECT_EQ(ctx.pc, c.fires ? kOutside : 0u) << what;
  }
}

TEST_F(SliceTest, AlwaysAndForceFireWithNoEventNear) {
  counting_block(1);
  EXPECT_EQ(precise_slice_check(&ctx, kBlock, 5, 0), 0) << "nothing near, nothing deliverable";
  EXPECT_EQ(precise_slice_check(&ctx, kBlock, 5, 1), 1) << "force";
  host_env_set("PSX_PRECISE_ALWAYS", "1");
  host_env_forget_all();
  psx_precise_slice_reset_for_tests();
  psx_precise_slice_enabled = 1;
  EXPECT_EQ(precise_slice_check(&ctx, kBlock, 5, 0), 1) << "PSX_PRECISE_ALWAYS";
  EXPECT_EQ(g_precise_slice.slice_fired, 1u);
}

// With IEc clear a pending interrupt is not deliverable: only the distance
// to the next event decides.
TEST_F(SliceTest, PendingButIecClearLeavesTheDecisionToTheDistance) {
  counting_block(1);
  ctx.cop0[kCop0Sr] = 0x400;
  g_irq.i_mask = 2;
  irq_raise(1, 0);  // pending and enabled, no timed event
  EXPECT_EQ(precise_slice_check(&ctx, kBlock, 5, 0), 0);
  vblank_in(5);
  EXPECT_EQ(precise_slice_check(&ctx, kBlock, 5, 0), 1);
  EXPECT_EQ(g_precise_slice.slice_entry_deliverable, 0u);
  EXPECT_EQ(g_seen.runs, 0) << "nothing may be delivered with IEc clear";
}

TEST_F(SliceTest, NeverInsideAHandlerNorInsideASlice) {
  counting_block(1);
  g_irq.i_mask = 1;
  irq_raise(0, 0);
  g_irq_delivery.in_handler = 1;
  EXPECT_EQ(precise_slice_check(&ctx, kBlock, 5, 1), 0);
  g_irq_delivery.in_handler = 0;
  g_interp.precise_slice = 1;
  EXPECT_EQ(precise_slice_check(&ctx, kBlock, 5, 1), 0);
  EXPECT_EQ(g_precise_slice.slice_fired, 0u);
  EXPECT_EQ(g_seen.runs, 0);
}

TEST_F(SliceTest, DeliverableAtTheCheckIsTakenBeforeTheFirstInstruction) {
  counting_block(3);
  g_irq.i_mask = 1;
  irq_raise(0, 0);
  ctx.gpr[kT0] = 0;
  ASSERT_EQ(precise_slice_check(&ctx, kBlock, 5, 0), 1);
  EXPECT_EQ(g_precise_slice.slice_entry_deliverable, 1u);
  EXPECT_EQ(g_seen.runs, 1);
  EXPECT_EQ(g_seen.epc, kBlock);
  EXPECT_EQ(g_seen.t0, 0u);
  EXPECT_EQ(g_precise_slice.slice_committed, kBlock);
  EXPECT_EQ(g_precise_slice.slice_istat, 1u);
  EXPECT_EQ(g_precise_slice.slice_imask, 1u);
  EXPECT_EQ(g_precise_slice.slice_sr, 0x401u);
  EXPECT_EQ(ctx.gpr[kT0], 3u);
  EXPECT_EQ(ctx.pc, kOutside);
}

// The VBlank falls 5 cycles into a 10-instruction block: the handler runs
// between the fifth and the sixth instruction, and the slice goes on to the
// block's exit.
TEST_F(SliceTest, InterruptDeliveredAtTheExactInstruction) {
  counting_block(10);
  vblank_in(5);
  ctx.gpr[kT0] = 0;
  psx_exec_phase = 3;
  psx_in_dispatch = 0;
  ASSERT_EQ(precise_slice_check(&ctx, kBlock, 12, 0), 1);
  EXPECT_EQ(g_seen.runs, 1);
  EXPECT_EQ(g_seen.t0, 5u);
  EXPECT_EQ(g_seen.epc, kBlock + 20);
  EXPECT_EQ(g_seen.slice_active, 1) << "calls stay jumps while the slice's handler runs";
  const PreciseSliceState& s = g_precise_slice;
  EXPECT_EQ(s.slice_committed, kBlock + 20);
  EXPECT_EQ(s.slice_istat & 1, 1u);
  EXPECT_EQ(s.slice_irq_taken, 1u);
  EXPECT_EQ(s.slice_block, kBlock);
  EXPECT_EQ(s.slice_first_pc, kBlock);
  EXPECT_EQ(s.slice_first_insn, addiu(kT0, kT0, 1));
  EXPECT_EQ(ctx.gpr[kT0], 10u);
  EXPECT_EQ(ctx.pc, kOutside);
  EXPECT_EQ(s.exit.reason, kSliceExitResumable);
  EXPECT_EQ(s.exit.irq_taken, 1u);
  EXPECT_EQ(s.exit.address, kOutside);
  EXPECT_EQ(s.exit.resumable, 1u);
  EXPECT_EQ(s.exit.static_range, 0u);
  EXPECT_EQ(s.exit.iterations, 11u);
  // The slice's flags are put back.
  EXPECT_EQ(g_interp.precise_slice, 0);
  EXPECT_EQ(psx_exec_phase, 3);
  EXPECT_EQ(psx_in_dispatch, 0);
  EXPECT_EQ(psx_irq_poll_site_kind(), 0u);
}

TEST_F(SliceTest, ExitReasons) {
  struct Case {
    const char* what;
    void (*setup)();
    uint32_t reason;
    uint32_t iterations;
    uint32_t exit_pc;
  } cases[] = {
      {"refusal", [] { put(kBlock, {0xFC000000u}); }, kSliceExitRefused, 1, kBlock},
      {"unwind", [] {
         put(kBlock, {addiu(kT0, kT0, 1), nop()});
         g_run_loop.unwind_flag = 1;
       },
       kSliceExitUnwind, 1, kBlock + 4},
      {"bound", [] { put(kBlock, {beq(0, 0, -1), nop()}); }, kSliceExitBound, kSliceIterationBound, kBlock},
      {"table entry", [] {
         static SyntheticGameTables t;
         t = SyntheticGameTables{};
         synthetic_install_example(t);
         put(kBlock, {j(0x800F790Cu), nop()});
       },
       kSliceExitResumable, 1, 0x800F790Cu},
  };
  for (const Case& c : cases) {
    SetUp();
    c.setup();
    ASSERT_EQ(precise_slice_check(&ctx, kBlock, 5, 1), 1) << c.what;
    const SliceExitRecord& e = g_precise_slice.exit;
    EXPECT_EQ(e.reason, c.reason) << c.what;
    EXPECT_EQ(e.iterations, c.iterations) << c.what;
    EXPECT_EQ(e.address, c.exit_pc) << c.what;
    EXPECT_EQ(ctx.pc, c.exit_pc) << c.what;
    EXPECT_EQ(g_interp.abort, 0) << c.what;
    EXPECT_EQ(g_interp.precise_slice, 0) << c.what;
    g_run_loop.unwind_flag = 0;
  }
}

TEST_F(SliceTest, ResumableAddresses) {
  static SyntheticGameTables t;
  t = SyntheticGameTables{};
  synthetic_install_example(t);
  EXPECT_TRUE(psx_precise_slice_resumable(kOutside));
  EXPECT_FALSE(psx_precise_slice_resumable(kBlock));
  EXPECT_TRUE(psx_precise_slice_resumable(0x800F790Cu)) << "game table entry";
  EXPECT_FALSE(psx_precise_slice_resumable(0x800F7910u));
  overlay_region_floor = 0x100000;
  EXPECT_TRUE(psx_precise_slice_resumable(kBlock)) << "page forced to the interpreter";
}

// JAL inside a slice is a plain jump: the callee is interpreted in the same
// slice.
TEST_F(SliceTest, CallsStayJumpsInsideTheSlice) {
  const uint32_t callee = kBlock + 0x100;
  put(kBlock, {jal(callee), nop()});
  put(callee, {addiu(kT0, 0, 7), j(kOutside), nop()});
  ASSERT_EQ(precise_slice_check(&ctx, kBlock, 5, 1), 1);
  EXPECT_EQ(ctx.gpr[31], kBlock + 8);
  EXPECT_EQ(ctx.gpr[kT0], 7u);
  EXPECT_EQ(ctx.pc, kOutside);
  EXPECT_EQ(g_precise_slice.exit.iterations, 3u);
}

// A slice whose handler switched threads is abandoned by the run loop's
// escape; the loop must not leave the slice flag set.
TEST_F(SliceTest, RunLoopEscapeClearsTheSliceFlag) {
  g_interp.precise_slice = 1;
  psx_run_loop_clear_abandoned_state();
  EXPECT_EQ(psx_precise_slice_active(), 0);
}

}  // namespace
