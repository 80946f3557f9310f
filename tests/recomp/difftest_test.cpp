// Translated code against the interpreter on the same assembled words: each
// generated case (tools/recomp/tests/difftest/gen_cases.py) runs from one
// random snapshot of registers, interlock bytes, GTE and memory, once through
// its translated body and once through mips_interpret, and the two must agree
// on registers, HI/LO, COP0/GTE, interlock bytes, cycles, the data window and
// the next pc (instruction cache off).  The known differences between the
// two are their own tests, each stating what either side does.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codegen_abi/unit_helpers.h"
#include "core/guest_context.h"
#include "core/icache.h"
#include "core/interpreter.h"
#include "core/mem_trace.h"
#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "core/scheduler.h"
#include "difftest_cases.h"
#include "platform/host_fs.h"
#include "tests/recomp/runtime_doubles.h"
#include "tests/support/lockstep.h"
#include "tests/support/machine.h"

namespace {

constexpr uint32_t kData = 0x80080000u;     // data window the cases load from and store to
constexpr uint32_t kDataBytes = 0x1000u;
constexpr uint32_t kJumpOut = 0x80170000u;  // t9: a jump target outside the code
constexpr uint32_t kReturn = 0x80160000u;   // ra
constexpr int kSeeds = 60;

enum Reg : uint32_t { kA0 = 4, kA1 = 5, kT0 = 8, kT1 = 9, kT2 = 10, kT3 = 11, kT9 = 25, kRa = 31 };

struct Outcome {
  GuestCpuContext ctx;
  uint64_t now;
  uint32_t next;
  uint8_t data[kDataBytes];
  TestTrapState traps;
  TestCpuExceptionState exc;
  std::vector<uint32_t> polls;  // the context pc at each poll
};

std::vector<uint32_t>* g_poll_log = nullptr;
void log_poll(GuestCpuContext* ctx) {
  // Translated code polls before it stores the next pc: the site's hint names it.
  if (g_poll_log != nullptr) g_poll_log->push_back(ctx->pc != 0 ? ctx->pc : g_test_poll.hint);
}

const DiffCase& find_case(const char* unit, const char* name) {
  for (const DiffCase& c : kDiffCases)
    if (std::string(c.unit) == unit && std::string(c.name) == name) return c;
  ADD_FAILURE() << "no case " << unit << "/" << name;
  return kDiffCases[0];
}

void load_image(const char* unit, uint8_t* at) {
  std::vector<uint8_t> bytes;
  std::string path = std::string(VT_DIFFTEST_DIR) + "/" + unit + ".bin";
  ASSERT_TRUE(host_file_read_all(path.c_str(), &bytes, 1u << 20, nullptr)) << path;
  std::memcpy(at, bytes.data(), bytes.size());
}

uint32_t pick(std::mt19937& rng) {
  static constexpr uint32_t kEdges[] = {0, 1, 2, 31, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0xFFFF8000u, 0x8000u};
  switch (rng() % 4) {
    case 0: return kEdges[rng() % (sizeof kEdges / sizeof kEdges[0])];
    case 1: return rng() & 0xFFu;
    default: return rng();
  }
}

struct DiffTest : ::testing::Test {
  GuestCpuContext start{};
  SchedulerState sched{};
  uint8_t data[kDataBytes];

  void SetUp() override {
    test_reset_machine();
    load_image("difftest_game", g_ram + 0x100000u);
    load_image("difftest_kernel", g_ram + 0x3000u);
    load_image("difftest_rom", g_bios_rom + 0x70000u);
    g_icache.enabled = 0;
    g_interp.precise_slice = 1;  // calls stay plain jumps, as in translated code
    test_doubles_reset();
    g_test_poll.hook = log_poll;
    psx_cpu_context_boot_fill(&start, kPsxMemCallbacks);
  }
  void TearDown() override { g_poll_log = nullptr; }

  // A random snapshot: every register, HI/LO, GTE registers, a few running
  // load countdowns, and the data window.
  void randomise(uint32_t seed) {
    std::mt19937 rng(seed);
    for (uint32_t r = 1; r < 32; r++) start.gpr[r] = pick(rng);
    start.gpr[kA0] = kData + 0x400 + (rng() % 64) * 4;
    start.gpr[kA1] = kData + 0x800 + (rng() % 64) * 4;
    start.gpr[kT9] = kJumpOut + (rng() % 256) * 4;
    start.gpr[kRa] = kReturn + (rng() % 256) * 4;
    start.hi = pick(rng);
    start.lo = pick(rng);
    start.cop0[kCop0Sr] = 0x40000000u | (rng() & 0xFF00u);
    start.cop0[kCop0Cause] = rng() & 0x300u;
    start.cop0[kCop0Epc] = rng();
    for (uint32_t& g : start.gte_data) g = rng() & 0xFFFF00FFu;
    for (uint32_t& g : start.gte_ctrl) g = rng() & 0x7FFF3FFFu;
    for (int k = 0; k < 3; k++) start.load_countdown[1 + rng() % 31] = uint8_t(rng() % 5);
    for (uint8_t& b : data) b = uint8_t(rng());
    sched = g_sched;
  }

  void restore() {
    g_sched = sched;
    std::memcpy(g_ram + (kData & 0x1FFFFFu), data, kDataBytes);
    g_test_traps.syscalls = g_test_traps.breaks = 0;
    g_test_cpu_exc = {};
    g_test_poll.count = 0;
    psx_interp_reset_load_delay();
  }

  void finish(Outcome* out) {
    out->now = psx_sched_now();
    std::memcpy(out->data, g_ram + (kData & 0x1FFFFFu), kDataBytes);
    out->traps = g_test_traps;
    out->exc = g_test_cpu_exc;
    g_poll_log = nullptr;
  }

  void run_interpreted(const DiffCase& c, Outcome* out) {
    restore();
    out->ctx = start;
    g_poll_log = &out->polls;
    GuestCpuContext* ctx = &out->ctx;
    uint32_t pc = c.start;
    for (int steps = 0; pc >= c.start && pc < c.end && steps < 10000 && !g_interp.abort; steps++) {
      uint32_t next = 0;
      pc = mips_interpret(ctx, pc, psx_interp_word_at(pc), &next) ? ctx->pc : next;
    }
    ASSERT_EQ(g_interp.abort, 0) << (g_interp.abort_message ? g_interp.abort_message : "");
    psx_interp_commit_load_delay(ctx);
    psx_unit_flush_cycles();
    out->next = pc;
    finish(out);
  }

  void run_translated(const DiffCase& c, Outcome* out) {
    restore();
    out->ctx = start;
    g_poll_log = &out->polls;
    GuestCpuContext* ctx = &out->ctx;
    // A way out to a resume entry of the same case (a return point inside
    // it) re-enters the body there, as the dispatcher does.
    ctx->pc = 0;
    uint32_t next = c.start;
    for (int runs = 0; next >= c.start && next < c.end && runs < 100; runs++) {
      if (c.game != nullptr) c.game(ctx, next);
      else c.kernel(ctx);
      EXPECT_EQ(g_sched.codegen_depth, 0);
      next = ctx->pc;
      if (g_test_cpu_exc.overflows + g_test_cpu_exc.address_errors != 0) break;  // left at the fault
    }
    psx_unit_flush_cycles();
    out->next = next;
    ctx->pc = 0;
    finish(out);
  }
};

// Everything both sides must agree on.
void expect_same(const Outcome& i, const Outcome& t, const std::string& where) {
  SCOPED_TRACE(where);
  for (int r = 0; r < 32; r++) EXPECT_EQ(i.ctx.gpr[r], t.ctx.gpr[r]) << "r" << r;
  EXPECT_EQ(i.ctx.hi, t.ctx.hi);
  EXPECT_EQ(i.ctx.lo, t.ctx.lo);
  for (int r = 0; r < 32; r++) EXPECT_EQ(i.ctx.cop0[r], t.ctx.cop0[r]) << "cop0 " << r;
  for (int r = 0; r < 32; r++) EXPECT_EQ(i.ctx.gte_data[r], t.ctx.gte_data[r]) << "gte data " << r;
  for (int r = 0; r < 32; r++) EXPECT_EQ(i.ctx.gte_ctrl[r], t.ctx.gte_ctrl[r]) << "gte ctrl " << r;
  EXPECT_EQ(i.ctx.muldiv_deadline, t.ctx.muldiv_deadline);
  EXPECT_EQ(i.ctx.gte_deadline, t.ctx.gte_deadline);
  EXPECT_EQ(0, std::memcmp(i.ctx.load_countdown, t.ctx.load_countdown, sizeof i.ctx.load_countdown))
      << "load countdowns";
  EXPECT_EQ(i.ctx.stalled_reg, t.ctx.stalled_reg);
  EXPECT_EQ(i.ctx.last_load_reg, t.ctx.last_load_reg);
  EXPECT_EQ(i.ctx.pending_load_reg, t.ctx.pending_load_reg);
  EXPECT_EQ(i.ctx.pending_load_delay, t.ctx.pending_load_delay);
  EXPECT_EQ(i.now, t.now) << "cycles";
  for (uint32_t k = 0; k < kDataBytes; k++)
    if (i.data[k] != t.data[k]) {
      ADD_FAILURE() << "memory differs at " << std::hex << kData + k;
      break;
    }
  EXPECT_EQ(i.next, t.next) << "next pc";
  EXPECT_EQ(i.traps.syscalls, t.traps.syscalls);
  EXPECT_EQ(i.traps.breaks, t.traps.breaks);
}

// Every instruction class from random snapshots: the cases without a known
// difference between the two sides.
TEST_F(DiffTest, EveryClassAgreesFromRandomStates) {
  const char* differing[] = {"misaligned_load", "misaligned_half", "misaligned_store", "break",
                             "mtc0_cause", "mtc0_swi", "load_delay", "add_overflow"};
  int ran = 0;
  for (const DiffCase& c : kDiffCases) {
    bool skip = false;
    for (const char* d : differing) skip |= std::string(c.name) == d;
    if (skip) continue;
    for (int seed = 0; seed < kSeeds; seed++) {
      randomise(uint32_t(seed * 7919 + ran));
      Outcome i{}, t{};
      run_interpreted(c, &i);
      run_translated(c, &t);
      expect_same(i, t, std::string(c.unit) + "/" + c.name + " seed " + std::to_string(seed));
      if (HasFailure()) return;
    }
    ran++;
  }
  EXPECT_EQ(ran, 24);
}

// The division edge cases by name, besides what the random values reach.
TEST_F(DiffTest, DivisionEdgeCasesAgree) {
  const DiffCase& c = find_case("difftest_game", "muldiv");
  const uint32_t pairs[][2] = {{0x80000000u, 0xFFFFFFFFu}, {5, 0}, {0xFFFFFFFBu, 0}, {0, 0},
                               {0x80000000u, 1}, {7, 0xFFFFFFFEu}};
  for (const auto& p : pairs) {
    randomise(p[0] ^ p[1]);
    start.gpr[16] = start.gpr[20] = p[0];  // div s0, s1 and divu s4, s5
    start.gpr[17] = start.gpr[21] = p[1];
    Outcome i{}, t{};
    run_interpreted(c, &i);
    run_translated(c, &t);
    expect_same(i, t, "div " + std::to_string(p[0]) + " / " + std::to_string(p[1]));
  }
}

// Loads in the first 64 KiB and in the BIOS ROM keep the load-delay slot in
// the interpreter; translated code sees the loaded value at once.
TEST_F(DiffTest, RomAndLowRamLoadDelayIsInterpretedOnly) {
  for (const char* unit : {"difftest_kernel", "difftest_rom"}) {
    SCOPED_TRACE(unit);
    const DiffCase& c = find_case(unit, "load_delay");
    randomise(11);
    uint32_t word, word2;
    std::memcpy(&word, data + (start.gpr[kA0] - kData), 4);
    std::memcpy(&word2, data + (start.gpr[kA0] + 4 - kData), 4);
    ASSERT_NE(word, start.gpr[kT0]);
    Outcome i{}, t{};
    run_interpreted(c, &i);
    run_translated(c, &t);
    EXPECT_EQ(i.ctx.gpr[kT1], start.gpr[kT0]) << "the use right after the load sees the old value";
    EXPECT_EQ(t.ctx.gpr[kT1], word);
    EXPECT_EQ(i.ctx.gpr[kT3], word2) << "one instruction later both see the load";
    i.ctx.gpr[kT1] = word;
    expect_same(i, t, "load delay");
  }
}

// ADD/ADDI/SUB: the kernel's translation reports the overflow with pc at
// the instruction and leaves; the interpreter wraps (the game variant wraps
// too, and agrees in the random run).
TEST_F(DiffTest, AddOverflowTrapsOnlyInTrappingVariants) {
  const DiffCase& k = find_case("difftest_kernel", "add_overflow");
  randomise(5);
  start.gpr[kT1] = 0x7FFFFFFFu;
  start.gpr[kT2] = 1;
  Outcome i{}, t{};
  run_interpreted(k, &i);
  run_translated(k, &t);
  EXPECT_EQ(i.ctx.gpr[kT0], 0x80000000u) << "the interpreter wraps";
  EXPECT_EQ(i.next, start.gpr[kRa]);
  EXPECT_EQ(t.exc.overflows, 1u);
  EXPECT_EQ(t.exc.last_overflow_pc, k.start) << "pc set to the ADD before the report";
  EXPECT_EQ(t.ctx.gpr[kT0], start.gpr[kT0]) << "no result written";
  EXPECT_EQ(t.next, k.start);

  // Without an overflow the kernel translation agrees.
  start.gpr[kT2] = 0;
  start.gpr[12] = 5;  // addi t3, t4, 1
  start.gpr[14] = 9;  // sub t5, t6, t7
  start.gpr[15] = 4;
  Outcome i2{}, t2{};
  run_interpreted(k, &i2);
  run_translated(k, &t2);
  expect_same(i2, t2, "no overflow");
  EXPECT_EQ(t2.exc.overflows, 0u);

  const DiffCase& g = find_case("difftest_game", "add_overflow");
  start.gpr[kT2] = 1;
  Outcome i3{}, t3{};
  run_interpreted(g, &i3);
  run_translated(g, &t3);
  expect_same(i3, t3, "game wraps");
  EXPECT_EQ(t3.ctx.gpr[kT0], 0x80000000u);
}

// Misaligned accesses: the interpreter raises an address error (BadVaddr,
// EPC, vector); the kernel's translation reports it to the CPU exception
// path at the same instruction; game translations make no check and go on.
TEST_F(DiffTest, MisalignedAccessesPerVariant) {
  for (const char* name : {"misaligned_load", "misaligned_store"}) {
    SCOPED_TRACE(name);
    bool store = std::string(name) == "misaligned_store";
    randomise(21);
    uint32_t bad = store ? start.gpr[kA1] + 2 : start.gpr[kA0] + 1;
    const DiffCase& k = find_case("difftest_kernel", name);
    Outcome i{}, t{};
    run_interpreted(k, &i);
    run_translated(k, &t);
    EXPECT_EQ(i.ctx.cop0[kCop0BadVaddr], bad);
    EXPECT_EQ(i.ctx.cop0[kCop0Epc], k.start);
    EXPECT_EQ(i.next, 0x80000080u) << "BEV clear in the snapshot";
    EXPECT_EQ(t.exc.address_errors, 1u);
    EXPECT_EQ(t.exc.last_bad_address, bad);
    EXPECT_EQ(t.exc.last_address_error_pc, k.start);
    EXPECT_EQ(t.ctx.gpr[kT1], start.gpr[kT1]) << "the body left at the access";

    const DiffCase& g = find_case("difftest_game", name);
    Outcome gi{}, gt{};
    run_interpreted(g, &gi);
    run_translated(g, &gt);
    EXPECT_EQ(gi.ctx.cop0[kCop0Epc], g.start);
    EXPECT_EQ(gi.next, 0x80000080u);
    EXPECT_EQ(gt.exc.address_errors, 0u);
    EXPECT_EQ(gt.next, start.gpr[kRa]) << "game code runs on";
    EXPECT_EQ(gt.ctx.gpr[kT1], gt.ctx.gpr[kT0]);
  }
}

// BREAK: a bare interlock step in game code, the CPU's break path in the
// kernel translation and in the interpreter.
TEST_F(DiffTest, BreakIsABareStepInGameUnits) {
  randomise(3);
  const DiffCase& g = find_case("difftest_game", "break");
  Outcome i{}, t{};
  run_interpreted(g, &i);
  run_translated(g, &t);
  EXPECT_EQ(i.traps.breaks, 1u);
  EXPECT_EQ(i.traps.last_break_pc, g.start + 4);
  EXPECT_EQ(i.next, 0u) << "the stand-in ends the guest call";
  EXPECT_EQ(t.traps.breaks, 0u);
  EXPECT_EQ(t.next, start.gpr[kRa]);
  EXPECT_EQ(t.ctx.gpr[kT2], 2 * (start.gpr[kT1] + 1));

  const DiffCase& k = find_case("difftest_kernel", "break");
  Outcome ki{}, kt{};
  run_interpreted(k, &ki);
  run_translated(k, &kt);
  EXPECT_EQ(kt.traps.breaks, 1u);
  EXPECT_EQ(kt.traps.last_break_pc, k.start + 4);
  EXPECT_EQ(kt.traps.last_break_code, 7u << 10) << "the 20-bit code field";
  expect_same(ki, kt, "kernel break");
}

// MTC0 to CAUSE: the interpreter keeps all but the two software-interrupt
// bits; the translation stores the whole word.
TEST_F(DiffTest, Mtc0ToCauseWritesOnlySoftwareBitsWhenInterpreted) {
  const DiffCase& c = find_case("difftest_game", "mtc0_cause");
  randomise(8);
  start.cop0[kCop0Cause] = 0x0000007Cu;
  start.cop0[kCop0Sr] = 0x40000000u;
  start.gpr[kT0] = 0xFFFFFFFFu;
  Outcome i{}, t{};
  run_interpreted(c, &i);
  run_translated(c, &t);
  EXPECT_EQ(i.ctx.cop0[kCop0Cause], 0x0000037Cu);
  EXPECT_EQ(t.ctx.cop0[kCop0Cause], 0xFFFFFFFFu);
  EXPECT_EQ(i.ctx.gpr[kT1], 0x0000037Cu);
  EXPECT_EQ(t.ctx.gpr[kT1], 0xFFFFFFFFu);
  i.ctx.cop0[kCop0Cause] = t.ctx.cop0[kCop0Cause];
  i.ctx.gpr[kT1] = t.ctx.gpr[kT1];
  expect_same(i, t, "rest of mtc0 to cause");
}

// An MTC0 that makes a pending software interrupt deliverable: the
// interpreter polls right after it (pc = the next instruction); the
// translation polls only at the block's end.
TEST_F(DiffTest, Mtc0EnablingSoftwareInterruptPollsAtOnceWhenInterpreted) {
  const DiffCase& c = find_case("difftest_game", "mtc0_swi");
  randomise(9);
  start.cop0[kCop0Sr] = 0x40000000u;
  start.gpr[kT0] = 0x100;            // CAUSE: software interrupt 0 pending
  start.gpr[kT1] = 0x40000101u;      // SR: its mask bit and IEc
  Outcome i{}, t{};
  run_interpreted(c, &i);
  run_translated(c, &t);
  ASSERT_EQ(i.polls.size(), 1u);
  EXPECT_EQ(i.polls[0], c.start + 8) << "polled as at the instruction after the MTC0";
  ASSERT_EQ(t.polls.size(), 1u);
  EXPECT_EQ(t.polls[0], start.gpr[kRa]) << "polled at the block end only";
  expect_same(i, t, "mtc0 enabling a software interrupt");
}

// Reserved SPECIAL functions: the translator refuses them outside the data
// area (tools/recomp tests); the interpreter treats them as no effect.
TEST_F(DiffTest, ReservedSpecialIsNoEffectWhenInterpreted) {
  randomise(4);
  for (uint32_t funct : {0x01u, 0x05u, 0x0Eu, 0x14u, 0x28u, 0x3Fu}) {
    restore();
    GuestCpuContext ctx = start;
    uint64_t before = psx_sched_now();
    uint32_t next = 0;
    EXPECT_EQ(mips_interpret(&ctx, 0x80100000u, 0x012A4000u | funct, &next), 0);
    EXPECT_EQ(next, 0x80100004u);
    EXPECT_EQ(0, std::memcmp(ctx.gpr, start.gpr, sizeof ctx.gpr)) << funct;
    psx_unit_flush_cycles();
    EXPECT_GE(psx_sched_now(), before + 1) << "one cycle";
  }
}

}  // namespace

// The lockstep helper on translated cases: loads, stores and a loop run
// clean; a recorded load value changed before the replay shows up as the
// first difference (the interpreter stores what it was given).
TEST_F(DiffTest, LockstepCompareFindsTheFirstDifference) {
  auto setup = [this](const DiffCase& c) {
    LockstepRun run{};
    run.snapshot = start;
    run.start = c.start;
    run.end = c.end;
    run.restore = [this] { restore(); };
    run.translated = [&c](GuestCpuContext* ctx) {
      uint32_t next = c.start;
      for (int runs = 0; next >= c.start && next < c.end && runs < 100; runs++) {
        c.game(ctx, next);
        next = ctx->pc;
      }
      return next;
    };
    return run;
  };
  for (const char* name : {"loads", "stores", "branch_loop", "muldiv"}) {
    SCOPED_TRACE(name);
    randomise(7);
    const DiffCase& c = find_case("difftest_game", name);
    EXPECT_EQ(lockstep_compare(setup(c)), "");
  }

  randomise(7);
  const DiffCase& c = find_case("difftest_game", "stores");
  LockstepRun run = setup(c);
  run.before_replay = [] {
    // The last record is the store of the word just loaded back.
    uint32_t n = g_memtrace.count;
    ASSERT_GE(n, 2u);
    ASSERT_EQ(g_memtrace_records[n - 2].kind, 0);
    g_memtrace_records[n - 2].value ^= 0x100u;
  };
  std::string diff = lockstep_compare(run);
  EXPECT_EQ(diff.rfind("write-val at pc ", 0), 0u) << diff;
  char where[32];
  std::snprintf(where, sizeof where, "address 0x%08X", start.gpr[kA1] + 32);
  EXPECT_NE(diff.find(where), std::string::npos) << diff;
}
