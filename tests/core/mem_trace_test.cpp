// Memory-access trace through the bus: record and replay round trip, each
// divergence kind, overrun and leftover accesses, a full record buffer,
// suspension, the begin/end refusals, and the lockstep arming counters.
#include <gtest/gtest.h>

#include <string>

#include "core/guest_context.h"
#include "core/irq_delivery.h"
#include "core/mem_trace.h"
#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "tests/support/machine.h"

namespace {

constexpr uint32_t kA = 0x80010100u;
constexpr uint32_t kB = 0x80010200u;

struct MemTraceTest : ::testing::Test {
  void SetUp() override { test_reset_machine(); }
  void TearDown() override { psx_memtrace_abort(); }

  // The recorded run: a store, a word load and a halfword load.
  void record_three() {
    psx_mem_write32(kB, 0x1234ABCDu);
    ASSERT_TRUE(psx_memtrace_record_begin());
    psx_mem_write32(kA, 5);
    EXPECT_EQ(psx_mem_read32(kB), 0x1234ABCDu);
    EXPECT_EQ(psx_mem_read16(kB + 2), 0x1234u);
    uint32_t count = 0, irq = 1;
    EXPECT_TRUE(psx_memtrace_record_end(&count, &irq));
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(irq, 0u);
  }
};

TEST_F(MemTraceTest, ReplayAnswersReadsFromTheRecordAndLeavesMemory) {
  record_three();
  EXPECT_EQ(psx_mem_read32(kA), 5u) << "recording performs the store";
  EXPECT_EQ(g_memtrace_records[2].kind, 0);
  EXPECT_EQ(g_memtrace_records[2].size, 2);
  EXPECT_EQ(g_memtrace_records[2].address, kB + 2);
  psx_mem_write32(kA, 99);
  psx_mem_write32(kB, 0);

  ASSERT_TRUE(psx_memtrace_replay_begin());
  EXPECT_EQ(g_memtrace.replay, 1u);
  psx_mem_write32(kA, 5);
  EXPECT_EQ(psx_mem_read32(kB), 0x1234ABCDu);
  EXPECT_EQ(psx_mem_read16(kB + 2), 0x1234u);
  uint32_t pos = 0, kind = 9, pc, addr, exp, act;
  EXPECT_TRUE(psx_memtrace_replay_end(&pos, &kind, &pc, &addr, &exp, &act));
  EXPECT_EQ(pos, 3u);
  EXPECT_EQ(kind, 0u);
  EXPECT_EQ(g_memtrace.replay, 0u);
  EXPECT_EQ(psx_mem_read32(kA), 99u) << "the replayed store was compared, not performed";
  EXPECT_EQ(psx_mem_read32(kB), 0u);
}

TEST_F(MemTraceTest, EachDivergenceKindKeepsTheFirst) {
  struct Case {
    const char* name;
    void (*replay)();
    uint32_t kind, address, expected, actual, position;
    bool overrun;
  };
  static const Case kCases[] = {
      {"read first", [] { psx_mem_read32(kA); }, kTraceDivRead, kA, kA, kA, 0, false},
      {"store elsewhere", [] { psx_mem_write32(kA + 4, 5); }, kTraceDivWriteAddress, kA + 4, kA + 4, kA, 0, false},
      {"store narrower", [] { psx_mem_write16(kA, 5); }, kTraceDivWriteAddress, kA, kA, kA, 0, false},
      {"store another value, then more faults",
       [] {
         psx_mem_write32(kA, 6);
         psx_mem_read32(kB + 8);
         psx_mem_write32(kA, 7);
       },
       kTraceDivWriteValue, kA, 6, 5, 1, false},
      {"load narrower", [] {
         psx_mem_write32(kA, 5);
         psx_mem_read16(kB);
       }, kTraceDivRead, kB, kB, kB, 1, false},
      {"extra access", [] {
         psx_mem_write32(kA, 5);
         psx_mem_read32(kB);
         psx_mem_read16(kB + 2);
         EXPECT_EQ(psx_mem_read32(kB), 0u) << "past the end reads 0";
       }, 0, 0, 0, 0, 3, true},
      {"missing access", [] {
         psx_mem_write32(kA, 5);
         psx_mem_read32(kB);
       }, 0, 0, 0, 0, 2, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    test_reset_machine();
    record_three();
    ASSERT_TRUE(psx_memtrace_replay_begin());
    g_memtrace.replay_pc = 0x80020040u;
    c.replay();
    uint32_t pos = 0, kind = 0, pc = 0, addr = 0, exp = 0, act = 0;
    EXPECT_FALSE(psx_memtrace_replay_end(&pos, &kind, &pc, &addr, &exp, &act));
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(pos, c.position);
    EXPECT_EQ(g_memtrace.overrun != 0, c.overrun);
    if (c.kind != 0) {
      EXPECT_EQ(pc, 0x80020040u);
      EXPECT_EQ(addr, c.address);
      EXPECT_EQ(exp, c.expected);
      EXPECT_EQ(act, c.actual);
    }
  }
}

TEST_F(MemTraceTest, AFullBufferFailsTheRecordingAndRefusesTheReplay) {
  ASSERT_TRUE(psx_memtrace_record_begin());
  for (uint32_t i = 0; i < kMemTraceCapacity; i++) psx_mem_read8(kA + (i & 0xFF));
  EXPECT_EQ(g_memtrace.overflow, 0);
  EXPECT_EQ(psx_mem_read8(kB), 0u);
  EXPECT_EQ(g_memtrace.overflow, 1);
  uint32_t count = 0;
  EXPECT_FALSE(psx_memtrace_record_end(&count, nullptr));
  EXPECT_EQ(count, kMemTraceCapacity);
  EXPECT_FALSE(psx_memtrace_replay_begin());
  ASSERT_TRUE(psx_memtrace_record_begin()) << "a new recording clears the flag";
}

TEST_F(MemTraceTest, SuspendedAccessesAreNotRecorded) {
  ASSERT_TRUE(psx_memtrace_record_begin());
  psx_memtrace_suspend();
  psx_memtrace_suspend();
  psx_mem_read32(kA);
  psx_memtrace_resume();
  psx_mem_write32(kA, 1);
  psx_memtrace_resume();
  psx_memtrace_resume();  // never below 0
  EXPECT_EQ(g_memtrace.suspend_depth, 0);
  psx_mem_read32(kB);
  uint32_t count = 0;
  EXPECT_TRUE(psx_memtrace_record_end(&count, nullptr));
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(g_memtrace_records[0].address, kB);
}

TEST_F(MemTraceTest, BeginAndEndRefuseOutOfPhase) {
  uint32_t count = 0;
  EXPECT_FALSE(psx_memtrace_record_end(&count, nullptr));
  EXPECT_FALSE(psx_memtrace_replay_end(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(psx_memtrace_record_begin());
  EXPECT_FALSE(psx_memtrace_record_begin());
  EXPECT_FALSE(psx_memtrace_replay_begin());
  psx_memtrace_note_irq();
  EXPECT_EQ(g_memtrace.irq_during_record, 1);
  psx_memtrace_note_side_effect();
  uint32_t irq = 0;
  EXPECT_FALSE(psx_memtrace_record_end(&count, &irq)) << "an isolated-cache store spoils the record";
  EXPECT_EQ(irq, 1u);
  EXPECT_FALSE(psx_memtrace_replay_begin());
  ASSERT_TRUE(psx_memtrace_record_begin());
  psx_memtrace_abort();
  EXPECT_EQ(g_memtrace.state, 0u);
  EXPECT_TRUE(psx_memtrace_record_begin()) << "abort ends the phase";
}

TEST_F(MemTraceTest, LockstepArmingCounters) {
  GuestCpuContext ctx{};
  EXPECT_EQ(psx_lockstep_func_arm(&ctx, 0x80040000u), 0u) << "window off";
  psx_lockstep_func_window(0, 10);
  uint32_t token = psx_lockstep_func_arm(&ctx, 0x80040000u);
  ASSERT_NE(token, 0u);
  EXPECT_EQ(psx_lockstep_func_arm(&ctx, 0x80040100u), 0u);
  EXPECT_EQ(g_lockstep_func.skipped_conflict, 1u) << "already armed";
  psx_lockstep_func_finish(&ctx, token);
  EXPECT_EQ(g_lockstep_func.skipped_unhandled, 1u) << "no entry snapshot is taken";
  EXPECT_EQ(g_lockstep_func.armed, 0);
  EXPECT_EQ(psx_lockstep_func_arm(&ctx, 0x8000F000u), 0u) << "below 0x10000: not counted";
  g_irq_delivery.in_handler = 1;
  EXPECT_EQ(psx_lockstep_func_arm(&ctx, 0x80040000u), 0u);
  g_irq_delivery.in_handler = 0;
  EXPECT_EQ(g_lockstep_func.skipped_irq, 1u);
  psx_lockstep_func_window(5, 10);
  EXPECT_EQ(psx_lockstep_func_arm(&ctx, 0x80040000u), 0u);
  EXPECT_EQ(g_lockstep_func.skipped_disabled, 1u);
  EXPECT_EQ(g_lockstep_func.skipped_conflict, 1u);

  char json[512];
  size_t n = psx_lockstep_func_report(json, sizeof json);
  EXPECT_EQ(std::string(json, n),
            "{\"found\":0,\"kind\":\"none\",\"frame\":0,\"entry\":\"0x80040000\",\"pc\":\"0x00000000\","
            "\"addr\":\"0x00000000\",\"interp_expected\":\"0x00000000\",\"compiled_actual\":\"0x00000000\","
            "\"reg\":0,\"segments_checked\":0,\"skipped_irq\":1,\"skipped_overflow\":0,\"skipped_unhandled\":1,"
            "\"skipped_conflict\":1,\"skipped_disabled\":1,\"window\":[5,10],\"trace_ops\":0,\"replay_ops\":0,"
            "\"steps\":0,\"div_idx\":0,\"trace\":[]}");
  EXPECT_EQ(psx_lockstep_func_report(json, 16), 15u) << "cut to the buffer";
}

}  // namespace
