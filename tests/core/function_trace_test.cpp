// Function trace, clamp sites and dispatch diagnostics.  Case groups: clamp
// site loading and the interpreter applying them; arming from the
// environment; the pre-dispatch hook (trace, freeze, rings); segment misses
// and their table; the JALR call ring.
#include "core/function_trace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/dispatch.h"
#include "core/guest_context.h"
#include "core/interpreter.h"
#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "platform/host_env.h"
#include "tests/support/machine.h"
#include "tests/support/synthetic_game_tables.h"

namespace {

struct TraceTest : ::testing::Test {
  GuestCpuContext ctx{};
  void SetUp() override {
    test_reset_machine();
    psx_cpu_context_boot_fill(&ctx, kPsxMemCallbacks);
    ctx.cop0[kCop0Sr] = 0;
  }
};

TEST_F(TraceTest, ClampListKeepsTheFirst256AndSaysSo) {
  std::vector<ClampSite> sites;
  for (uint32_t i = 0; i < 300; i++) sites.push_back({0x80100000u + 4 * (299 - i), i, 2, 10});
  testing::internal::CaptureStderr();
  psx_clamp_sites_load(sites.data(), int32_t(sites.size()));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "vantorine: [[draw_distance.clamp]] lists 300 sites; keeping the first 256\n");
  EXPECT_EQ(g_fntrace.clamp_count, 256u);
  EXPECT_EQ(g_fntrace.clamp[0].address, 0x00100000u + 4 * 44) << "sorted, masked to 29 bits";
  EXPECT_EQ(g_fntrace.clamp_active, 0) << "loaded but not enabled";
  psx_clamp_sites_load(nullptr, 5);
  psx_clamp_sites_load(sites.data(), 0);
  EXPECT_EQ(g_fntrace.clamp_count, 256u);
}

TEST_F(TraceTest, InterpreterAppliesOnlyMatchingClampSites) {
  constexpr uint32_t kWord = 0x00401021;  // addu v0, v0, zero
  const ClampSite site{0x80100000u, kWord, 2, 100};
  psx_clamp_sites_load(&site, 1);
  psx_clamp_set_enabled(1);
  ASSERT_EQ(g_fntrace.clamp_active, 1);
  uint32_t next;
  ctx.gpr[2] = 500;
  mips_interpret(&ctx, 0x80100000u, kWord, &next);
  EXPECT_EQ(ctx.gpr[2], 100u);
  ctx.gpr[2] = 500;
  mips_interpret(&ctx, 0x80100000u, 0x00401025, &next);  // or: another word
  EXPECT_EQ(ctx.gpr[2], 500u);
  ctx.gpr[2] = uint32_t(-500);
  mips_interpret(&ctx, 0x80100000u, kWord, &next);
  EXPECT_EQ(ctx.gpr[2], uint32_t(-500)) << "signed minimum";
}

TEST_F(TraceTest, ArmFromEnvironment) {
  host_env_set("VT_TEST_ARM", "x ALL");
  psx_fntrace_arm_from_env("VT_TEST_ARM");
  EXPECT_EQ(g_fntrace.arm_all, 1);
  psx_fntrace_clear_targets();
  host_env_set("VT_TEST_ARM", "0x80010000;junk 0x80020000");
  psx_fntrace_arm_from_env("VT_TEST_ARM");
  EXPECT_EQ(psx_fntrace_target_count(), 2u);
  EXPECT_EQ(psx_fntrace_target(1), 0x80020000u);
  host_env_set("VT_TEST_ARM", "0x80030000,0");
  psx_fntrace_arm_from_env("VT_TEST_ARM");
  EXPECT_EQ(psx_fntrace_target_count(), 0u) << "added, then cleared";
  host_env_set("VT_TEST_ARM", "-1");
  psx_fntrace_arm_from_env("VT_TEST_ARM");
  EXPECT_EQ(g_fntrace.arm_all, 1);
  host_env_unset("VT_TEST_ARM");
}

TEST_F(TraceTest, ArmListHas32DistinctTargets) {
  for (int i = 0; i < 40; i++) psx_fntrace_arm(0x80010000 + 4 * (i % 35));
  EXPECT_EQ(psx_fntrace_target_count(), 32u);
}

TEST_F(TraceTest, NullCallIsTracedThenFreezesTheTraces) {
  psx_fntrace_arm(0x10);
  psx_fntrace_arm(0x80010000);
  ctx.gpr[4] = 0xA4;
  psx_pre_dispatch_hook(&ctx, 0x10);
  EXPECT_EQ(psx_fntrace_count(), 1u);
  EXPECT_EQ(psx_fntrace_record(0)->address, 0x10u);
  EXPECT_EQ(psx_fntrace_record(0)->r4, 0xA4u);
  EXPECT_EQ(psx_trace_freeze_flag, 1u);
  psx_pre_dispatch_hook(&ctx, 0x80010000);
  EXPECT_EQ(psx_fntrace_count(), 1u) << "frozen";
  EXPECT_EQ(g_fntrace.disp_seq, 2u) << "the dispatch ring keeps going";
}

TEST_F(TraceTest, StackSwitchRingRecordsLargeSpMoves) {
  psx_mem_write32(0x80000108, 0x80000200);
  psx_mem_write32(0x80000200, 0x80001234);
  ctx.gpr[29] = 0x801FFF00;
  psx_pre_dispatch_hook(&ctx, 0x80010000);
  EXPECT_EQ(g_fntrace.sp_seq, 0u) << "the first sp is only remembered";
  ctx.gpr[29] = 0x801FF000;
  psx_pre_dispatch_hook(&ctx, 0x80010000);
  EXPECT_EQ(g_fntrace.sp_seq, 0u) << "a small move";
  ctx.gpr[29] = 0x80100000;
  psx_pre_dispatch_hook(&ctx, 0x80010004);
  ASSERT_EQ(g_fntrace.sp_seq, 1u);
  const SpRingRecord& r = g_fntrace.sp_ring[0];
  EXPECT_EQ(r.prev_sp, 0x801FFF00u);
  EXPECT_EQ(r.new_sp, 0x80100000u);
  EXPECT_EQ(r.address, 0x80010004u);
  EXPECT_EQ(r.tcb, 0x80001234u);
}

TEST_F(TraceTest, KusegCallOfTranslatedEntryIsASegmentMiss) {
  const uint32_t ret[2] = {0x03E00008, 0};  // jr ra ; nop: the interpreted run returns at once
  std::memcpy(psx_mem_ram_base() + 0xF78B8, ret, sizeof ret);
  ctx.gpr[31] = 0;
  SyntheticGameTables t;
  synthetic_install_example(t);
  EXPECT_EQ(psx_segmiss_record(0x000F78B8, psx_game_is_entry, 1, 2, 3), 0x800F78B8u);
  EXPECT_EQ(psx_segmiss_record(0x800F78B8, psx_game_is_entry, 1, 2, 3), 0u) << "an entry itself";
  EXPECT_EQ(psx_segmiss_record(0x000F78BC, psx_game_is_entry, 1, 2, 3), 0u) << "no alias";
  EXPECT_EQ(psx_segmiss_record(0x000F78B8, nullptr, 1, 2, 3), 0u);
  // Through the dispatcher as well.
  (void)guest_dispatch_call(&ctx, 0x000F78B8, 0);
  EXPECT_EQ(psx_dispatch_miss_total(), 2u);
  EXPECT_EQ(psx_dispatch_miss_unique(), 1u);
  SegmissRecord r;
  psx_segmiss_ring_record(1, &r);
  EXPECT_EQ(r.seq, 1u);
  EXPECT_EQ(r.alias, 0x800F78B8u);
  EXPECT_EQ(r.kind, 0u);
}

TEST_F(TraceTest, MissTopSortsByCountThenAddress) {
  psx_segmiss_record_bios(0x3000, 0x80003000, 0, 0, 0, 1);
  psx_segmiss_record_bios(0x2000, 0x80002000, 0, 0, 0, 1);
  psx_segmiss_record_bios(0x1000, 0x80001000, 0, 0, 0, 0);
  psx_segmiss_record_bios(0x3000, 0x80003000, 0, 0, 0, 1);
  uint32_t addresses[4], kinds[4];
  uint64_t counts[4];
  EXPECT_EQ(psx_dispatch_miss_top(addresses, nullptr, counts, kinds, 4), 3u);
  EXPECT_EQ(addresses[0], 0x3000u);
  EXPECT_EQ(counts[0], 2u);
  EXPECT_EQ(addresses[1], 0x1000u);
  EXPECT_EQ(addresses[2], 0x2000u);
  EXPECT_STREQ(psx_dispatch_miss_kind_name(kinds[0]), "bios");
  EXPECT_STREQ(psx_dispatch_miss_kind_name(kinds[1]), "game");
}

TEST_F(TraceTest, CallRingRecordsJalrInsideItsWindow) {
  constexpr uint32_t kCode = 0x80190000u;
  // jalr t0 ; nop   (t0 = a routine that returns at once)
  const uint32_t code[] = {0x0100F809, 0, 0x03E00008, 0};
  std::memcpy(psx_mem_ram_base() + 0x190000, code, sizeof code);
  ctx.gpr[8] = kCode + 8;
  psx_interp_call_ring_window(kCode, kCode + 4);
  uint32_t next;
  EXPECT_EQ(mips_interpret(&ctx, kCode, code[0], &next), 1);
  ASSERT_EQ(g_fntrace.call_seq, 1u);
  const CallRingRecord& r = g_fntrace.call_ring[0];
  EXPECT_EQ(r.jalr_pc, kCode);
  EXPECT_EQ(r.target, kCode + 8);
  EXPECT_EQ(r.outcome, 14u) << "interpreted in the same run";
  EXPECT_EQ(r.pc_after, kCode + 8);
  EXPECT_EQ(r.r31_after, kCode + 8);
  psx_interp_call_ring_window(0, 0);
  mips_interpret(&ctx, kCode, code[0], &next);
  EXPECT_EQ(g_fntrace.call_seq, 1u) << "outside the window";
}

}  // namespace
