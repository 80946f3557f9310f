// The kernel's memory fill at 0x540: the bytes and words it writes for each
// path (empty, byte loop, aligned blocks, tails, whole-register fill word),
// the jump table it reads at run time, and lockstep at every row.
#include <gtest/gtest.h>

#include "core/memory_map.h"
#include "tests/bios/kernel_fixture.h"

void func_00000540(GuestCpuContext* ctx);

namespace {

constexpr uint32_t kDest = 0x40000;
constexpr uint8_t kOld = 0xEE;

GuestCpuContext fill_setup(uint32_t dest, uint32_t value, uint32_t count) {
  GuestCpuContext ctx = bios_kernel_setup();
  for (uint32_t a = kDest - 0x10; a < kDest + 0x240; a++) g_ram[a] = kOld;
  ctx.gpr[4] = dest;
  ctx.gpr[5] = value;
  ctx.gpr[6] = count;
  return ctx;
}

TEST(KernelMemoryFill, WritesTheBytesAndWordsOfEachPath) {
  struct Case {
    uint32_t dest, value, count;
    uint32_t word;  // value of the block words (when a block is written)
  } const kCases[] = {
      {kDest, 0xAB, 0, 0},              // nothing, returns through 0x6F0
      {kDest + 1, 0xAB, 31, 0},         // byte loop only
      {kDest, 0xAB, 32, 0},             // no alignment byte, no block, 32 tail bytes
      {kDest, 0xAB, 0x100, 0xABABABABu},  // one block, no tail
      {kDest + 1, 0x1234, 0x123, 0x36363634u},  // 3 alignment bytes, one block, tail 0x20
      {kDest + 3, 0x1FF, 0x210, 0xFFFFFFFFu},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.dest << " " << c.value << " " << c.count);
    GuestCpuContext ctx = fill_setup(c.dest, c.value, c.count);
    ASSERT_TRUE(bios_run(&ctx, 0x540));
    // The long path takes k = dest & 3 off the count whatever number of
    // alignment bytes it stores (4 - k), so it writes 4 - 2k bytes more.
    const uint32_t k = c.count >= 32 ? (c.dest & 3) : 0;
    const uint32_t align = k ? 4 - k : 0;
    const uint32_t blocks = c.count >= 32 ? ((c.count - k) >> 8) : 0;
    const uint32_t end = c.dest + align + c.count - k;
    EXPECT_EQ(ctx.gpr[2], c.dest);
    EXPECT_EQ(ctx.gpr[4], end) << "a0 ends one past the last byte";
    for (uint32_t a = kDest - 0x10; a < kDest + 0x240; a++) {
      uint8_t want = kOld;
      if (a >= c.dest && a < end) {
        const uint32_t off = a - c.dest;
        const bool in_block = off >= align && off < align + blocks * 256;
        want = in_block ? uint8_t(c.word >> (8 * (a & 3))) : uint8_t(c.value);
      }
      ASSERT_EQ(kram8(a), want) << "byte at 0x" << std::hex << a;
    }
  }
}

TEST(KernelMemoryFill, ReadsItsJumpTableAtRunTime) {
  // Entry 1 of a kernel image pointing outside the four known entries: the
  // routine leaves for that word before any word is written.
  GuestCpuContext ctx = fill_setup(kDest + 1, 0x11, 0x40);
  kernel_image_put32(0x5AC, kStandIns);
  kput32(kStandIns, 0x03E00008u);  // jr ra
  kput32(kStandIns + 4, 0);
  ASSERT_TRUE(bios_run(&ctx, 0x540));
  EXPECT_EQ(kram32(kDest), 0xEEEEEEEEu);
  EXPECT_EQ(kram32(kDest + 4), 0xEEEEEEEEu);
  EXPECT_EQ(ctx.gpr[9], 0x40u - 1) << "t1 holds the remainder of count - k";
}

TEST(KernelMemoryFill, ResumesAtItsSelectorAndRunsForeignSelectorsFromTheStart) {
  // Selector 0xBFC1E51C resumes at 0x548 (the count test), skipping v0 = a0.
  GuestCpuContext ctx = fill_setup(kDest, 0x5A, 4);
  ctx.gpr[2] = 0x1234;
  ctx.pc = 0xBFC1E51Cu;
  func_00000540(&ctx);
  EXPECT_EQ(ctx.pc, kBiosTestReturn);
  EXPECT_EQ(ctx.gpr[2], 0x1234u);
  EXPECT_EQ(kram32(kDest), 0x5A5A5A5Au);

  ctx = fill_setup(kDest, 0x5A, 4);
  ctx.pc = 0x12345678u;
  func_00000540(&ctx);
  EXPECT_EQ(ctx.gpr[2], kDest) << "ran from the start";
}

TEST(KernelMemoryFill, AgreesWithTheInterpreterAtEveryRow) {
  // Registers as a poll at each row would leave them: a0's alignment fits
  // the entry, a2 is the count or the byte loop's last address, t0 the
  // blocks left, t1 the tail.
  struct Row {
    uint32_t key, a0, a2;
  } const kRows[] = {
      {0x540, kDest + 1, 0x123}, {0x548, kDest + 1, 0x123}, {0x554, kDest, 5},
      {0x55C, kDest, kDest + 4}, {0x568, kDest, 0},         {0x56C, kDest + 1, 0x123},
      {0x5B8, kDest + 1, 0x120}, {0x5C0, kDest + 2, 0x120}, {0x5C8, kDest + 3, 0x120},
      {0x5D0, kDest, 0x120},     {0x5D4, kDest, 0x120},     {0x5D8, kDest, 0x120},
      {0x6E0, kDest, 0},         {0x6E8, kDest, kDest + 3}, {0x6F0, kDest, 0},
  };
  ASSERT_EQ(bios_kernel_keys(0x540, 0x6F8).size(), std::size(kRows));
  for (const Row& r : kRows) {
    GuestCpuContext ctx = fill_setup(r.a0, 0x77, r.a2);
    ctx.gpr[8] = 1;
    ctx.gpr[9] = 3;
    EXPECT_EQ(bios_lockstep_key(ctx, r.key, 0x540, 0x6F8), "") << std::hex << r.key;
  }
}

}  // namespace
