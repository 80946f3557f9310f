// Handler-chain link and unlink (0x1EB8, 0x1EDC) and the system-call
// exception handler (0x1F6C) with its installer (0x207C): chain contents
// after each case, each system-call function on the saved thread, the other
// causes, and lockstep at every row.
#include <gtest/gtest.h>

#include <cstring>

#include "core/memory_map.h"
#include "tests/bios/kernel_fixture.h"

namespace {

constexpr uint32_t kR0 = 0x102000, kR1 = 0x102010, kR2 = 0x102020, kR3 = 0x102030;

void set_chain(uint32_t index, const std::vector<uint32_t>& records) {
  kput32(kChainTable + 8 * index, records.empty() ? 0 : records[0]);
  for (size_t k = 0; k < records.size(); k++) kput32(records[k], k + 1 < records.size() ? records[k + 1] : 0);
}

TEST(KernelChains, LinkAndUnlinkCases) {
  struct Case {
    const char* what;
    uint32_t routine, index, record;
    std::vector<uint32_t> chain;
    uint32_t v0;
    std::vector<std::pair<uint32_t, uint32_t>> words;  // expected words; every other word unchanged
  } const kCases[] = {
      {"unlink from an empty chain", 0x1EDC, 1, kR0, {}, 0, {}},
      {"unlink the first record", 0x1EDC, 1, kR0, {kR0, kR1}, kR0, {{kChainTable + 8, kR1}}},
      {"unlink a middle record", 0x1EDC, 1, kR1, {kR0, kR1, kR2}, kR1, {{kR0, kR2}}},
      {"unlink the last record", 0x1EDC, 1, kR2, {kR0, kR1, kR2}, kR2, {{kR1, 0}}},
      {"unlink a record not in the chain", 0x1EDC, 1, kR3, {kR0, kR1}, 0, {}},
      {"unlink 0 from a chain of two", 0x1EDC, 1, 0, {kR0, kR1}, 0, {{kR1, 0x00C0FFEEu}}},
      {"unlink 0 from a chain of one", 0x1EDC, 1, 0, {kR0}, 0, {}},
      {"link at the head", 0x1EB8, 2, kR2, {kR0}, 0, {{kChainTable + 16, kR2}, {kR2, kR0}}},
      {"link the first record again", 0x1EB8, 2, kR0, {kR0, kR1}, 0, {{kR0, kR0}}},
      {"link into chain 4", 0x1EB8, 4, kR1, {}, 0, {{kChainTable + 32, kR1}, {kR1, 0}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    GuestCpuContext ctx = bios_kernel_setup();
    kput32(0, 0x00C0FFEEu);  // the word at guest address 0
    for (uint32_t r : {kR0, kR1, kR2, kR3}) kput32(r, 0x5A5A5A5Au);
    set_chain(c.index, c.chain);
    std::vector<uint8_t> before(g_ram, g_ram + 0x200000);
    ctx.gpr[4] = c.index;
    ctx.gpr[5] = c.record;
    ASSERT_TRUE(bios_run(&ctx, c.routine));
    EXPECT_EQ(ctx.gpr[2], c.v0);
    for (const auto& [a, v] : c.words) {
      EXPECT_EQ(kram32(a), v) << std::hex << a;
      for (int k = 0; k < 4; k++) before[a + k] = uint8_t(v >> (8 * k));
    }
    EXPECT_EQ(std::memcmp(before.data(), g_ram, before.size()), 0) << "a word changed that should not";
  }
}

TEST(KernelChains, LinkReturnsThePreviousFirstRecordInV1) {
  GuestCpuContext ctx = bios_kernel_setup();
  set_chain(0, {kR0});
  ctx.gpr[4] = 0;
  ctx.gpr[5] = kR1;
  ASSERT_TRUE(bios_run(&ctx, 0x1EB8));
  EXPECT_EQ(ctx.gpr[3], kR0);
}

TEST(KernelChains, AgreeWithTheInterpreterAtEveryRow) {
  GuestCpuContext ctx = bios_kernel_setup();
  set_chain(1, {kR0, kR1, kR2});
  ctx.gpr[4] = 1;
  ctx.gpr[5] = kR2;
  ctx.gpr[3] = kR0;  // v1, a3, t0: first, current and previous as the walk leaves them
  ctx.gpr[7] = kR1;
  ctx.gpr[8] = kR0;
  ctx.gpr[9] = kR2;
  EXPECT_EQ(bios_lockstep_range(ctx, 0x1EB8, 0x1F6C), "");
}

// ---- the system-call handler, reached through the exception entry ----

constexpr uint32_t kSyscallPc = kBiosTestReturn - 4;

// A thread that made a system call with a0 = function and a1 = argument,
// the handler installed on chain 0.
GuestCpuContext syscall_thread(uint32_t function, uint32_t argument, uint32_t sr) {
  GuestCpuContext ctx = bios_kernel_setup();
  ctx.gpr[4] = 0;
  EXPECT_TRUE(bios_run(&ctx, 0x207C));  // the installer
  EXPECT_EQ(kram32(kChainTable), 0x463Cu);
  for (int r = 1; r < 32; r++) ctx.gpr[r] = 0x100u * uint32_t(r);
  ctx.gpr[29] = kTestSp;
  ctx.gpr[4] = function;
  ctx.gpr[5] = argument;
  ctx.cop0[kCop0Epc] = kSyscallPc;
  ctx.cop0[kCop0Cause] = 0x20;
  ctx.cop0[kCop0Sr] = sr;
  return ctx;
}

TEST(KernelSyscall, ServesEachFunctionOnTheSavedThread) {
  struct Case {
    uint32_t function, sr, v0, sr_after;
    bool event;
  } const kCases[] = {
      {0, 0x40000404u, 0x200, 0x40000401u, false},
      {1, 0x40000404u, 1, 0x40000000u, false},   // both enables set: 1, then 0x405 cleared
      {1, 0x40000004u, 0, 0x40000000u, false},   // one of the two: 0
      {1, 0x40000400u, 0, 0x40000000u, false},
      {2, 0x40000000u, 0x200, 0x40000401u, false},  // 0x404 set, then popped
      {4, 0x40000000u, 0x200, 0x40000000u, true},
      {0x80000002u, 0x40000000u, 0x200, 0x40000000u, true},  // compared unsigned
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "function " << std::hex << c.function << " SR " << c.sr);
    GuestCpuContext ctx = syscall_thread(c.function, 0, c.sr);
    kput_words(kEventTable, {0xF0000010u, 0x2000, 0x4000, 0x2000, 0, 0, 0});
    kput32(0x124, 28);
    ASSERT_TRUE(bios_run(&ctx, 0x27AC));
    EXPECT_EQ(ctx.gpr[2], c.v0);
    EXPECT_EQ(ctx.cop0[kCop0Sr], c.sr_after);
    EXPECT_EQ(ctx.gpr[29], kTestSp);
    EXPECT_EQ(ctx.gpr[26], kBiosTestReturn) << "resumed after the SYSCALL";
    EXPECT_EQ(kram32(kEventTable + 4), c.event ? 0x4000u : 0x2000u);
  }
}

TEST(KernelSyscall, Function3ResumesTheThreadInA1Unchecked) {
  const uint32_t tcb1 = kTcb0 + kTcbSize;
  GuestCpuContext ctx = syscall_thread(3, tcb1, 0x40000404u);
  for (uint32_t r = 1; r < 32; r++) kput32(tcb1 + 8 + 4 * r, 0x7000u + r);
  kput32(tcb1 + 8 + 29 * 4, kTestSp);
  kput32(tcb1 + 0x88, kBiosTestReturn);
  kput32(tcb1 + 0x94, 0x40000004u);
  ASSERT_TRUE(bios_run(&ctx, 0x27AC));
  EXPECT_EQ(kram32(kThreadCell), tcb1);
  EXPECT_EQ(kram32(kTcb0 + 0x10), 1u) << "the old thread's v0";
  EXPECT_EQ(kram32(kTcb0 + 0x88), kBiosTestReturn) << "its EPC advanced";
  EXPECT_EQ(ctx.gpr[2], 0x7002u) << "the new thread's own registers";
  EXPECT_EQ(ctx.gpr[16], 0x7010u);
  EXPECT_EQ(ctx.cop0[kCop0Sr], 0x40000001u) << "its own SR popped";
}

TEST(KernelSyscall, OtherCausesDeliverAnEventAndRunA0Function40) {
  GuestCpuContext ctx = syscall_thread(0, 0, 0x40000000u);
  ctx.cop0[kCop0Cause] = 0x10;  // address error on load
  kput32(0x200 + 0x40 * 4, stand_in(1, 0));
  kput_words(kEventTable, {0xF0000010u, 0x2000, 0x1000, 0x2000, 0, 0, 0});
  kput32(0x124, 28);
  kput_words(kJumpBuffer, {0x105000, kTestSp, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  ASSERT_TRUE(bios_run(&ctx, 0x27AC, 0x105000));
  EXPECT_EQ(kram32(kEventTable + 4), 0x4000u) << "0xF0000010 / 0x1000";
  ASSERT_EQ(call_log().size(), 1u);
  EXPECT_EQ(kram32(kTcb0 + 0x88), kSyscallPc) << "EPC not advanced";
}

TEST(KernelSyscall, InterruptsPassWithoutTouchingMemoryOrSp) {
  GuestCpuContext ctx = bios_kernel_setup();
  kput32(kTcb0 + 0x98, 0x400);
  std::vector<uint8_t> before(g_ram, g_ram + 0x200000);
  ASSERT_TRUE(bios_run(&ctx, 0x1F6C));
  EXPECT_EQ(ctx.gpr[2], 0u);
  EXPECT_EQ(ctx.gpr[29], kTestSp);
  EXPECT_EQ(std::memcmp(before.data(), g_ram, before.size()), 0);
}

TEST(KernelSyscall, AgreesWithTheInterpreterAtEveryRow) {
  GuestCpuContext ctx = bios_kernel_setup();
  kput32(kTcb0 + 0x98, 0x20);
  kput32(kTcb0 + 0x18, 1);
  kput32(kTcb0 + 0x88, kSyscallPc);
  ctx.gpr[6] = kThreadCell;  // a2, a3: the cell and the GuestTcb as the handler keeps them
  ctx.gpr[7] = kTcb0;
  ctx.gpr[3] = 1;
  ctx.gpr[2] = 0x40000404u;
  EXPECT_EQ(bios_lockstep_range(ctx, 0x1F6C, 0x2088), "");
}

}  // namespace
