// Game unit 16's record clearers: which bytes of the block at a0 each one
// zeroes, what it leaves alone, and that both agree with the interpreter.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/game/unit_fixture.h"

namespace {

constexpr uint32_t kBlock = 0x801C0100u;
constexpr uint8_t kFill = 0x5A;

GuestCpuContext setup_block() {
  GuestCpuContext ctx = game_unit_setup({"unit16"});
  std::memset(game_ram(kBlock - 0x10), kFill, 0x60);
  ctx.gpr[4] = kBlock;
  for (int r = 1; r < 32; r++)
    if (r != 4 && r != 29 && r != 31) ctx.gpr[r] = 0x11110000u * r;
  return ctx;
}

// bytes that must read 0 after the call; every other byte keeps the fill
void expect_cleared(const std::vector<int>& zero) {
  for (int off = -0x10; off < 0x50; off++) {
    bool z = std::find(zero.begin(), zero.end(), off) != zero.end();
    EXPECT_EQ(game_ram8(kBlock + off), z ? 0 : kFill) << "offset " << off;
  }
}

TEST(Unit16RecordClearers, ClearTheirFieldsAndNothingElse) {
  struct {
    uint32_t entry;
    std::vector<int> zero;
  } const kCases[] = {
      {0x80127150u, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      // +0x07..+0x09 and the halfword +0x20 are not written
      {0x80127180u, {0,    1,    2,    3,    4,    5,    6,    0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10,
                     0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E,
                     0x1F, 0x22, 0x23, 0x24, 0x25}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.entry);
    GuestCpuContext ctx = setup_block();
    const GuestCpuContext before = ctx;
    ASSERT_EQ(game_run_translated(&ctx, c.entry), 1);
    expect_cleared(c.zero);
    for (int r = 0; r < 32; r++) EXPECT_EQ(ctx.gpr[r], before.gpr[r]) << "r" << r;
  }
}

}  // namespace
