// Root counter interrupt elements (test and acknowledge routines, set-up,
// flag swap), the interrupt line flags and dispatcher installation, and
// the counter register services; a root-counter interrupt delivered at a
// poll point, run translated and interpreted; lockstep at every row.
#include <gtest/gtest.h>

#include <cstring>

#include "codegen_abi/unit_helpers.h"
#include "core/interpreter.h"
#include "core/mem_trace.h"
#include "core/memory_map.h"
#include "core/poll_point.h"
#include "core/scheduler.h"
#include "devices/irq_controller.h"
#include "overlay/bios_backend.h"
#include "tests/bios/kernel_fixture.h"

namespace {

struct Write {
  uint32_t address, size, value;
  bool operator==(const Write&) const = default;
};

// The stores of one run of entry to device registers (physical 0x1F80xxxx).
std::vector<Write> device_writes(GuestCpuContext* ctx, uint32_t entry) {
  EXPECT_TRUE(psx_memtrace_record_begin());
  const bool ran = bios_run(ctx, entry);
  uint32_t count = 0, irq = 0;
  psx_memtrace_record_end(&count, &irq);
  EXPECT_TRUE(ran);
  std::vector<Write> out;
  for (uint32_t k = 0; k < count; k++) {
    const MemTraceRecord& r = g_memtrace_records[k];
    if (r.kind == 1 && (r.address & 0x1FFFF000u) == 0x1F801000u) out.push_back({r.address & 0x1FFFFFFFu, r.size, r.value});
  }
  return out;
}

void put_event(uint32_t cls, uint32_t spec) {
  kput_words(kEventTable, {cls, 0x2000, spec, 0x2000, 0, 0, 0});
  kput32(0x124, 28);
}

TEST(KernelCounters, TestRoutinesDeliverOnlyEnabledPendingLines) {
  struct Case {
    uint32_t routine, line, cls;
    bool masked, pending;
    uint32_t v0;
  } const kCases[] = {
      {0x1A74, 0x01, 0xF2000003u, true, true, 1},  {0x1A74, 0x01, 0xF2000003u, false, true, 0},
      {0x1A74, 0x01, 0xF2000003u, true, false, 0}, {0x1ACC, 0x40, 0xF2000002u, true, true, 1},
      {0x1B24, 0x20, 0xF2000001u, true, true, 1},  {0x1B24, 0x20, 0xF2000001u, true, false, 0},
      {0x1B7C, 0x10, 0xF2000000u, true, true, 1},  {0x1B7C, 0x10, 0xF2000000u, true, false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.routine << " mask " << c.masked << " pending " << c.pending);
    GuestCpuContext ctx = bios_kernel_setup();
    put_event(c.cls, 2);
    g_irq.i_mask = c.masked ? c.line : 0;
    g_irq.i_stat = c.pending ? c.line : 0;
    ctx.gpr[4] = ctx.gpr[5] = 0x99;
    ASSERT_TRUE(bios_run(&ctx, c.routine));
    EXPECT_EQ(ctx.gpr[2], c.v0);
    EXPECT_EQ(kram32(kEventTable + 4), c.v0 ? 0x4000u : 0x2000u);
    EXPECT_EQ(g_irq.i_stat, c.pending ? c.line : 0) << "the test never acknowledges";
    if (c.masked && !c.pending) {
      // What the pending test's delay slot left.
      const int reg = c.routine == 0x1B7C ? 5 : 4;
      EXPECT_EQ(ctx.gpr[reg], c.routine == 0x1B7C ? 2u : 0xF2000000u);
    }
  }
}

TEST(KernelCounters, AcknowledgeWithFlagZeroReturnsToTheWalk) {
  for (uint32_t routine : {0x1BD0u, 0x1C04u, 0x1C38u, 0x1C6Cu}) {
    GuestCpuContext ctx = bios_kernel_setup();
    for (uint32_t a = 0x64FC; a < 0x650C; a += 4) kput32(a, 0);
    g_irq.i_stat = 0x71;
    ASSERT_TRUE(bios_run(&ctx, routine)) << std::hex << routine;
    EXPECT_EQ(ctx.gpr[2], 0xBF800000u);
    EXPECT_EQ(ctx.gpr[29], kTestSp);
    EXPECT_EQ(g_irq.i_stat, 0x71u);
  }
}

TEST(KernelCounters, SetUpMasksFlagsLinksAndClearsTheCounters) {
  GuestCpuContext ctx = bios_kernel_setup();
  g_irq.i_mask = 0x7FF;
  kput32(kChainTable + 16, 0x102000);  // a record already in chain 2
  kput32(0x102000, 0);
  ctx.gpr[4] = 2;
  const std::vector<Write> writes = device_writes(&ctx, 0x1CE0);
  EXPECT_EQ(ctx.gpr[2], 0u);
  EXPECT_EQ(g_irq.i_mask, 0x78Eu);
  for (uint32_t a = 0x64FC; a < 0x650C; a += 4) EXPECT_EQ(kram32(a), 1u);
  const uint32_t order[] = {0x461C, 0x460C, 0x45FC, 0x45EC, 0x102000};
  uint32_t r = kram32(kChainTable + 16);
  for (uint32_t want : order) {
    EXPECT_EQ(r, want);
    r = kram32(r);
  }
  std::vector<Write> regs(writes.begin() + 1, writes.end());
  EXPECT_EQ(regs, (std::vector<Write>{{0x1F801104, 2, 0}, {0x1F801108, 2, 0}, {0x1F801100, 2, 0},
                                     {0x1F801114, 2, 0}, {0x1F801118, 2, 0}, {0x1F801110, 2, 0},
                                     {0x1F801124, 2, 0}, {0x1F801128, 2, 0}, {0x1F801120, 2, 0}}));
  ASSERT_TRUE(bios_run(&ctx, 0x1CE0));
  EXPECT_EQ(kram32(0x45EC), 0x461Cu) << "linked again: the last record now links the first";
}

TEST(KernelCounters, FlagSwapAndLineFlags) {
  GuestCpuContext ctx = bios_kernel_setup();
  kput32(0x6508, 1);
  ctx.gpr[4] = 3;
  ctx.gpr[5] = 0;
  ASSERT_TRUE(bios_run(&ctx, 0x1D84));
  EXPECT_EQ(ctx.gpr[2], 1u);
  EXPECT_EQ(kram32(0x6508), 0u);

  for (uint32_t a = 0x6500; a < 0x6540; a += 4) kput32(a, 0xFFFFFFFFu);
  ctx.gpr[4] = 1;
  ASSERT_TRUE(bios_run(&ctx, 0x1CA0));  // clears 0x650C-0x6537, links 0x462C into chain 1
  EXPECT_EQ(kram32(0x6508), 0xFFFFFFFFu);
  for (uint32_t a = 0x650C; a < 0x6538; a += 4) EXPECT_EQ(kram32(a), 0u);
  EXPECT_EQ(kram32(0x6538), 0xFFFFFFFFu);
  EXPECT_EQ(kram32(kChainTable + 8), 0x462Cu);
  ctx.gpr[4] = 0;
  ctx.gpr[5] = 1;
  ASSERT_TRUE(bios_run(&ctx, 0x1CC8));
  EXPECT_EQ(ctx.gpr[2], 0x650Cu);
  EXPECT_EQ(kram32(0x650C), 1u);
  ctx.gpr[4] = 11;
  ASSERT_TRUE(bios_run(&ctx, 0x1CC8));
  EXPECT_EQ(kram32(0x6538), 1u) << "the bit number is not limited";
}

TEST(KernelCounters, RegisterServices) {
  struct Case {
    uint32_t routine, a0, a1, a2, v0;
    std::vector<Write> writes;
  } const kCases[] = {
      {0x1DA0, 3, 0, 0, 0, {}},
      {0x1DA0, 0x10000, 0, 0, 0, {}},
      {0x1DC4, 1, 0x1234, 0, 1, {{0x1F801114, 2, 0}, {0x1F801118, 2, 0x1234}, {0x1F801114, 2, 0x48}}},
      {0x1DC4, 0x10002, 0x55, 0x1011, 1, {{0x1F801124, 2, 0}, {0x1F801128, 2, 0x55}, {0x1F801124, 2, 0x159}}},
      {0x1DC4, 3, 0x55, 0x1011, 0, {}},
      {0x1E24, 3, 0, 0, 0, {{0x1F801074, 4, 0x101}}},     // the table's fourth word, result 0
      {0x1E24, 0x10001, 0, 0, 1, {{0x1F801074, 4, 0x120}}},
      {0x1E58, 0x10002, 0, 0, 1, {{0x1F801074, 4, 0x100}}},
      {0x1E58, 7, 0, 0, 1, {{0x1F801074, 4, 0x100}}},       // beyond the table: 0 from the ROM
      {0x1E8C, 2, 0, 0, 1, {{0x1F801120, 2, 0}}},
      {0x1E8C, 3, 0, 0, 0, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.routine << " " << c.a0);
    GuestCpuContext ctx = bios_kernel_setup();
    g_irq.i_mask = 0x100;
    ctx.gpr[4] = c.a0;
    ctx.gpr[5] = c.a1;
    ctx.gpr[6] = c.a2;
    EXPECT_EQ(device_writes(&ctx, c.routine), c.writes);
    EXPECT_EQ(ctx.gpr[2], c.v0);
  }
}

TEST(KernelCounters, AgreeWithTheInterpreterAtEveryRow) {
  GuestCpuContext ctx = bios_kernel_setup();
  put_event(0xF2000003u, 2);
  g_irq.i_mask = 0x71;
  g_irq.i_stat = 0x71;
  for (uint32_t a = 0x64FC; a < 0x650C; a += 4) kput32(a, 0);
  ctx.gpr[4] = 1;
  ctx.gpr[5] = 0x40;
  ctx.gpr[6] = 0x1011;
  ctx.gpr[2] = 0x650C;  // the installer's loop: pointer and end
  ctx.gpr[3] = 0x6538;
  ctx.gpr[16] = 0x64FC;  // the set-up's loop
  ctx.gpr[17] = 0x45EC;
  ctx.gpr[18] = 0x462C;
  ctx.gpr[10] = 0xBF801110u;  // configure: register base, mode
  ctx.gpr[11] = 0x48;
  EXPECT_EQ(bios_lockstep_range(ctx, 0x1A74, 0x1EB8), "");
}

// ---- a vertical-blank interrupt delivered at a poll point ----

void interp_dispatch(GuestCpuContext* ctx, uint32_t pc) {
  // The kernel interpreted from the handler's start: calls are plain jumps,
  // and the return's RFE ends the delivery through the exit check.
  g_interp.precise_slice = 1;
  for (int steps = 0; steps < 100000; steps++) {
    uint32_t next = 0;
    pc = mips_interpret(ctx, pc, psx_interp_word_at(pc), &next) ? ctx->pc : next;
    psx_irq_exit_check(ctx);
  }
  ADD_FAILURE() << "the interpreted handler did not end";
}
void interp_call(GuestCpuContext*, uint32_t, uint32_t) {}

struct Outcome {
  GuestCpuContext ctx;
  std::vector<uint8_t> ram;
  uint64_t cycles;
};

Outcome vblank_at_poll(bool interpreted) {
  GuestCpuContext ctx = bios_kernel_setup();
  psx_irq_set_cause_word(&ctx.cop0[kCop0Cause]);
  ctx.gpr[4] = 0;
  EXPECT_TRUE(bios_run(&ctx, 0x1CE0));  // the counters on chain 0, flags 1
  put_event(0xF2000003u, 2);
  g_irq.i_mask = 0x01;
  static const BiosImageInfo info{0x500, 0x4BA0, 0x1E4D4, 0, 0, 0x80000, 0, 0, "", "TEST", 0};
  static const BiosBackend interp{&info, interp_dispatch, interp_call, nullptr, 0, nullptr, 0};
  if (interpreted) {
    EXPECT_EQ(psx_bios_backend_activate(&interp), 1);
  }
  for (int r = 1; r < 32; r++) {
    if (r != 29 && r != 31) ctx.gpr[r] = 0x3000u + uint32_t(r);
  }
  ctx.cop0[kCop0Sr] = 0x401;
  irq_raise(0, 0);
  psx_irq_branch_poll(&ctx, 0x00104000u);
  g_interp.precise_slice = 0;
  psx_unit_flush_cycles();
  Outcome o{ctx, std::vector<uint8_t>(g_ram, g_ram + 0x200000), psx_sched_now()};
  psx_irq_set_cause_word(nullptr);
  return o;
}

TEST(KernelCounters, VerticalBlankAtAPollPointRunsTheKernelAndResumes) {
  const Outcome tr = vblank_at_poll(false);
  EXPECT_EQ(kram32(kEventTable + 4), 0x4000u) << "0xF2000003 / 2 delivered";
  EXPECT_EQ(g_irq.i_stat & 1, 0u) << "acknowledged: the flag is set";
  EXPECT_EQ(kram32(kTcb0 + 0x88), 0x00104000u) << "EPC = the poll's next address";
  for (int r = 1; r < 32; r++) {
    if (r != 26 && r != 29 && r != 31) {
      EXPECT_EQ(tr.ctx.gpr[r], 0x3000u + uint32_t(r)) << "r" << r;
    }
  }
  EXPECT_EQ(tr.ctx.gpr[29], kTestSp);
  EXPECT_EQ(tr.ctx.cop0[kCop0Sr], 0x401u) << "the RFE popped the pushed enables";

  const Outcome in = vblank_at_poll(true);
  for (int r = 0; r < 32; r++) EXPECT_EQ(in.ctx.gpr[r], tr.ctx.gpr[r]) << "r" << r;
  EXPECT_EQ(in.ctx.hi, tr.ctx.hi);
  EXPECT_EQ(in.ctx.lo, tr.ctx.lo);
  EXPECT_EQ(in.ctx.cop0[kCop0Sr], tr.ctx.cop0[kCop0Sr]);
  EXPECT_EQ(in.ctx.cop0[kCop0Epc], tr.ctx.cop0[kCop0Epc]);
  EXPECT_TRUE(in.ram == tr.ram) << "RAM differs";
  EXPECT_EQ(in.cycles, tr.cycles);
}

}  // namespace
