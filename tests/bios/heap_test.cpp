// Kernel heaps: best-fit allocation (0x2088), release with merging (0x21B0),
// the entry points with a fixed selector and the set-ups (0x2580-0x260F),
// the zeroed allocation (0x275C); free lists after each case and lockstep
// at every row.
#include <gtest/gtest.h>

#include "tests/bios/kernel_fixture.h"

namespace {

constexpr uint32_t kEnd = 0x6538, kHead0 = 0x6544, kHead1 = 0x6540;
constexpr uint32_t kArena = 0x110000;

struct Block {
  uint32_t at, size;
};

// Heap 0's free list as blocks (at most 16, to stop on a broken list).
std::vector<Block> free_list(uint32_t head = kHead0) {
  std::vector<Block> out;
  for (uint32_t b = kram32(head); b != kEnd && out.size() < 16; b = kram32(b)) out.push_back({b, kram32(b + 4)});
  return out;
}

void set_free_list(const std::vector<Block>& blocks, uint32_t head = kHead0) {
  kput32(head, blocks.empty() ? kEnd : blocks[0].at);
  for (size_t k = 0; k < blocks.size(); k++)
    kput_words(blocks[k].at, {k + 1 < blocks.size() ? blocks[k + 1].at : kEnd, blocks[k].size});
}

bool same(const std::vector<Block>& a, const std::vector<Block>& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); k++)
    if (a[k].at != b[k].at || a[k].size != b[k].size) return false;
  return true;
}

std::string show(const std::vector<Block>& l) {
  std::string s;
  char b[32];
  for (const Block& x : l) {
    std::snprintf(b, sizeof b, " %X:%X", x.at, x.size);
    s += b;
  }
  return s;
}

constexpr uint32_t A = kArena, B = kArena + 0x100, C = kArena + 0x200;

TEST(KernelHeap, AllocationTakesTheSmallestFit) {
  struct Case {
    const char* what;
    std::vector<Block> before;
    uint32_t request, v0;
    std::vector<Block> after;
    uint32_t block_size;  // written into the handed-out block
  } const kCases[] = {
      {"exact fit ahead of a larger lower block", {{A, 32}, {B, 24}}, 16, B + 8, {{A, 32}}, 24},
      {"equal sizes: the lower is split", {{A, 40}, {B, 40}}, 8, A + 8, {{A + 16, 24}, {B, 40}}, 16},
      {"first block exact: the head moves", {{A, 16}, {B, 40}}, 1, A + 8, {{B, 40}}, 16},
      {"split of a middle block", {{A, 8}, {B, 64}, {C, 8}}, 9, B + 8, {{A, 8}, {B + 24, 40}, {C, 8}}, 24},
      {"nothing fits", {{A, 16}, {B, 24}}, 17, 0, {{A, 16}, {B, 24}}, 0},
      {"a size that wraps to 0", {{A, 16}}, 0xFFFFFFF1u, 0, {{A, 16}}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    GuestCpuContext ctx = bios_kernel_setup();
    set_free_list(c.before);
    ctx.gpr[4] = c.request;
    ctx.gpr[5] = 0;
    ASSERT_TRUE(bios_run(&ctx, 0x2088));
    EXPECT_EQ(ctx.gpr[2], c.v0);
    EXPECT_TRUE(same(free_list(), c.after)) << show(free_list());
    if (c.v0) {
      EXPECT_EQ(kram32(c.v0 - 4), c.block_size);
    }
  }
  // Splitting the first free block leaves a1 = 0.
  GuestCpuContext ctx = bios_kernel_setup();
  set_free_list({{A, 40}}, kHead1);
  ctx.gpr[4] = 8;
  ctx.gpr[5] = 7;
  ASSERT_TRUE(bios_run(&ctx, 0x2088));
  EXPECT_EQ(ctx.gpr[5], 0u);
  EXPECT_EQ(kram32(kHead1), A + 16);
}

TEST(KernelHeap, ReleaseMergesTouchingNeighbours) {
  struct Case {
    const char* what;
    std::vector<Block> before;
    uint32_t block, size;  // the released block (header address) and its size field
    std::vector<Block> after;
  } const kCases[] = {
      {"into an empty heap: alone, size untouched", {}, B, 0x30, {{B, 0x30}}},
      {"below the head, touching it", {{B, 0x20}}, B - 0x40, 0x40, {{B - 0x40, 0x60}}},
      {"below the head, apart", {{B, 0x20}}, A, 0x40, {{A, 0x40}, {B, 0x20}}},
      {"touching both sides", {{A, 0x100}, {B + 0x40, 0x20}}, B, 0x40, {{A, 0x160}}},
      {"touching the lower side only", {{A, 0x100}, {C, 0x20}}, B, 0x40, {{A, 0x140}, {C, 0x20}}},
      {"touching the upper side only", {{A, 0x80}, {B + 0x40, 0x20}}, B, 0x40, {{A, 0x80}, {B, 0x60}}},
      {"between, apart", {{A, 0x80}, {C, 0x20}}, B, 0x40, {{A, 0x80}, {B, 0x40}, {C, 0x20}}},
      {"above the last, touching it", {{A, 0x100}}, B, 0x40, {{A, 0x140}}},
      {"above the last, apart", {{A, 0x80}}, B, 0x40, {{A, 0x80}, {B, 0x40}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    GuestCpuContext ctx = bios_kernel_setup();
    set_free_list(c.before);
    kput_words(c.block, {0x5A5A5A5A, c.size});
    ctx.gpr[4] = c.block + 8;
    ctx.gpr[5] = 0;
    ASSERT_TRUE(bios_run(&ctx, 0x21B0));
    EXPECT_TRUE(same(free_list(), c.after)) << show(free_list());
  }
  // Releasing 0, or into a heap never set up, writes nothing.
  GuestCpuContext ctx = bios_kernel_setup();
  kput32(kHead1, 0);
  kput_words(B, {0x1111, 0x40});
  for (uint32_t p : {0u, B + 8}) {
    ctx.gpr[4] = p;
    ctx.gpr[5] = 1;
    ASSERT_TRUE(bios_run(&ctx, 0x21B0));
    EXPECT_EQ(kram32(kHead1), 0u);
    EXPECT_EQ(kram32(B), 0x1111u);
  }
}

TEST(KernelHeap, SetUpAndTheFixedSelectorEntries) {
  struct Case {
    uint32_t routine, start, bytes, head, block, size;
  } const kCases[] = {
      {0x2598, 0x00100000, 0x10000, kHead0, 0x00100000, 0xFFF8},
      {0x2598, 0x00100003, 0x100, kHead0, 0x00100008, 0xF8},
      {0x25E0, 0x00100000, 0, kHead1, 0x00100000, 0xFFFFFFF8u},
  };
  for (const Case& c : kCases) {
    GuestCpuContext ctx = bios_kernel_setup();
    kput32(kHead0, 0xAAAA);
    kput32(kHead1, 0xBBBB);
    ctx.gpr[4] = c.start;
    ctx.gpr[5] = c.bytes;
    ASSERT_TRUE(bios_run(&ctx, c.routine));
    EXPECT_EQ(kram32(c.head), c.block);
    EXPECT_EQ(kram32(c.head == kHead0 ? kHead1 : kHead0), c.head == kHead0 ? 0xBBBBu : 0xAAAAu);
    EXPECT_EQ(kram32(c.block), kEnd);
    EXPECT_EQ(kram32(c.block + 4), c.size);
    EXPECT_EQ(ctx.gpr[2], kEnd);
    EXPECT_EQ(ctx.gpr[3], 0xFFFFFFF8u);
  }
  // After set-up, allocate 8 through 0x2580 and give it back through 0x2588;
  // the heap 1 entries leave heap 0 alone.
  GuestCpuContext ctx = bios_kernel_setup();
  ctx.gpr[4] = 0x00100000;
  ctx.gpr[5] = 0x10000;
  ASSERT_TRUE(bios_run(&ctx, 0x2598));
  ctx.gpr[4] = 8;
  ASSERT_TRUE(bios_run(&ctx, 0x2580));
  EXPECT_EQ(ctx.gpr[2], 0x00100008u);
  EXPECT_TRUE(same(free_list(), {{0x00100010, 0xFFE8}})) << show(free_list());
  kput32(kHead1, kEnd);
  ctx.gpr[4] = 8;
  ASSERT_TRUE(bios_run(&ctx, 0x25C8));
  EXPECT_EQ(ctx.gpr[2], 0u) << "heap 1 has no free block";
  ctx.gpr[4] = 0x00100008;
  ASSERT_TRUE(bios_run(&ctx, 0x2588));
  EXPECT_TRUE(same(free_list(), {{0x00100000, 0xFFF8}})) << show(free_list());
}

TEST(KernelHeap, ZeroedAllocationHandsTheBlockToA0Function2B) {
  for (uint32_t n : {3u, 0x40000003u}) {  // 3 x 4 = 12; so is the product's low 32 bits
    GuestCpuContext ctx = bios_kernel_setup();
    set_free_list({{A, 0x100}});
    kput32(0x200 + 0x2B * 4, stand_in(1, 0x44));
    ctx.gpr[4] = n;
    ctx.gpr[5] = 4;
    ASSERT_TRUE(bios_run(&ctx, 0x275C));
    ASSERT_EQ(call_log().size(), 1u);
    EXPECT_EQ(call_log()[0], (LoggedCall{1, A + 8, 0}));
    EXPECT_EQ(ctx.gpr[6], 12u) << "a2 = the byte count";
    EXPECT_EQ(ctx.gpr[2], 0x44u);
    EXPECT_EQ(ctx.gpr[29], kTestSp);
  }
}

TEST(KernelHeap, AgreesWithTheInterpreterAtEveryRow) {
  GuestCpuContext ctx = bios_kernel_setup();
  set_free_list({{A, 0x40}, {B, 0x40}, {C, 0x20}});
  kput_words(B + 0x40, {0, 0x40});
  // Registers as a poll inside the walks leaves them: a0 a size or a
  // payload, a3 the block, t0/t1 list blocks.
  ctx.gpr[4] = B + 0x48;
  ctx.gpr[5] = 0;
  ctx.gpr[6] = 0x40;
  ctx.gpr[7] = B + 0x40;
  ctx.gpr[8] = B;
  ctx.gpr[9] = A;
  ctx.gpr[10] = 0;  // t2 as the lui left it; the word at 0 then reads as the list's end
  kput32(0, kEnd);
  ctx.gpr[2] = A;
  ctx.gpr[3] = kEnd;
  kput32(0x200 + 0x2B * 4, stand_in(1, 0));
  EXPECT_EQ(bios_lockstep_range(ctx, 0x2088, 0x2308), "");
  EXPECT_EQ(bios_lockstep_range(ctx, 0x2580, 0x2610), "");
  EXPECT_EQ(bios_lockstep_range(ctx, 0x275C, 0x279C), "");
}

}  // namespace

namespace {

// ---- resize (0x2308, 0x2520) ----

struct ResizeCase {
  const char* what;
  std::vector<Block> before;
  uint32_t block, old_size, request;  // the resized block (header) and its size field; the new payload size
  uint32_t v0;                        // 1 stands for "the same P"
  std::vector<Block> after;
  uint32_t new_size;                  // the size field of the block at v0 (when v0 != 0)
};

TEST(KernelHeap, ResizeInPlaceOrByMoving) {
  const ResizeCase kCases[] = {
      {"same block size", {{C, 0x20}}, B, 24, 9, 1, {{C, 0x20}}, 24},
      {"shrink: a header alone, apart", {{C, 0x20}}, B, 40, 24, 1, {{B + 32, 8}, {C, 0x20}}, 32},
      {"shrink: merged with the next block", {{B + 40, 0x20}}, B, 40, 24, 1, {{B + 32, 0x28}}, 32},
      {"shrink in a heap without free blocks", {}, B, 0x40, 8, 1, {{B + 16, 0x30}}, 16},
      {"shrink in the walk, merged", {{A, 0x10}, {B + 0x40, 0x20}}, B, 0x40, 8, 1,
       {{A, 0x10}, {B + 16, 0x50}}, 16},
      {"grow without free blocks: 0", {}, B, 0x20, 0x40, 0, {}, 0},
      {"grow into a block of exactly the need", {{B + 0x20, 0x20}}, B, 0x20, 0x38, 1, {}, 0x40},
      {"grow into a larger block", {{A, 0x10}, {B + 0x20, 0x40}}, B, 0x20, 0x38, 1,
       {{A, 0x10}, {B + 0x40, 0x20}}, 0x40},
      {"grow by moving: allocated for the request, the old block released", {{A, 0x80}, {B + 0x30, 0x10}}, B,
       0x20, 0x30, A + 8, {{A + 0x38, 0x48}, {B, 0x20}, {B + 0x30, 0x10}}, 0x38},
      {"grow by moving, merged on release", {{A, 0x80}, {B + 0x20, 0x10}}, B, 0x20, 0x30, A + 8,
       {{A + 0x38, 0x48}, {B, 0x30}}, 0x38},
  };
  for (const ResizeCase& c : kCases) {
    SCOPED_TRACE(c.what);
    GuestCpuContext ctx = bios_kernel_setup();
    set_free_list(c.before);
    kput32(B - 8, 0x5555);  // not a free block's business
    kput_words(B, {0xB10C, c.old_size});
    for (uint32_t k = 8; k < c.old_size; k += 4) kput32(B + k, 0xC0DE0000u + k);
    ctx.gpr[4] = B + 8;
    ctx.gpr[5] = c.request;
    ctx.gpr[6] = 0;
    ASSERT_TRUE(bios_run(&ctx, 0x2308));
    const uint32_t want = c.v0 == 1 ? B + 8 : c.v0;
    EXPECT_EQ(ctx.gpr[2], want);
    EXPECT_TRUE(same(free_list(), c.after)) << show(free_list());
    if (want != 0) {
      EXPECT_EQ(kram32(want - 4), c.new_size);
      for (uint32_t k = 8; k < c.old_size && k < c.new_size; k += 4)
        EXPECT_EQ(kram32(want - 8 + k), 0xC0DE0000u + k) << "payload word " << k;
    }
    EXPECT_EQ(ctx.gpr[29], kTestSp);
  }
}

TEST(KernelHeap, ResizeOfNothingAllocatesAndToZeroReleases) {
  GuestCpuContext ctx = bios_kernel_setup();
  set_free_list({{A, 0x40}}, kHead1);
  ctx.gpr[4] = 0;
  ctx.gpr[5] = 8;
  ctx.gpr[6] = 1;
  ASSERT_TRUE(bios_run(&ctx, 0x2308));
  EXPECT_EQ(ctx.gpr[2], A + 8);
  EXPECT_EQ(kram32(kTestSp - 32 + 28), 0u) << "no frame";
  ctx.gpr[4] = A + 8;
  ctx.gpr[5] = 0;
  ctx.gpr[6] = 1;
  ASSERT_TRUE(bios_run(&ctx, 0x2308));
  EXPECT_EQ(ctx.gpr[2], 0u);
  EXPECT_TRUE(same(free_list(kHead1), {{A, 0x40}})) << show(free_list(kHead1));
}

TEST(KernelHeap, ResizeAgreesWithTheInterpreterAtEveryRow) {
  GuestCpuContext ctx = bios_kernel_setup();
  set_free_list({{A, 0x40}, {B + 0x20, 0x40}, {C, 0x20}});
  kput_words(B, {0, 0x20});
  kput32(0, kEnd);
  // t0 N, t1 O, t2 h, t3 E, t4 P; a0 the head word or prev, v0 head or
  // next, v1 the end marker; the copy's pointers inside the two blocks.
  ctx.gpr[4] = kHead0;
  ctx.gpr[5] = 0x38;
  ctx.gpr[6] = 0;
  ctx.gpr[8] = 0x40;
  ctx.gpr[9] = 0x20;
  ctx.gpr[10] = B;
  ctx.gpr[11] = B + 0x20;
  ctx.gpr[12] = B + 8;
  ctx.gpr[2] = B + 0x20;
  ctx.gpr[3] = kEnd;
  ctx.gpr[7] = B + 0x38;  // a3: the shrink flag (non-zero) and R alike
  ctx.gpr[29] = kTestSp - 32;
  kput32(kTestSp - 32 + 28, kBiosTestReturn);
  EXPECT_EQ(bios_lockstep_range(ctx, 0x2308, 0x2580), "");
}

}  // namespace
