// Running guest code from an address with a synthetic BIOS entry table whose
// host functions stand in for translated BIOS code.  Case groups: key
// normalisation; vector decoding; the end of a run (return with pc 0, return
// address with the stack moved); unwinds through nested runs; a miss.
#include "codegen_abi/run_from_address.h"

#include <gtest/gtest.h>

#include "core/guest_context.h"
#include "core/irq_delivery.h"
#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "core/run_from_address.h"
#include "core/run_loop.h"
#include "core/scheduler.h"
#include "platform/host_env.h"
#include "tests/support/machine.h"

namespace {

int g_runs[8];
constexpr uint32_t kRetB = 0xBFC09000u;
constexpr uint32_t kSp0 = 0x801FFF00u;

void f_return(GuestCpuContext* ctx) {  // 0x1FC01000: returns
  g_runs[0]++;
  ctx->pc = 0;
}
void f_moves_stack(GuestCpuContext* ctx) {  // 0x1FC02000: comes back to b with another sp
  g_runs[1]++;
  ctx->gpr[29] = ctx->gpr[4];
  ctx->gpr[31] = kRetB;
  ctx->pc = kRetB;
}
void f_at_b(GuestCpuContext* ctx) {  // 0x1FC09000 (= b): puts the stack back
  g_runs[2]++;
  ctx->gpr[29] = kSp0;
  ctx->pc = kRetB;
}
void f_raises(GuestCpuContext* ctx) {  // 0x1FC03000: returns with ra not the return address
  g_runs[3]++;
  ctx->gpr[31] = 0xBFC01000u;
  ctx->pc = 0;
}
void f_calls_until(GuestCpuContext* ctx) {  // 0x1FC04000: nested run until kRetB
  g_runs[4]++;
  psx_run_call_until(ctx, 0xBFC03000u, 0xBFC0A000u);
}
void f_calls(GuestCpuContext* ctx) {  // 0x1FC05000: nested run, plain call
  g_runs[5]++;
  psx_run_call(ctx, ctx->gpr[5]);
}

const BiosDispatchEntry kTable[] = {
    {0x1FC01000u, 0, f_return},     {0x1FC02000u, 0, f_moves_stack}, {0x1FC03000u, 0, f_raises},
    {0x1FC04000u, 0, f_calls_until}, {0x1FC05000u, 0, f_calls},      {0x1FC09000u, 0, f_at_b},
};

struct RunTest : ::testing::Test {
  GuestCpuContext ctx{};
  void SetUp() override {
    test_reset_machine();
    for (int& r : g_runs) r = 0;
    psx_cpu_context_boot_fill(&ctx, kPsxMemCallbacks);
    psx_bios_dispatch_table_install(kTable, sizeof kTable / sizeof kTable[0]);
    ctx.gpr[29] = kSp0;
  }
  uint64_t polls() {
    uint64_t n = 0;
    psx_irq_counters(&n, nullptr, nullptr, nullptr, nullptr, nullptr);
    return n;
  }
};

TEST_F(RunTest, KeyNormalisation) {
  const uint32_t cases[][2] = {
      {0x1FC1E51Cu, 0x548},           // the kernel's ROM image
      {0x00000548u, 0x548},           // its RAM copy
      {0x00200548u, 0x548},           // RAM mirror
      {0x00030000u, 0x1FC0A500u},     // the shell's RAM copy
      {0x00043D40u, 0x1FC1E240u},     // its last word
      {0x00043D44u, 0x43D44u},        // past the shell
      {0x1FC00100u, 0x1FC00100u},     // other ROM
  };
  for (const auto& c : cases) EXPECT_EQ(psx_bios_key_of(c[0]), c[1]) << std::hex << c[0];
}

TEST_F(RunTest, VectorFormOneChargesFourAndContinuesAtTheTarget) {
  // lui t0, 0xBFC0; addiu t0, t0, 0x1000; jr t0; nop
  psx_mem_write32(0xB0, 0x3C08BFC0u);
  psx_mem_write32(0xB4, 0x25081000u);
  psx_mem_write32(0xB8, 0x01000008u);
  psx_mem_write32(0xBC, 0);
  uint64_t before = psx_sched_now();
  psx_run_call(&ctx, 0x800000B0u);
  EXPECT_EQ(g_runs[0], 1);
  EXPECT_EQ(ctx.gpr[8], 0xBFC01000u);
  EXPECT_GE(psx_sched_now() - before, 4u);
  EXPECT_EQ(ctx.pc, 0u);
  EXPECT_EQ(polls(), 1u) << "a run at depth 0 that returns ends with one poll";
  EXPECT_EQ(psx_run_depth, 0);
  EXPECT_EQ(psx_last_bios_entry, 0x1FC01000u);
  EXPECT_EQ(psx_run_static_hits, 1u);
}

TEST_F(RunTest, ReturnAddressWithTheStackMoved) {
  // Moved between RAM and the scratchpad with ra = b: complete.
  ctx.gpr[4] = 0x1F800300u;
  psx_run_call_until(&ctx, 0xBFC02000u, kRetB);
  EXPECT_EQ(g_runs[2], 0);
  EXPECT_EQ(ctx.pc, 0u);
  // Moved within RAM: runs on from b until the stack is back.
  ctx.gpr[29] = kSp0;
  ctx.gpr[4] = 0x801FFE00u;
  psx_run_call_until(&ctx, 0xBFC02000u, kRetB);
  EXPECT_EQ(g_runs[2], 1);
  EXPECT_EQ(ctx.pc, 0u);
  EXPECT_EQ(ctx.gpr[29], kSp0);
}

TEST_F(RunTest, UnwindEndsAtTheFirstLevelWithAReturnAddress) {
  // (until 0xBFC0B000) f_calls_until -> (until 0xBFC0A000) f_raises: the
  // raising level returns at once, the outer level with a return address
  // ends there.
  psx_run_call_until(&ctx, 0xBFC04000u, 0xBFC0B000u);
  EXPECT_EQ(ctx.pc, 0u);
  EXPECT_EQ(g_runs[3], 1);
  EXPECT_EQ(psx_run_unwinds_raised, 1u);
  EXPECT_EQ(g_run_counters.unwinds_matched, 1u);
  EXPECT_EQ(g_run_counters.unwinds_dropped, 0u);
  EXPECT_EQ(g_run_loop.unwind_flag, 0u);
  EXPECT_EQ(psx_run_depth, 0);
  EXPECT_EQ(g_runs[0], 0) << "no further code ran";
}

TEST_F(RunTest, UnwindDroppedAtTheOutermostLevel) {
  // f_calls -> f_calls -> (until) f_raises: the raise passes the middle
  // level (no return address) and is dropped at the top, which goes on at ra.
  static int nested;
  nested = 0;
  struct Inner {
    static void run(GuestCpuContext* c) {
      nested++;
      psx_run_call_until(c, 0xBFC03000u, kRetB);
    }
  };
  static const BiosDispatchEntry table[] = {
      {0x1FC01000u, 0, f_return}, {0x1FC03000u, 0, f_raises}, {0x1FC05000u, 0, f_calls},
      {0x1FC06000u, 0, Inner::run}};
  psx_bios_dispatch_table_install(table, 4);
  ctx.gpr[5] = 0xBFC06000u;
  psx_run_call(&ctx, 0xBFC05000u);
  EXPECT_EQ(nested, 1);
  EXPECT_EQ(psx_run_unwinds_raised, 1u);
  EXPECT_EQ(g_run_counters.unwinds_matched, 0u);
  EXPECT_EQ(g_run_counters.unwinds_dropped, 1u);
  EXPECT_EQ(g_runs[0], 1) << "the top level went on at ra";
  EXPECT_EQ(psx_run_depth, 0);
  EXPECT_EQ(g_run_loop.unwind_flag, 0u);
}

TEST_F(RunTest, MissWithoutTranslationSurvivesWhenTold) {
  host_env_set("PSX_FAIL_FAST_UNKNOWN_DISPATCH", "0");
  psx_run_call(&ctx, 0xBFC07000u);
  EXPECT_EQ(ctx.pc, 0u);
  EXPECT_EQ(psx_run_static_hits, 0u);
  host_env_unset("PSX_FAIL_FAST_UNKNOWN_DISPATCH");
}

}  // namespace
