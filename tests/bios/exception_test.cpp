// The kernel's exception entry (0x27AC), chain walk, default exit (0x2970)
// and return from exception (0x29CC): what the save writes into the
// GuestTcb, which chain functions run with what, the guarded windows, the
// thread the return resumes, and lockstep at every row.
#include <gtest/gtest.h>

#include <unistd.h>

#include "codegen_abi/run_from_address.h"
#include "core/code_text_guard.h"
#include "core/dispatch.h"
#include "core/memory_map.h"
#include "platform/host_fs.h"
#include "tests/bios/kernel_fixture.h"
#include "tests/support/machine.h"
#include "tests/support/mips_words.h"

void func_000027AC(GuestCpuContext* ctx);
void func_00002810(GuestCpuContext* ctx);

namespace {

constexpr uint32_t kEpc = 0x104000;        // the interrupted instruction
constexpr uint32_t kBufferRa = 0x105000;   // where the default exit goes
constexpr uint32_t kRecords = 0x102000;    // chain records, 16 bytes each

// Registers r1..r31 of the interrupted thread, each distinct.
GuestCpuContext thread_context() {
  GuestCpuContext ctx = bios_kernel_setup();
  for (int r = 1; r < 32; r++) ctx.gpr[r] = 0x01010000u * uint32_t(r) + 0x40u * uint32_t(r);
  ctx.gpr[29] = kTestSp;
  ctx.hi = 0x4848;
  ctx.lo = 0x4C4C;
  ctx.cop0[kCop0Epc] = kEpc;
  ctx.cop0[kCop0Cause] = 0x400;  // an interrupt
  ctx.cop0[kCop0Sr] = 0x40000404u;
  kput32(kEpc, 0x00000000u);
  // The default exit's buffer: ra, sp, fp, s0-s7, gp.
  kput_words(kJumpBuffer, {kBufferRa, kTestSp, 0xF0F0, 0x1600, 0x1700, 0x1800, 0x1900, 0x2000, 0x2100, 0x2200,
                           0x2300, 0x6060});
  return ctx;
}

void link(int chain, std::vector<uint32_t> records) {
  kput32(kChainTable + 8u * uint32_t(chain), records.empty() ? 0 : records[0]);
  for (size_t k = 0; k < records.size(); k++) kput32(records[k], k + 1 < records.size() ? records[k + 1] : 0);
}

uint32_t record(int n, uint32_t service, uint32_t check) {
  const uint32_t at = kRecords + 16u * uint32_t(n);
  kput_words(at, {0, service, check, 0});
  return at;
}

TEST(KernelException, SavesTheThreadAndLeavesThroughTheJumpBuffer) {
  GuestCpuContext ctx = thread_context();
  const GuestCpuContext before = ctx;
  kput32(kTcb0 + 8, 0xAAAA0008u);    // the words of r0 and k0 are neither written
  kput32(kTcb0 + 0x70, 0xAAAA0070u);
  ASSERT_TRUE(bios_run(&ctx, 0x27AC, kBufferRa));
  for (int r = 1; r < 32; r++) {
    if (r == 26) continue;
    EXPECT_EQ(kram32(kTcb0 + 8 + 4u * uint32_t(r)), before.gpr[r]) << "r" << r;
  }
  EXPECT_EQ(kram32(kTcb0 + 8), 0xAAAA0008u);
  EXPECT_EQ(kram32(kTcb0 + 0x70), 0xAAAA0070u);
  EXPECT_EQ(kram32(kTcb0 + 0x88), kEpc);
  EXPECT_EQ(kram32(kTcb0 + 0x8C), 0x4848u);
  EXPECT_EQ(kram32(kTcb0 + 0x90), 0x4C4Cu);
  EXPECT_EQ(kram32(kTcb0 + 0x94), 0x40000404u);
  EXPECT_EQ(kram32(kTcb0 + 0x98), 0x400u);
  // The exit: registers from the buffer, v0 = a1 = 1, k0 = TCB + 8.
  EXPECT_EQ(ctx.gpr[29], kTestSp);
  EXPECT_EQ(ctx.gpr[30], 0xF0F0u);
  EXPECT_EQ(ctx.gpr[16], 0x1600u);
  EXPECT_EQ(ctx.gpr[23], 0x2300u);
  EXPECT_EQ(ctx.gpr[28], 0x6060u);
  EXPECT_EQ(ctx.gpr[2], 1u);
  EXPECT_EQ(ctx.gpr[5], 1u);
  EXPECT_EQ(ctx.gpr[26], kTcb0 + 8);
}

TEST(KernelException, ResumesAfterAGteCommandOnlyForInterrupts) {
  struct {
    uint32_t cause, word, saved;
  } const kCases[] = {
      {0x400, 0x4A180001u, kEpc + 4},  // interrupt on a GTE command (RTPS)
      {0x400, 0x4B000000u, kEpc + 4},  // bit 24 is ignored by the test
      {0x400, 0x48000000u, kEpc},      // COP2 transfer, not a command
      {0x400, 0x00000000u, kEpc},
      {0x020, 0x4A180001u, kEpc},      // a system call is never adjusted here
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.cause << " " << c.word);
    GuestCpuContext ctx = thread_context();
    ctx.cop0[kCop0Cause] = c.cause;
    kput32(kEpc, c.word);
    ASSERT_TRUE(bios_run(&ctx, 0x27AC, kBufferRa));
    EXPECT_EQ(kram32(kTcb0 + 0x88), c.saved);
  }
}

TEST(KernelException, WalksTheChainsInOrder) {
  GuestCpuContext ctx = thread_context();
  const uint32_t r0 = record(0, stand_in(1, 0), stand_in(2, 7));          // check 7: service gets a0 = 7
  const uint32_t r1 = record(1, stand_in(3, 0), stand_in(4, 0));          // check 0: no service
  const uint32_t r2 = record(2, stand_in(5, 0), 0);                        // no check: passed over
  const uint32_t r3 = record(3, 0, stand_in(6, 9));                        // no service: check still runs
  const uint32_t r4 = record(4, stand_in(7, 0), stand_in(8, 0x30));
  link(0, {});
  link(1, {r3});
  link(2, {r0, r1, r2});
  link(3, {r4});
  ASSERT_TRUE(bios_run(&ctx, 0x27AC, kBufferRa));
  std::vector<uint32_t> ids;
  for (const LoggedCall& c : call_log()) ids.push_back(c.id);
  EXPECT_EQ(ids, (std::vector<uint32_t>{6, 2, 1, 4, 8, 7}));
  EXPECT_EQ(call_log()[2].a0, 7u) << "the service gets the check's result";
  EXPECT_EQ(call_log()[5].a0, 0x30u);
  EXPECT_EQ(ctx.gpr[31], kBufferRa);
}

TEST(KernelException, FollowsARecordThatItsFunctionRelinks) {
  // The check function of the first record cuts the chain after it, so the
  // walk reads the new next word (0) after the calls and skips the second.
  using namespace mips;
  GuestCpuContext ctx = thread_context();
  const uint32_t r1 = record(1, 0, stand_in(2, 0));
  const uint32_t cutter = kStandIns + 0x400;
  put(cutter, {lui(8, hi(kRecords)), sw(0, lo(kRecords), 8), jr(31), addiu(2, 0, 0)});
  const uint32_t r0 = record(0, 0, cutter);
  link(1, {r0, r1});
  ASSERT_TRUE(bios_run(&ctx, 0x27AC, kBufferRa));
  EXPECT_TRUE(call_log().empty());
}

TEST(KernelException, ReturnResumesTheThreadTheCellNames) {
  // Thread 1's block, with the cell rewritten to it as system call 3 does.
  GuestCpuContext ctx = bios_kernel_setup();
  const uint32_t tcb1 = kTcb0 + kTcbSize;
  for (uint32_t r = 1; r < 32; r++) kput32(tcb1 + 8 + 4 * r, 0x5000u + r);
  kput32(tcb1 + 0x70, 0xDEAD);  // k0's word is not read
  kput32(tcb1 + 0x88, kBiosTestReturn);
  kput32(tcb1 + 0x8C, 0x1111);
  kput32(tcb1 + 0x90, 0x2222);
  kput32(tcb1 + 0x94, 0x4000043Cu);  // the pushed stack: rfe gives 0x4000040F
  kput32(tcb1 + 29 * 4 + 8, kTestSp);
  kput32(tcb1 + 31 * 4 + 8, 0x777);
  kput32(kThreadCell, tcb1);
  ctx.gpr[31] = 0x999;
  psx_run_until_return(&ctx, 0x29CC, kBiosTestReturn);
  EXPECT_EQ(ctx.pc, 0u);
  for (uint32_t r = 1; r < 32; r++) {
    if (r == 26 || r == 29) continue;
    EXPECT_EQ(ctx.gpr[r], r == 31 ? 0x777u : 0x5000u + r) << "r" << r;
  }
  EXPECT_EQ(ctx.gpr[26], kBiosTestReturn) << "k0 holds the resume address";
  EXPECT_EQ(ctx.hi, 0x1111u);
  EXPECT_EQ(ctx.lo, 0x2222u);
  EXPECT_EQ(ctx.cop0[kCop0Sr], 0x4000040Fu) << "bits 4 and 5 end cleared";
}

TEST(KernelException, PatchedWindowsLeaveAtTheirFirstInstruction) {
  struct {
    uint32_t patched, entry, leaves;
    void (*body)(GuestCpuContext*);
  } const kCases[] = {
      {0x27B4, 0x27AC, 0x27B4, func_000027AC},  // changed first word: leaves before it
      {0x27E0, 0x27AC, 0x27B4, func_000027AC},  // any word of the window counts
      {0x2820, 0x2818, 0x281C, func_00002810},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.patched);
    GuestCpuContext ctx = thread_context();
    ctx.gpr[26] = kTcb0 + 8;
    ctx.gpr[3] = kEpc;
    kput32(c.patched, 0x24010001u);  // what a game writes there
    ctx.pc = c.entry == 0x27AC ? 0 : c.entry + 0xBFC1DFD4u;
    c.body(&ctx);
    EXPECT_EQ(ctx.pc, c.leaves);
  }
  // An address inside a window has no row.
  for (uint32_t a = 0x27B4; a <= 0x27E0; a += 4) EXPECT_TRUE(bios_kernel_keys(a, a + 4).empty());
  for (uint32_t a = 0x281C; a <= 0x2828; a += 4) EXPECT_TRUE(bios_kernel_keys(a, a + 4).empty());
}

TEST(KernelException, AgreesWithTheInterpreterAtEveryRow) {
  GuestCpuContext ctx = thread_context();
  const uint32_t r0 = record(0, stand_in(1, 0), stand_in(2, 1));
  link(2, {r0});
  ctx.gpr[26] = kTcb0 + 8;  // k0 and k1 as the save and the return keep them
  ctx.gpr[27] = kTcb0 + 8;
  ctx.gpr[3] = kEpc;
  ctx.gpr[19] = kChainTable;  // s3, s4, s6: the walk's state
  ctx.gpr[20] = kChainTable + 0x20;
  ctx.gpr[22] = r0;
  ctx.gpr[17] = stand_in(2, 1);
  ctx.gpr[16] = stand_in(1, 0);
  kput32(kTcb0 + 0x88, kEpc);
  kput32(kTcb0 + 0x7C, kTestSp);
  kput32(kJumpBuffer, kBufferRa);
  EXPECT_EQ(bios_lockstep_range(ctx, 0x279C, 0x2A80), "");
}

}  // namespace

namespace {

// The card set-up's patch of the second window runs interpreted; at its end
// (0x282C) the interpreter hands back to the translated save, from the
// KUSEG, KSEG0 and KSEG1 forms alike.
TEST(KernelException, InterpretedPatchHandsBackAtTheWindowsEnd) {
  for (uint32_t segment : {0x00000000u, 0x80000000u, 0xA0000000u}) {
    SCOPED_TRACE(testing::Message() << std::hex << segment);
    GuestCpuContext ctx = thread_context();
    GuestCpuContext first = ctx;
    first.gpr[31] = kBiosTestReturn;
    ASSERT_TRUE(bios_run(&first, 0x279C));  // the kernel has run translated before
    ctx.gpr[26] = kTcb0 + 8;
    ctx.mem.write32(0x281C, 0x24190055u);  // addiu t9, zero, 0x55, then three no-ops
    ASSERT_NE(psx_mem_force_interp_at(0x281C), 0) << "a written kernel page runs interpreted";
    const uint64_t handoffs = g_dispatch.native_handoffs;
    ASSERT_TRUE(bios_run(&ctx, segment | 0x281C, kBufferRa));
    EXPECT_EQ(g_dispatch.native_handoffs, handoffs + 1);
    EXPECT_EQ(kram32(kTcb0 + 8 + 25 * 4), 0x55u) << "the save went on after the patch";
    EXPECT_EQ(kram32(kTcb0 + 8 + 16 * 4), 0x01010000u * 16 + 0x40u * 16);
  }
}

}  // namespace

namespace {

// The entry's and the return's signed adds of 8 to a GuestTcb address near
// the top of the 32-bit range overflow: the run ends with the report of
// the ADDI's own address, the destination unchanged.
std::string crash_report(uint32_t entry, uint32_t cell_value) {
  const std::string dir = test_temp_dir();
  EXPECT_EXIT(
      {
        if (chdir(dir.c_str()) != 0) std::exit(3);
        GuestCpuContext ctx = thread_context();
        kput32(kThreadCell, cell_value);
        bios_run(&ctx, entry, kBufferRa);
      },
      ::testing::ExitedWithCode(1), "");
  std::vector<uint8_t> bytes;
  std::string error;
  if (!host_file_read_all((dir + "/psx_crash.txt").c_str(), &bytes, 1 << 16, &error)) return error;
  return std::string(bytes.begin(), bytes.end());
}

TEST(KernelException, AddiOverflowReportsItsOwnAddress) {
  EXPECT_EQ(crash_report(0x27AC, 0x7FFFFFFCu), "OVERFLOW @ PC=0x000027D0\n");
  EXPECT_EQ(crash_report(0x29CC, 0x7FFFFFFCu), "OVERFLOW @ PC=0x000029E4\n");
}

}  // namespace
