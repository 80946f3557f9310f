// BIOS event HLE and the boot skip.  Case groups: configuration (needs the
// image's addresses); the served B0 event functions with their results,
// statuses and cycle costs; what falls through; the call-log dedupe; the
// one-time shell skip.
#include "core/bios_hle.h"

#include <gtest/gtest.h>

#include "core/dispatch.h"
#include "core/guest_context.h"
#include "core/memory_bus.h"
#include "core/scheduler.h"
#include "overlay/bios_backend.h"
#include "tests/support/machine.h"

namespace {

constexpr uint32_t kTable = 0x80002000u;
constexpr uint32_t kShell = 0x00030000u;
constexpr uint32_t kEventRet = 0x80001F00u;

uint32_t g_called_handler, g_called_ret, g_ra_seen;
void test_dispatch(GuestCpuContext*, uint32_t) {}
void test_call(GuestCpuContext* ctx, uint32_t function, uint32_t ret) {
  g_called_handler = function;
  g_called_ret = ret;
  g_ra_seen = ctx->gpr[31];
}
const BiosImageInfo kInfo{0x500, 0x4BA0, 0x1E4D4, kShell, kEventRet, 0x80000, 0, 0, "", "TEST", 0};
const BiosBackend kBackend{&kInfo, test_dispatch, test_call, nullptr, 0, nullptr, 0};

struct HleTest : ::testing::Test {
  GuestCpuContext ctx{};
  void SetUp() override {
    test_reset_machine();
    g_called_handler = g_called_ret = g_ra_seen = 0;
    psx_cpu_context_boot_fill(&ctx, kPsxMemCallbacks);
    ASSERT_EQ(psx_bios_backend_activate(&kBackend), 1);
    psx_hle_configure(1, 1);
    psx_mem_write32(0xA0000120u, kTable);
    psx_mem_write32(0xA0000124u, 4 * 28);  // four entries
    ctx.gpr[31] = 0x80012345u;
  }
  uint32_t status(uint32_t i) { return psx_mem_read32(kTable + 28 * i + 4); }
  // One B0 call: its served flag, v0 and cycles charged.
  int b0(uint32_t function, uint32_t a0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0,
         uint64_t* cycles = nullptr) {
    ctx.gpr[9] = function;
    ctx.gpr[4] = a0;
    ctx.gpr[5] = a1;
    ctx.gpr[6] = a2;
    ctx.gpr[7] = a3;
    uint64_t before = psx_sched_now();
    int served = psx_hle_bios_call_hook(&ctx, 0xB0);
    if (cycles != nullptr) *cycles = psx_sched_now() - before;
    return served;
  }
};

TEST_F(HleTest, Configuration) {
  EXPECT_STREQ(psx_hle_mode_name(), "HLE (LLE fallback)");
  EXPECT_EQ(psx_bios_call_hle_hook, psx_hle_bios_call_hook);
  psx_hle_configure(0, 0);
  EXPECT_EQ(psx_bios_call_hle_hook, nullptr);
  EXPECT_STREQ(psx_hle_mode_name(), "LLE (recompiled BIOS)");
  const BiosImageInfo bare{0x500, 0x4BA0, 0x1E4D4, 0, 0, 0x80000, 0, 0, "", "TEST", 0};
  const BiosBackend backend{&bare, test_dispatch, test_call, nullptr, 0, nullptr, 0};
  ASSERT_EQ(psx_bios_backend_activate(&backend), 1);
  psx_hle_configure(1, 1);
  EXPECT_EQ(psx_hle_kernel_calls_enabled(), 0) << "no event return address in the image";
  EXPECT_EQ(psx_hle_boot_skip_enabled(), 0) << "no shell entry";
}

TEST_F(HleTest, OpenEnableDeliverTestClose) {
  uint64_t cycles = 0;
  psx_mem_write32(kTable + 4, 0x2000);  // entries 0 and 1 in use
  psx_mem_write32(kTable + 28 + 4, 0x1000);
  ASSERT_EQ(b0(0x08, 0xF0000009, 0x20, 0x2000, 0, &cycles), 1);
  EXPECT_EQ(ctx.gpr[2], 0xF1000002u) << "the first free entry is 2";
  EXPECT_EQ(cycles, 58u);
  EXPECT_EQ(status(2), 0x1000u);
  ASSERT_EQ(b0(0x0C, 0xF1000002, 0, 0, 0, &cycles), 1);
  EXPECT_EQ(status(2), 0x2000u);
  EXPECT_EQ(cycles, 40u);
  ASSERT_EQ(b0(0x07, 0xF0000009, 0x20, 0, 0, &cycles), 1);
  EXPECT_EQ(status(2), 0x4000u) << "mode 0x2000 marks it ready";
  EXPECT_EQ(cycles, 12u * 4 + 36);
  ASSERT_EQ(b0(0x0B, 0xF1000002), 1);
  EXPECT_EQ(ctx.gpr[2], 1u);
  EXPECT_EQ(status(2), 0x2000u);
  ASSERT_EQ(b0(0x0B, 0xF1000002), 1);
  EXPECT_EQ(ctx.gpr[2], 0u) << "ready only once";
  ASSERT_EQ(b0(0x0D, 0xF1000002), 1);
  EXPECT_EQ(status(2), 0x1000u);
  ASSERT_EQ(b0(0x0C, 0xF1000003), 1) << "enabling an unused entry";
  EXPECT_EQ(ctx.gpr[2], 1u);
  EXPECT_EQ(status(3), 0u);
  ASSERT_EQ(b0(0x09, 0xF1000002, 0, 0, 0, &cycles), 1);
  EXPECT_EQ(status(2), 0u);
  EXPECT_EQ(cycles, 36u);
}

TEST_F(HleTest, FullTableAndHandlerDelivery) {
  uint64_t cycles = 0;
  for (uint32_t i = 0; i < 4; i++) psx_mem_write32(kTable + 28 * i + 4, 0x1000);
  ASSERT_EQ(b0(0x08, 1, 2, 0x1000, 0x80040000u, &cycles), 1);
  EXPECT_EQ(ctx.gpr[2], 0xFFFFFFFFu);
  EXPECT_EQ(cycles, 6u * 4 + 40);
  // Entry 1 enabled in call mode with a handler.
  psx_mem_write32(kTable + 28, 7);
  psx_mem_write32(kTable + 28 + 4, 0x2000);
  psx_mem_write32(kTable + 28 + 8, 8);
  psx_mem_write32(kTable + 28 + 12, 0x1000);
  psx_mem_write32(kTable + 28 + 16, 0x80040000u);
  ASSERT_EQ(b0(0x07, 7, 8), 1);
  EXPECT_EQ(g_called_handler, 0x80040000u);
  EXPECT_EQ(g_called_ret, kEventRet);
  EXPECT_EQ(g_ra_seen, kEventRet);
  EXPECT_EQ(ctx.gpr[31], 0x80012345u) << "ra restored";
}

TEST_F(HleTest, WhatFallsThrough) {
  EXPECT_EQ(b0(0x0A, 0xF1000000), 0) << "wait for an event";
  EXPECT_EQ(b0(0x3F, 0), 0);
  ctx.gpr[9] = 0x10;
  EXPECT_EQ(psx_hle_bios_call_hook(&ctx, 0xA0), 0);
  psx_mem_write32(0xA0000124u, 27);  // implausible size
  EXPECT_EQ(b0(0x0C, 0xF1000000), 0);
  psx_mem_write32(0xA0000124u, 114716);
  EXPECT_EQ(b0(0x0C, 0xF1000000), 0);
}

TEST_F(HleTest, CallLogDedupesTheNewestEight) {
  for (int i = 0; i < 3; i++) ASSERT_EQ(b0(0x0B, 0xF1000001), 1);
  EXPECT_EQ(psx_hle_call_log_count(), 1u);
  EXPECT_EQ(psx_hle_call_log_get(0)->occurrences, 3u);
  EXPECT_EQ(psx_hle_call_log_get(0)->outcome, 1);
  for (uint32_t i = 0; i < 8; i++) ASSERT_EQ(b0(0x0B, 0xF1000000 + (i & 3), i), 1);
  ASSERT_EQ(b0(0x0B, 0xF1000001), 1);
  EXPECT_EQ(psx_hle_call_log_count(), 10u) << "the first record is no longer among the newest eight";
  EXPECT_EQ(psx_hle_call_log_get(10), nullptr);
}

TEST_F(HleTest, ShellSkippedOnceBeforeTheGameStarts) {
  ctx.gpr[2] = 5;
  EXPECT_EQ(psx_hle_bios_call_hook(&ctx, kShell), 1);
  EXPECT_EQ(ctx.gpr[2], 0u);
  EXPECT_EQ(psx_hle_call_log_get(0)->outcome, 2);
  EXPECT_EQ(psx_hle_bios_call_hook(&ctx, kShell), 0) << "the second dispatch runs the shell";
  psx_hle_configure(1, 1);
  psx_boot_set_game_started(1);
  EXPECT_EQ(psx_hle_boot_skip_active(), 0);
  EXPECT_EQ(psx_hle_bios_call_hook(&ctx, kShell), 0) << "never once the game has started";
}

}  // namespace
