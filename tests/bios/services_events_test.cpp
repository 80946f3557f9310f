// The service dispatchers (0xA0, 0xB0, 0xC0 through 0x2A80-0x2AC0, the
// fourth at 0x2AE0), the call report hand-off, the A0 0x3F entry, the delay
// loop, and event delivery and re-arming over the GuestEvcb table.
#include <gtest/gtest.h>

#include "tests/bios/kernel_fixture.h"
#include "tests/support/mips_words.h"

void func_00002AFC(GuestCpuContext* ctx);

namespace {

TEST(KernelServices, DispatchThroughTheirTables) {
  struct Case {
    uint32_t entry, number, table_word, tag;
  } const kCases[] = {
      {0xA0, 5, 0x200 + 5 * 4, 0xA0},
      {0xB0, 7, 0x49CC + 7 * 4, 0xB0},
      {0xC0, 3, 0x494C + 3 * 4, 0xC0},
      {0xC0, 32, 0x49CC, 0xC0},  // C0 numbers from 32 read B0 entries
      {0xB0, 0, 0x49CC, 0xB0},
      {0x2AE0, 1, 0x4B80, 0x4B7C},  // the fourth keeps its table base in t0
      {0x2B14, 0x3F, 0x200 + 0x3F * 4, 0xA0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.entry << " " << c.number);
    GuestCpuContext ctx = bios_kernel_setup();
    const uint32_t fn = stand_in(1, 0x77);
    kput32(c.table_word, fn);
    ctx.gpr[9] = c.entry == 0x2B14 ? 0 : c.number;
    ctx.gpr[4] = 0x1111;
    ctx.gpr[5] = 0x2222;
    ctx.gpr[6] = 0x3333;
    ctx.gpr[7] = 0x4444;
    ASSERT_TRUE(bios_run(&ctx, c.entry));
    ASSERT_EQ(call_log().size(), 1u);
    EXPECT_EQ(call_log()[0], (LoggedCall{1, 0x1111, 0x2222}));
    EXPECT_EQ(ctx.gpr[8], c.tag);
    EXPECT_EQ(ctx.gpr[10], fn) << "t2 = the function's address";
    EXPECT_EQ(ctx.gpr[2], 0x77u) << "the service's result reaches the caller";
    EXPECT_EQ(ctx.gpr[6], 0x3333u);
    EXPECT_EQ(ctx.gpr[7], 0x4444u);
    EXPECT_EQ(ctx.gpr[29], kTestSp);
  }
}

TEST(KernelServices, CallReportPassesTagNumberAndCaller) {
  GuestCpuContext ctx = bios_kernel_setup();
  ctx.gpr[8] = 0xB0;
  ctx.gpr[9] = 0x5D;
  ctx.gpr[31] = 0x80012344u;
  func_00002AFC(&ctx);
  EXPECT_EQ(ctx.pc, 0xBFC05C8Cu);
  EXPECT_EQ(ctx.gpr[2], 0xBFC05C8Cu);
  EXPECT_EQ(ctx.gpr[4], 0xB0u);
  EXPECT_EQ(ctx.gpr[5], 0x5Du);
  EXPECT_EQ(ctx.gpr[6], 0x80012344u);
}

TEST(KernelServices, DelayLoopLeavesTheWordCountedDown) {
  for (uint32_t count : {0u, 5u}) {
    GuestCpuContext ctx = bios_kernel_setup();
    ctx.gpr[4] = count;
    ASSERT_TRUE(bios_run(&ctx, 0x2B20));
    EXPECT_EQ(ctx.gpr[2], 0u);
    EXPECT_EQ(ctx.gpr[3], 0xFFFFFFFFu);
    EXPECT_EQ(kram32(kTestSp), 0xFFFFFFFFu);
  }
}

TEST(KernelServices, AgreeWithTheInterpreterAtEveryRow) {
  GuestCpuContext ctx = bios_kernel_setup();
  kput32(0x200 + 4 * 3, stand_in(1, 0));
  kput32(0x49CC + 4 * 3, stand_in(2, 0));
  kput32(0x494C + 4 * 3, stand_in(3, 0));
  kput32(0x4B7C + 4 * 3, stand_in(4, 0));
  ctx.gpr[9] = 3;
  ctx.gpr[4] = 2;  // the delay loop's count
  kput32(kTestSp, 2);
  EXPECT_EQ(bios_lockstep_range(ctx, 0x2A80, 0x2B5C), "");
}

// ---- events ----

constexpr uint32_t kClass = 0xF0000011u, kSpec = 0x0004;

struct Evcb {
  uint32_t cls, status, spec, mode, handler;
};

void put_events(const std::vector<Evcb>& events) {
  uint32_t a = kEventTable;
  for (const Evcb& e : events) {
    kput_words(a, {e.cls, e.status, e.spec, e.mode, e.handler, 0xAAAA, 0xBBBB});
    a += 28;
  }
  kput32(0x124, uint32_t(28 * events.size()));
}

uint32_t status(int n) { return kram32(kEventTable + 28u * uint32_t(n) + 4); }

TEST(KernelEvents, DeliveryMarksOrCallsTheMatchingBlocks) {
  GuestCpuContext ctx = bios_kernel_setup();
  // A handler that clobbers a0 and a1: the walk keeps comparing with the
  // class and spec it was called with.
  using namespace mips;
  const uint32_t clobber = kStandIns + 0x800;
  put(clobber, {addiu(4, 0, 0), jr(31), addiu(5, 0, 0)});
  put_events({
      {kClass, 0x2000, kSpec, 0x2000, 0},              // delivered
      {kClass, 0x2000, kSpec, 0x2000, 0},              // both of them
      {kClass, 0x2000, kSpec, 0x1000, 0},              // handler mode without a handler: nothing
      {kClass, 0x1000, kSpec, 0x2000, 0},              // opened, not enabled: skipped
      {kClass, 0x2000, kSpec + 1, 0x2000, 0},          // spec differs
      {kClass + 1, 0x2000, kSpec, 0x2000, 0},          // class differs
      {kClass, 0x2000, kSpec, 0x1000, stand_in(1, 0)}, // called, stays enabled
      {kClass, 0x2000, kSpec, 0x1000, clobber},
      {kClass, 0x2000, kSpec, 0x2000, 0},              // after the clobbering handler
      {kClass, 0x4000, kSpec, 0x2000, 0},              // already delivered: left
  });
  ctx.gpr[4] = kClass;
  ctx.gpr[5] = kSpec;
  ASSERT_TRUE(bios_run(&ctx, 0x2610));
  const uint32_t want[] = {0x4000, 0x4000, 0x2000, 0x1000, 0x2000, 0x2000, 0x2000, 0x2000, 0x4000, 0x4000};
  for (int n = 0; n < 10; n++) EXPECT_EQ(status(n), want[n]) << "block " << n;
  ASSERT_EQ(call_log().size(), 1u);
  EXPECT_EQ(call_log()[0], (LoggedCall{1, kClass, kSpec}));
  EXPECT_EQ(ctx.gpr[2], 0u);
  EXPECT_EQ(ctx.gpr[4], kClass) << "a0 and a1 reloaded after each call";
  EXPECT_EQ(ctx.gpr[5], kSpec);
  EXPECT_EQ(ctx.gpr[29], kTestSp);
}

TEST(KernelEvents, EmptyTableAndReArming) {
  GuestCpuContext ctx = bios_kernel_setup();
  put_events({});
  ctx.gpr[4] = kClass;
  ctx.gpr[5] = kSpec;
  ASSERT_TRUE(bios_run(&ctx, 0x2610));
  EXPECT_EQ(ctx.gpr[2], 0u);

  put_events({
      {kClass, 0x4000, kSpec, 0x2000, 0},  // re-armed
      {kClass, 0x4000, kSpec, 0x1000, 0},  // handler mode: left
      {kClass, 0x4000, kSpec + 1, 0x2000, 0},
      {kClass, 0x2000, kSpec, 0x2000, 0},
  });
  ctx.gpr[4] = kClass;
  ctx.gpr[5] = kSpec;
  ASSERT_TRUE(bios_run(&ctx, 0x26E4));
  const uint32_t want[] = {0x2000, 0x4000, 0x4000, 0x2000};
  for (int n = 0; n < 4; n++) EXPECT_EQ(status(n), want[n]) << "block " << n;
  EXPECT_EQ(ctx.gpr[2], kEventTable + 4 * 28) << "v0 = where the walk ended";
}

TEST(KernelEvents, AgreeWithTheInterpreterAtEveryRow) {
  GuestCpuContext ctx = bios_kernel_setup();
  put_events({{kClass, 0x2000, kSpec, 0x2000, 0}, {kClass, 0x4000, kSpec, 0x1000, stand_in(1, 0)}});
  ctx.gpr[4] = kClass;
  ctx.gpr[5] = kSpec;
  // The walks' registers as a poll inside them leaves them.
  ctx.gpr[16] = kEventTable;
  ctx.gpr[17] = kEventTable + 56;
  ctx.gpr[18] = 0x2000;
  ctx.gpr[2] = kEventTable;
  ctx.gpr[6] = kEventTable + 56;
  ctx.gpr[7] = 0x4000;
  ctx.gpr[3] = stand_in(1, 0);
  ctx.gpr[29] = kTestSp - 32;
  EXPECT_EQ(bios_lockstep_range(ctx, 0x2610, 0x275C), "");
}

}  // namespace
