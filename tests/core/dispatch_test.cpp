// Guest call dispatch.  Case groups: the exception-return sentinel; what
// may not be interpreted; refusals on the first and a later instruction;
// the instruction guard; dirty-block probing; settings; translated and
// mixed-owner calls; range runs; boot detection and its save-state chunk;
// title counters.
#include "core/irq_delivery.h"
#include "core/dispatch.h"

#include <gtest/gtest.h>

#include <cstring>

#include "codegen_abi/game_tables.h"
#include "core/dispatch_bitmaps.h"
#include "core/guest_context.h"
#include "core/interpreter.h"
#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "core/run_from_address.h"
#include "core/run_loop.h"
#include "frontend/frame_count.h"
#include "platform/host_env.h"
#include "tests/support/machine.h"
#include "tests/support/synthetic_game_tables.h"

namespace {

constexpr uint32_t kCode = 0x80190000u;   // above the overlay floor: interpreted
constexpr uint32_t kStop = 0x801F0000u;
constexpr uint32_t kNop = 0;
constexpr uint32_t kJrRa = 0x03E00008;
constexpr uint32_t kAddiuV0 = 0x24420001;  // addiu v0, v0, 1

struct DispatchTest : ::testing::Test {
  GuestCpuContext ctx{};
  void SetUp() override {
    test_reset_machine();
    psx_cpu_context_boot_fill(&ctx, kPsxMemCallbacks);
    ctx.cop0[kCop0Sr] = 0;
    ctx.gpr[29] = 0x801FFF00;
    ctx.gpr[31] = kStop;
  }
  void put(uint32_t address, std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) {
      std::memcpy(psx_mem_ram_base() + (address & g_mem.ram_mask), &w, 4);
      address += 4;
    }
  }
};

TEST_F(DispatchTest, SentinelOutsideAnInterruptIsAGuestReturn) {
  ctx.pc = 0x1234;
  EXPECT_TRUE(guest_dispatch_call(&ctx, kExceptionReturnSentinel, 0));
  EXPECT_EQ(ctx.pc, 0u);
  EXPECT_EQ(g_dispatch.reach_dirty, 1u);
  EXPECT_EQ(g_dispatch.reach_traps, 1u);
  EXPECT_EQ(g_dispatch.pczero_count, 1u);
  EXPECT_EQ(g_dispatch.pczero.addr, kExceptionReturnSentinel);
  EXPECT_EQ(psx_in_dispatch, 0) << "restored";
  EXPECT_EQ(psx_exec_phase, 0);
}

TEST_F(DispatchTest, NothingRunnableReturnsFalseUntouched) {
  put(0x80050000, {0xFFFFFFFF});
  ctx.pc = 0x77;
  EXPECT_FALSE(guest_dispatch_call(&ctx, 0x80050000, 0)) << "below the floor, above the text start";
  put(0x80008000, {0xFFFFFFFF});
  EXPECT_FALSE(guest_dispatch_call(&ctx, 0x80008000, 0)) << "kernel area";
  EXPECT_EQ(ctx.pc, 0x77u);
  EXPECT_EQ(g_dispatch.insns_run, 0u);
}

TEST_F(DispatchTest, RefusalFirstIsFalseLaterEndsTheCall) {
  put(kCode, {0x4C000000});  // COP3: refused
  EXPECT_FALSE(guest_dispatch_call(&ctx, kCode, kStop));
  put(kCode, {kAddiuV0, kAddiuV0, 0x4C000000});
  EXPECT_TRUE(guest_dispatch_call(&ctx, kCode, kStop));
  EXPECT_EQ(ctx.pc, 0u);
  EXPECT_EQ(g_dispatch.abort_record.entry, kCode);
  EXPECT_EQ(g_dispatch.abort_record.entry_insns, 2u);
  EXPECT_EQ(g_dispatch.abort_record.last_pc, kCode + 8);
  EXPECT_STREQ(g_dispatch.abort_record.reason, "primary opcode");
  EXPECT_EQ(g_dispatch.midblock, 1u);
  EXPECT_EQ(g_dispatch.aborts, 2u);
}

TEST_F(DispatchTest, TightLoopYieldsAfterAMillionSteps) {
  put(kCode, {0x1000FFFF, kNop});  // b . ; nop
  EXPECT_TRUE(guest_dispatch_call(&ctx, kCode, kStop));
  EXPECT_EQ(ctx.pc, kCode);
  EXPECT_EQ(g_dispatch.guard_yields, 1u);
  EXPECT_EQ(g_dispatch.insns_run, 2u * kInstructionGuard) << "delay slots count, steps do not";
  EXPECT_STREQ(g_dispatch.abort_record.reason, "instruction guard");
  EXPECT_EQ(psx_dirty_block_lookup(kCode)->insns, kInstructionGuard);
}

TEST_F(DispatchTest, RunsWhenEveryProbeSlotIsTaken) {
  uint32_t h = kCode * 227761u;
  for (uint32_t i = 0; i < 2 * kDirtyBlockProbePairs; i++)
    g_dirty_blocks[(h + i) & (kDirtyBlockEntries - 1)].pc = 0x100 + 4 * i;
  put(kCode, {kAddiuV0, kJrRa, kNop});
  EXPECT_TRUE(guest_dispatch_call(&ctx, kCode, kStop));
  EXPECT_EQ(ctx.pc, kStop);
  EXPECT_EQ(ctx.gpr[2], 1u);
  EXPECT_EQ(psx_dirty_block_lookup(kCode), nullptr);
  EXPECT_NE(g_dispatch_bitmaps.entry_word[0x190000 >> 7], 0u) << "the entry bit is set anyway";
}

TEST_F(DispatchTest, EntryStatisticsAndSegmentBits) {
  put(kCode, {kAddiuV0, kJrRa, kNop});
  ASSERT_TRUE(guest_dispatch_call(&ctx, kCode, kStop));
  ASSERT_TRUE(guest_dispatch_call(&ctx, kCode | 0x20000000u, kStop));  // KSEG1
  DirtyBlockEntry* e = psx_dirty_block_lookup(kCode);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->hits, 2u) << "one physical key for both segments";
  EXPECT_EQ(e->insns, 4u);
  EXPECT_EQ(e->ext_ra, kStop);
  uint32_t bit = 1u << ((kCode >> 2) & 31);
  EXPECT_EQ(g_dispatch_bitmaps.segment_entry[1][0x190000 >> 7], bit);
  EXPECT_EQ(g_dispatch_bitmaps.segment_entry[2][0x190000 >> 7], bit);
  EXPECT_EQ(g_dispatch_bitmaps.segment_entry[0][0x190000 >> 7], 0u);
  EXPECT_EQ(g_dispatch.blocks_run, 2u);
}

struct LimitCase {
  const char* variable;
  const char* value;
  uint32_t expected;
};

TEST_F(DispatchTest, SettingsAndTheirFloors) {
  const LimitCase cases[] = {
      {"PSX_RECURSION_LIMIT", nullptr, 256}, {"PSX_RECURSION_LIMIT", "5", 32},
      {"PSX_RECURSION_LIMIT", "40", 40},     {"PSX_MIXED_STACK_KB", nullptr, 700 * 1024},
      {"PSX_MIXED_STACK_KB", "10", 64 * 1024}, {"PSX_MIXED_STACK_KB", "100", 100 * 1024},
  };
  for (const LimitCase& c : cases) {
    psx_dispatch_reset_for_tests();
    if (c.value != nullptr) host_env_set(c.variable, c.value);
    else host_env_unset(c.variable);
    uint32_t v = std::strcmp(c.variable, "PSX_RECURSION_LIMIT") == 0 ? psx_dispatch_recursion_limit()
                                                                       : psx_dispatch_mixed_stack_bytes();
    EXPECT_EQ(v, c.expected) << c.variable << "=" << (c.value ? c.value : "(unset)");
    host_env_unset(c.variable);
  }
}

TEST_F(DispatchTest, RunawayNestingIsFatal) {
  psx_run_depth = 257;  // one above the default limit
  put(kCode, {kJrRa, kNop});
  EXPECT_EXIT((void)guest_dispatch_call(&ctx, kCode, kStop), ::testing::ExitedWithCode(1), "");
  psx_run_depth = 256;
  EXPECT_TRUE(guest_dispatch_call(&ctx, kCode, kStop)) << "at the limit";
}

TEST_F(DispatchTest, TranslatedCodeRunsFirstWithPhase3) {
  SyntheticGameTables t;
  synthetic_install_example(t);
  EXPECT_TRUE(guest_dispatch_call(&ctx, 0x800F78B8, 0));
  ASSERT_EQ(g_synthetic_calls.size(), 1u);
  EXPECT_EQ(g_synthetic_calls[0].exec_phase, 3);
  EXPECT_EQ(ctx.pc, 0u);
  EXPECT_EQ(g_dispatch.insns_run, 0u);
  EXPECT_EQ(g_dispatch.mixed_depth, 0);
}

TEST_F(DispatchTest, InterpretedCallOfTranslatedFunctionResumesAfterIt) {
  SyntheticGameTables t;
  synthetic_install_example(t);
  // jal 0x800F78B8 ; nop ; addiu v1, v0, 1 ; jr s1 ; nop
  ctx.gpr[17] = kStop;
  put(kCode, {0x0C000000 | (0x800F78B8u >> 2 & 0x3FFFFFF), kNop, 0x24430001, 0x02200008, kNop});
  EXPECT_TRUE(guest_dispatch_call(&ctx, kCode, kStop));
  EXPECT_EQ(ctx.pc, kStop);
  ASSERT_EQ(g_synthetic_calls.size(), 1u);
  EXPECT_EQ(ctx.gpr[3], 42u);
  EXPECT_EQ(g_dispatch.mixed_depth, 0);
  uint64_t polls = 0;
  psx_irq_counters(&polls, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_GE(polls, 1u) << "a poll at the return (kind 5)";
}

TEST_F(DispatchTest, CalleeThatMovesTheStackUnwinds) {
  SyntheticGameTables t;
  synthetic_install_example(t);
  t.rows[0].function = [](GuestCpuContext* c, uint32_t) {
    c->gpr[29] -= 16;  // returns with the stack moved
    c->pc = 0;
  };
  put(kCode, {0x0C000000 | (0x800F78B8u >> 2 & 0x3FFFFFF), kNop, kJrRa, kNop});
  ctx.gpr[31] = kStop;
  EXPECT_TRUE(guest_dispatch_call(&ctx, kCode, kStop));
  EXPECT_EQ(g_dispatch.call_unwinds, 1u);
  EXPECT_EQ(g_run_loop.unwind_flag, 1u);
  EXPECT_EQ(ctx.pc, kCode + 8) << "pc = r31";
}

TEST_F(DispatchTest, RangeRunInterpretsToTheEnd) {
  put(kCode, {kAddiuV0, kAddiuV0, kAddiuV0});
  EXPECT_TRUE(psx_dispatch_run_range(&ctx, kCode, kCode + 12, 1000000));
  EXPECT_EQ(ctx.gpr[2], 3u);
  uint32_t lo = 1, hi = 1;
  psx_dispatch_window_get(&lo, &hi);
  EXPECT_EQ(lo, 0u);
  EXPECT_EQ(hi, 0u);
  EXPECT_FALSE(psx_dispatch_run_range(&ctx, kCode + 2, kCode + 12, 100));
  uint32_t stats[8];
  psx_dispatch_range_stats(stats);
  EXPECT_EQ(stats[0], 6u) << "misaligned";
  EXPECT_FALSE(psx_dispatch_run_range(&ctx, kCode, kCode | 0x20000000u, 100));
  psx_dispatch_range_stats(stats);
  EXPECT_EQ(stats[0], 6u) << "segments differ";
}

TEST_F(DispatchTest, RangeRunLeavingTheRangeFails) {
  put(kCode, {0x08000000 | ((kCode + 0x100) >> 2 & 0x3FFFFFF), kNop});  // j out of the range
  EXPECT_FALSE(psx_dispatch_run_range(&ctx, kCode, kCode + 8, 1000));
  uint32_t stats[8];
  psx_dispatch_range_stats(stats);
  EXPECT_EQ(stats[0], 2u);
  EXPECT_EQ(stats[1], kCode + 0x100);
}

TEST_F(DispatchTest, ReachingTheGameStartClearsLowRamOnce) {
  std::memset(psx_mem_ram_base(), 0xAA, 16);
  psx_boot_set_game_start(0x80010000);
  EXPECT_EQ(psx_boot_game_started(), 0);
  (void)guest_dispatch_call(&ctx, 0x80020000, 0);
  EXPECT_EQ(psx_boot_game_started(), 0);
  (void)guest_dispatch_call(&ctx, 0x00010000, 0);  // compared physically
  EXPECT_EQ(psx_boot_game_started(), 1);
  for (int i = 0; i < 16; i++) EXPECT_EQ(psx_mem_ram_base()[i], 0) << i;
  std::memset(psx_mem_ram_base(), 0xAA, 16);
  (void)guest_dispatch_call(&ctx, 0x80010000, 0);
  EXPECT_EQ(psx_mem_ram_base()[0], 0xAA) << "only once";
}

TEST_F(DispatchTest, GameStartedChunkIsStrict) {
  struct Case {
    uint8_t bytes[5];
    uint32_t length;
    bool ok;
  } cases[] = {
      {{1, 0, 0, 0}, 4, true}, {{0, 0, 0, 0}, 4, true},   {{2, 0, 0, 0}, 4, false},
      {{1, 0, 1, 0}, 4, false}, {{1, 0, 0, 0, 0}, 5, false}, {{1, 0, 0}, 3, false},
  };
  for (const Case& c : cases) {
    psx_boot_set_game_started(0);
    EXPECT_EQ(psx_boot_state_load(c.bytes, c.length), c.ok);
    EXPECT_EQ(psx_boot_game_started(), c.ok ? c.bytes[0] : 0);
  }
  psx_boot_set_game_started(1);
  uint8_t out[4];
  psx_boot_state_save(out);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1] | out[2] | out[3], 0);
}

TEST_F(DispatchTest, TitleCountersCloseFrames) {
  TitleCallCounter& c = g_dispatch.dispatch_8001A954;
  psx_frame_count = 5;
  psx_title_counter_count(&c);
  psx_title_counter_count(&c);
  psx_frame_count = 6;
  psx_title_counter_count(&c);
  EXPECT_EQ(c.ring_count, 1u);
  EXPECT_EQ(c.ring[0].frame, 5u);
  EXPECT_EQ(c.ring[0].calls, 2u);
  EXPECT_EQ(c.max_per_frame, 2u);
  EXPECT_EQ(c.cur_frame, 6u);
  EXPECT_EQ(c.cur_count, 1u);
  char json[1024];
  size_t n = psx_title_counters_json(json, sizeof json);
  EXPECT_EQ(n, std::strlen(json));
  EXPECT_NE(std::strstr(json, "\"dispatch_8001A954\":{\"max_per_frame\":2,\"cur_frame\":6,\"cur_count\":1,"
                              "\"history\":[{\"f\":5,\"n\":2,"),
            nullptr)
      << json;
  EXPECT_EQ(std::strncmp(json, "\"reentry_interp_8001A954\"", 25), 0);
}

}  // namespace
