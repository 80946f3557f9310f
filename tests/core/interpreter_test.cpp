// The MIPS interpreter.  Case groups:
//   - the opcode walk (tests/guest/interp_ops.s) through the dispatcher: every
//     row and its edge cases against an expected table;
//   - freestanding C programs through the dispatcher against the same C
//     compiled for the host;
//   - single steps: BIOS/low-RAM load delay vs game RAM, LWR merging with a
//     pending load, load into r0, refusals, address errors, cycle charging,
//     bitmaps, SYSCALL, the software-interrupt poll after MTC0.
#include "core/irq_delivery.h"
#include "core/interpreter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/dispatch.h"
#include "core/dispatch_bitmaps.h"
#include "core/guest_context.h"
#include "core/icache.h"
#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "core/scheduler.h"
#include "tests/support/guest_program.h"
#include "tests/support/machine.h"

#include "tests/guest/interp_work.h"

namespace {

uint64_t polls_run() {
  uint64_t n = 0;
  psx_irq_counters(&n, nullptr, nullptr, nullptr, nullptr, nullptr);
  return n;
}

constexpr uint32_t kStop = 0x801F0000u;  // a return address nothing executes

struct InterpTest : ::testing::Test {
  GuestCpuContext ctx{};
  void SetUp() override {
    test_reset_machine();
    psx_cpu_context_boot_fill(&ctx, kPsxMemCallbacks);
    ctx.cop0[kCop0Sr] = 0;
    ctx.pc = 0;
  }
  uint32_t word(uint32_t address) {
    uint32_t v = 0;
    EXPECT_EQ(psx_mem_peek32(address, &v), 1);
    return v;
  }
  void put(uint32_t address, std::initializer_list<uint32_t> words) {
    for (uint32_t w : words) {
      std::memcpy(psx_mem_ram_base() + (address & g_mem.ram_mask), &w, 4);
      address += 4;
    }
  }
  // One step at pc with the word found there; the return value and next.
  int step(uint32_t pc, uint32_t* next_out = nullptr) {
    uint32_t next = 0;
    int r = mips_interpret(&ctx, pc, psx_interp_word_at(pc), &next);
    if (next_out != nullptr) *next_out = next;
    return r;
  }
  // Runs guest code from entry until it returns to kStop (or to pc 0).
  void run(uint32_t entry) {
    ctx.gpr[31] = kStop;
    uint32_t pc = entry;
    for (int calls = 0; calls < 100 && pc != 0 && pc != kStop; calls++) {
      ASSERT_TRUE(guest_dispatch_call(&ctx, pc, kStop)) << std::hex << pc;
      pc = ctx.pc;
    }
    EXPECT_TRUE(pc == 0 || pc == kStop) << std::hex << pc;
  }
};

// ---- The opcode walk ----

struct OpsCase {
  uint32_t index;
  uint32_t expected;
  const char* what;
};

constexpr OpsCase kOpsCases[] = {
    {0, 0x80000000, "ADD wraps without a trap"},
    {1, 0x80000000, "ADDU"},
    {2, 0x80000000, "ADDI wraps without a trap"},
    {3, 0xFFFFFFFB, "ADDIU sign-extends"},
    {4, 0x80000002, "SUB wraps without a trap"},
    {5, 0xFFFFFFFF, "SUBU"},
    {6, 0x00F000F0, "AND"},
    {7, 0xFFF0FFF0, "OR"},
    {8, 0xFF00FF00, "XOR"},
    {9, 0x000F000F, "NOR"},
    {10, 1, "SLT signed"},
    {11, 0, "SLTU unsigned"},
    {12, 1, "SLTI sign-extended immediate"},
    {13, 1, "SLTIU compares with 0xFFFFFFFF"},
    {14, 0xF0F0, "ANDI zero-extends"},
    {15, 0x8001, "ORI zero-extends"},
    {16, 0xF0F00F0F, "XORI"},
    {17, 0x80010000, "LUI"},
    {18, 0x0F0F0F00, "SLL"},
    {19, 0x0F0F0F0F, "SRL"},
    {20, 0xFF0F0F0F, "SRA"},
    {21, 0x0F0F0F00, "SLLV uses rs & 31"},
    {22, 0x0F0F0F0F, "SRLV"},
    {23, 0xFF0F0F0F, "SRAV"},
    {24, 0xFFFFFFFF, "MULT hi"},
    {25, 0x3FFFFFFD, "MULT lo"},
    {26, 0x40000000, "MULTU hi"},
    {27, 0x3FFFFFFD, "MULTU lo"},
    {28, 0xFFFFFFFD, "DIV truncates"},
    {29, 0xFFFFFFFF, "DIV remainder keeps the dividend's sign"},
    {30, 1, "DIV negative by zero: LO 1"},
    {31, 0xFFFFFFF9, "DIV by zero: HI = dividend"},
    {32, 0xFFFFFFFF, "DIV positive by zero: LO -1"},
    {33, 5, "DIV by zero: HI"},
    {34, 0x80000000, "DIV 0x80000000 / -1: LO"},
    {35, 0, "DIV 0x80000000 / -1: HI"},
    {36, 0xFFFFFFFF, "DIVU by zero: LO"},
    {37, 0x80000000, "DIVU by zero: HI"},
    {38, 0x12492492, "DIVU quotient"},
    {39, 2, "DIVU remainder"},
    {40, 7, "MTHI"},
    {41, 0x80000000, "MTLO"},
    {42, 0xFFFFFFBB, "LB sign-extends"},
    {43, 0xAA, "LBU"},
    {44, 0xFFFF8899, "LH sign-extends"},
    {45, 0xAABB, "LHU"},
    {46, 0x44332211, "LW"},
    {47, 0x118899AA, "LWR then LWL: unaligned word"},
    {48, 0x2211BEEF, "LWL keeps the low bytes"},
    {49, 0xDEAD4433, "LWR keeps the high bytes"},
    {50, 0, "load into r0"},
    {51, 0xCDEFAB44, "SB and SH merge into the word"},
    {52, 0xB2C3D400, "SWR"},
    {53, 0x000000A1, "SWL"},
    {54, 0x297, "branch conditions, delay slots, fall-through paths"},
    {55, 0, "BLTZAL links when not taken"},
    {56, 0, "BGEZAL links"},
    {57, 0x1235, "JAL: delay slot before the callee, JR's delay slot"},
    {58, 0x1245, "JALR"},
    {59, 0x77, "JALR with another link register"},
    {60, 0x55, "J runs its delay slot"},
    {61, 0x99, "SPECIAL 0x05 does nothing"},
    {62, 0x1234, "MTC0/MFC0"},
    {63, 0x300, "MTC0 CAUSE writes only bits 8-9"},
    {64, 0x3F, "RFE pops the mode stack"},
    {65, 0x00050006, "MTC2/MFC2"},
    {66, 0x00050006, "CTC2/CFC2"},
    {67, 0x44332211, "LWC2/SWC2"},
};

TEST_F(InterpTest, OpcodeWalkGivesEveryRowsResult) {
  GuestProgram p = load_guest_program("interp_ops");
  install_guest_program(p);
  run(p.base);
  EXPECT_EQ(g_interp.abort, 0) << (g_interp.abort_message ? g_interp.abort_message : "");
  uint32_t results = p.symbol("results");
  for (const OpsCase& c : kOpsCases)
    EXPECT_EQ(word(results + 4 * c.index), c.expected) << c.what << " (results[" << c.index << "])";
  EXPECT_GT(g_dispatch.insns_run, 200u);
  EXPECT_EQ(g_dispatch.aborts, 0u);
}

// ---- Freestanding C ----

TEST_F(InterpTest, CProgramsMatchTheHostBuild) {
  // The same workload on the host.
  u8 src[300], dst[300] = {};
  u32 sortbuf[200];
  u32 state = 12345;
  for (u32 i = 0; i < sizeof src; i++) src[i] = u8(work_lcg(&state));
  work_copy(dst + 1, src, 299);
  for (u32 i = 0; i < 200; i++) sortbuf[i] = work_lcg(&state);
  work_sort(sortbuf, 0, 199);
  const u32 expected[6] = {work_fib(15), work_crc32(dst, 300), work_checksum(sortbuf, 200), 1,
                           work_muldiv(0xC0FFEEu), work_calls(3)};
  const char* names[6] = {"recursion", "copy + CRC", "sort", "sorted", "multiply/divide", "calls"};

  GuestProgram p = load_guest_program("interp_c");
  install_guest_program(p);
  // crt0 ends on BREAK, which is fatal: the word becomes a jump to the stop
  // address instead.
  uint32_t brk = p.symbol("_start") + 24;
  ASSERT_EQ(word(brk), 0x0000000Du);
  put(brk, {0x08000000u | ((kStop >> 2) & 0x03FFFFFFu)});
  run(p.base);
  EXPECT_EQ(g_interp.abort, 0);
  uint32_t results = p.symbol("results");
  for (int i = 0; i < 6; i++) EXPECT_EQ(word(results + 4 * i), expected[i]) << names[i];
  EXPECT_EQ(word(p.symbol("guest_result")), expected[0] + expected[1]);
}

// ---- Single steps ----

constexpr uint32_t kLwT0 = 0x8D280000;     // lw   t0, 0(t1)
constexpr uint32_t kAdduT2 = 0x01005021;   // addu t2, t0, zero
constexpr uint32_t kLwrT0 = 0x99280005;    // lwr  t0, 5(t1)
constexpr uint32_t kLwZero = 0x8D200000;   // lw   zero, 0(t1)
constexpr uint32_t kNop = 0;

struct DelayCase {
  uint32_t pc;
  bool delayed;
  const char* where;
};

TEST_F(InterpTest, LoadDelayOnlyInBiosAndLowRam) {
  const DelayCase cases[] = {
      {0xBFC00100, true, "BIOS ROM"},
      {0x80001000, true, "first 64 KiB"},
      {0x80100000, false, "game RAM"},
  };
  for (const DelayCase& c : cases) {
    SetUp();
    put(0x80120000, {0xCAFEF00D, 0x44332211});
    ctx.gpr[9] = 0x80120000;
    ctx.gpr[8] = 0x1111;
    uint32_t next;
    mips_interpret(&ctx, c.pc, kLwT0, &next);
    mips_interpret(&ctx, c.pc + 4, kAdduT2, &next);
    EXPECT_EQ(ctx.gpr[10], c.delayed ? 0x1111u : 0xCAFEF00Du) << c.where;
    mips_interpret(&ctx, c.pc + 8, kNop, &next);
    EXPECT_EQ(ctx.gpr[8], 0xCAFEF00Du) << c.where;
    EXPECT_FALSE(psx_interp_load_pending()) << c.where;
  }
}

TEST_F(InterpTest, BiosLwrMergesWithThePendingLoad) {
  put(0x80120000, {0xCAFEF00D, 0x44332211});
  ctx.gpr[9] = 0x80120000;
  ctx.gpr[8] = 0x99999999;
  uint32_t next;
  mips_interpret(&ctx, 0xBFC00100, kLwT0, &next);
  mips_interpret(&ctx, 0xBFC00104, kLwrT0, &next);
  // lwr at +5 keeps the high byte of the loaded word, not of the old value;
  // the merged value is itself delayed by one instruction.
  mips_interpret(&ctx, 0xBFC00108, kNop, &next);
  EXPECT_EQ(ctx.gpr[8], 0xCAFEF00Du);
  mips_interpret(&ctx, 0xBFC0010C, kNop, &next);
  EXPECT_EQ(ctx.gpr[8], 0xCA443322u);
}

TEST_F(InterpTest, LoadIntoR0NeverDefers) {
  put(0x80120000, {0xCAFEF00D});
  ctx.gpr[9] = 0x80120000;
  uint32_t next;
  mips_interpret(&ctx, 0xBFC00100, kLwZero, &next);
  EXPECT_EQ(ctx.gpr[0], 0u);
  EXPECT_FALSE(psx_interp_load_pending());
}

struct RefusalCase {
  uint32_t word;
  const char* message;
};

TEST_F(InterpTest, UnsupportedEncodingsRefuseWithoutChangingRegisters) {
  const RefusalCase cases[] = {
      {0x4C000000, "primary opcode"},  // COP3
      {0x04020001, "REGIMM rt"},       // rt 2
      {0x41000000, "COP0 op"},         // rs 8
      {0x49000000, "COP2 op"},         // rs 8
  };
  for (const RefusalCase& c : cases) {
    SetUp();
    ctx.gpr[2] = 0x1234;
    GuestCpuContext before = ctx;
    uint32_t next;
    EXPECT_EQ(mips_interpret(&ctx, 0x80190000, c.word, &next), 1) << c.message;
    EXPECT_EQ(g_interp.abort, 1);
    EXPECT_STREQ(g_interp.abort_message, c.message);
    EXPECT_EQ(g_interp.abort_word, c.word);
    EXPECT_EQ(std::memcmp(before.gpr, ctx.gpr, sizeof ctx.gpr), 0) << c.message;
    EXPECT_EQ(g_dispatch.aborts, 1u);
  }
}

TEST_F(InterpTest, BranchInDelaySlotRefusesButSetsItsPc) {
  put(0x80190000, {0x10000003, 0x10000001, kNop});  // beq zero,zero,+3 ; beq (in the slot)
  EXPECT_EQ(step(0x80190000), 1);
  EXPECT_EQ(g_interp.abort, 1);
  EXPECT_STREQ(g_interp.abort_message, "control-transfer in delay slot");
  EXPECT_EQ(ctx.pc, 0x80190010u);
}

TEST_F(InterpTest, JumpToOddAddressTakesAddressError) {
  for (bool bev : {false, true}) {
    SetUp();
    ctx.cop0[kCop0Sr] = (bev ? 1u << 22 : 0) | 0x5;  // IEc, KUc... pushed
    ctx.cop0[kCop0Cause] = 0x80000400u;               // BD and IP2 set
    ctx.gpr[8] = 0x80190101;
    put(0x80190000, {0x01000008, 0x24020001});  // jr t0 ; addiu v0, zero, 1
    EXPECT_EQ(step(0x80190000), 1);
    EXPECT_EQ(ctx.pc, bev ? 0xBFC00180u : 0x80000080u);
    EXPECT_EQ(ctx.cop0[kCop0Epc], 0x80190000u);
    EXPECT_EQ(ctx.cop0[kCop0BadVaddr], 0x80190101u);
    EXPECT_EQ(ctx.cop0[kCop0Cause], 0x00000400u | (4u << 2));
    EXPECT_EQ(ctx.cop0[kCop0Sr] & 0x3F, 0x14u);
    EXPECT_EQ(ctx.gpr[2], 0u) << "the delay slot did not run";
  }
}

TEST_F(InterpTest, MisalignedStoreIsExcCode5) {
  ctx.gpr[8] = 0x80120002;
  put(0x80190000, {0xAD090000});  // sw t1, 0(t0)
  EXPECT_EQ(step(0x80190000), 1);
  EXPECT_EQ((ctx.cop0[kCop0Cause] >> 2) & 31, 5u);
  EXPECT_EQ(ctx.cop0[kCop0BadVaddr], 0x80120002u);
}

TEST_F(InterpTest, ChargesOneCyclePerInstructionAndLoadLatency) {
  // Ten ALU steps, a RAM load (1 + 7), its use (1), then an instruction
  // that overlaps the load's latency (instruction cache off: no fills).
  g_icache.enabled = 0;
  put(0x80120000, {5});
  ctx.gpr[9] = 0x80120000;
  uint32_t next;
  for (int i = 0; i < 10; i++) mips_interpret(&ctx, 0x80190000 + 4 * i, 0x24420001, &next);  // addiu v0,v0,1
  psx_sched_flush_pending();
  EXPECT_EQ(psx_sched_now(), 10u);
  mips_interpret(&ctx, 0x80190100, kLwT0, &next);
  psx_sched_flush_pending();
  EXPECT_EQ(psx_sched_now(), 18u);
  mips_interpret(&ctx, 0x80190104, kAdduT2, &next);
  EXPECT_EQ(ctx.gpr[10], 5u);
  mips_interpret(&ctx, 0x80190108, kNop, &next);
  psx_sched_flush_pending();
  EXPECT_EQ(psx_sched_now(), 19u);
}

TEST_F(InterpTest, MarksExecutedWordsAndPages) {
  uint32_t next;
  mips_interpret(&ctx, 0x80190004, kNop, &next);
  EXPECT_EQ(g_dispatch_bitmaps.executed_word[0x190004 >> 7], 1u << 1);
  EXPECT_EQ(g_dispatch_bitmaps.executed_page[0x190004 >> 17], 1u << (0x190 & 31));
  EXPECT_EQ(next, 0x80190008u);
}

TEST_F(InterpTest, SyscallServedInlineContinues) {
  uint32_t next;
  ctx.gpr[4] = 1;  // enter critical section, served inline
  ctx.cop0[kCop0Sr] = 0x401;
  EXPECT_EQ(mips_interpret(&ctx, 0x80190000, 0x0000010C, &next), 0);  // syscall 4
  EXPECT_EQ(ctx.gpr[2], 1u) << "the old IEc";
  EXPECT_EQ(ctx.cop0[kCop0Sr], 0x400u);
  EXPECT_EQ(next, 0x80190004u);
}

TEST_F(InterpTest, SoftwareInterruptAfterMtc0Polls) {
  ctx.cop0[kCop0Sr] = 0x101;  // IEc, IM0
  ctx.gpr[8] = 0x100;
  uint32_t next;
  // mtc0 t0, CAUSE: sets software interrupt 0; the poll runs at pc + 4.
  EXPECT_EQ(mips_interpret(&ctx, 0x80190000, 0x40886800, &next), 0);
  EXPECT_EQ(polls_run(), 1u);
  EXPECT_EQ(psx_irq_last_resume_pc(), 0x80190004u);
  EXPECT_EQ(ctx.cop0[kCop0Cause] & 0x300u, 0x100u);
  EXPECT_EQ(g_irq_delivery.stats.deliveries, 1u) << "the software interrupt was delivered";
}

TEST_F(InterpTest, LoadDelaySlotSavesAndRestoresAsFourWords) {
  put(0x80120000, {0xCAFEF00D});
  ctx.gpr[9] = 0x80120000;
  uint32_t next;
  mips_interpret(&ctx, 0xBFC00100, kLwT0, &next);
  uint32_t saved[4];
  psx_interp_save_load_delay(saved);
  EXPECT_EQ(saved[0], 8u);
  EXPECT_EQ(saved[1], 0xCAFEF00Du);
  EXPECT_EQ(saved[2], 0u);
  EXPECT_EQ(saved[3], 1u);
  psx_interp_reset_load_delay();
  EXPECT_FALSE(psx_interp_load_pending());
  psx_interp_restore_load_delay(saved);
  psx_interp_commit_load_delay(&ctx);
  EXPECT_EQ(ctx.gpr[8], 0xCAFEF00Du);
}

}  // namespace
