// GTE register accessors, normalisation and the suspension switches.
//
// Case groups:
//   GteRegisters.Ir* / Irgb* / Orgb*   IR writes and the packed colour
//   GteRegisters.Sxy*                  the screen-XY FIFO
//   GteRegisters.Lzcr*                 leading-bit count
//   GteRegisters.Flag* / HRegister*    control writes and sign extension
//   GteRegisters.*Numbers*             register numbers out of range
//   GteRegisters.Reads* / Writes*      read conversions, write normalisation
//   GteSuspend.*                       suspension switches and generation bumps
#include <gtest/gtest.h>

#include <cstring>

#include "core/guest_context.h"
#include "devices/gte.h"
#include "devices/gte_caches.h"
#include "devices/gte_nclip.h"
#include "tests/support/machine.h"

namespace {

class GteRegisters : public ::testing::Test {
 protected:
  void SetUp() override { test_reset_machine(); }
  GuestCpuContext ctx{};
};

TEST_F(GteRegisters, IrWriteSignExtendsAndFeedsOrgb) {
  psx_gte_write_data(&ctx, 9, 0x12345);
  EXPECT_EQ(ctx.gte_data[9], 0x00002345u);
  EXPECT_EQ(psx_gte_read_data(&ctx, 29) & 0x1F, 31u);  // 0x2345 >> 7 saturates at 31
  psx_gte_write_data(&ctx, 9, 0x8000);
  EXPECT_EQ(ctx.gte_data[9], 0xFFFF8000u);
  EXPECT_EQ(psx_gte_read_data(&ctx, 29) & 0x1F, 0u);  // negative reads as 0
  psx_gte_write_data(&ctx, 11, 0x0380);                // IR3 = 7 << 7
  EXPECT_EQ(psx_gte_read_data(&ctx, 28), 7u << 10);
  EXPECT_EQ(ctx.gte_data[28], 7u << 10);
  EXPECT_EQ(ctx.gte_data[29], 7u << 10);
  psx_gte_write_data(&ctx, 8, 0x18000);  // IR0: sign-extends, no colour side effect
  EXPECT_EQ(ctx.gte_data[8], 0xFFFF8000u);
  EXPECT_EQ(ctx.gte_data[28], 7u << 10);
}

TEST_F(GteRegisters, IrgbWriteSetsIrAndOrgbWriteIsDropped) {
  psx_gte_write_data(&ctx, 28, 0xFFFF7FFF);
  EXPECT_EQ(ctx.gte_data[9], 0xF80u);
  EXPECT_EQ(ctx.gte_data[10], 0xF80u);
  EXPECT_EQ(ctx.gte_data[11], 0xF80u);
  EXPECT_EQ(psx_gte_read_data(&ctx, 28), 0x7FFFu);
  EXPECT_EQ(psx_gte_read_data(&ctx, 29), 0x7FFFu);
  psx_gte_write_data(&ctx, 29, 0);
  EXPECT_EQ(psx_gte_read_data(&ctx, 29), 0x7FFFu);
  EXPECT_EQ(ctx.gte_data[9], 0xF80u);
  psx_gte_write_data(&ctx, 28, (3u << 10) | (2u << 5) | 1u);
  EXPECT_EQ(ctx.gte_data[9], 1u << 7);
  EXPECT_EQ(ctx.gte_data[10], 2u << 7);
  EXPECT_EQ(ctx.gte_data[11], 3u << 7);
}

TEST_F(GteRegisters, SxypWritesPushTheFifo) {
  psx_gte_write_data(&ctx, 15, 0xAAAA0001);
  psx_gte_write_data(&ctx, 15, 0xBBBB0002);
  psx_gte_write_data(&ctx, 15, 0xCCCC0003);
  EXPECT_EQ(ctx.gte_data[12], 0xAAAA0001u);
  EXPECT_EQ(ctx.gte_data[13], 0xBBBB0002u);
  EXPECT_EQ(ctx.gte_data[14], 0xCCCC0003u);
  EXPECT_EQ(ctx.gte_data[15], 0xCCCC0003u);
  EXPECT_EQ(psx_gte_read_data(&ctx, 15), 0xCCCC0003u);
  psx_gte_write_data(&ctx, 14, 0x12345678);  // SXY2 carries SXYP along, no push
  EXPECT_EQ(ctx.gte_data[15], 0x12345678u);
  EXPECT_EQ(ctx.gte_data[13], 0xBBBB0002u);
  psx_gte_write_data(&ctx, 12, 0x00010002);  // SXY0 alone
  EXPECT_EQ(ctx.gte_data[12], 0x00010002u);
  EXPECT_EQ(ctx.gte_data[14], 0x12345678u);
}

TEST_F(GteRegisters, LzcrCountsLeadingBitsEqualToTheSign) {
  const struct { uint32_t lzcs, lzcr; } kCases[] = {
      {0, 32}, {0xFFFFFFFF, 32}, {1, 31}, {0xFFFFFFFE, 31}, {0x40000000, 1},
      {0x80000000, 1}, {0x00008000, 16}, {0xFFFF0000, 16}, {0x7FFFFFFF, 1},
  };
  for (const auto& c : kCases) {
    psx_gte_write_data(&ctx, 30, c.lzcs);
    EXPECT_EQ(psx_gte_read_data(&ctx, 31), c.lzcr) << std::hex << c.lzcs;
    EXPECT_EQ(ctx.gte_data[31], c.lzcr) << std::hex << c.lzcs;
    psx_gte_write_data(&ctx, 31, 5);  // dropped
    EXPECT_EQ(ctx.gte_data[31], c.lzcr);
  }
}

TEST_F(GteRegisters, FlagWritesKeepBits12To30AndDeriveBit31) {
  const struct { uint32_t written, stored; } kCases[] = {
      {0x00001234, 0x00001000}, {0x00002000, 0x80002000}, {0x00040000, 0x80040000},
      {0x00080000, 0x00080000}, {0x80000000, 0x00000000}, {0xFFFFFFFF, 0xFFFFF000},
  };
  for (const auto& c : kCases) {
    psx_gte_write_control(&ctx, 31, c.written);
    EXPECT_EQ(psx_gte_read_control(&ctx, 31), c.stored) << std::hex << c.written;
  }
}

TEST_F(GteRegisters, HRegisterReadsSignExtendedButProjectsUnsigned) {
  psx_gte_write_control(&ctx, 26, 0x0000FFFF);
  EXPECT_EQ(psx_gte_read_control(&ctx, 26), 0xFFFFFFFFu);
  EXPECT_EQ(ctx.gte_ctrl[26], 0xFFFFFFFFu);
  // RTPS with SZ3 = 0x8000 (TRZ, V0 = 0): 65535 / 32768 in 16.16 is
  // about 0x1FFFE; a signed H of -1 would overflow the division instead.
  psx_gte_write_control(&ctx, 7, 0x8000);
  psx_gte_write_control(&ctx, 27, 1);  // DQA = 1: MAC0 shows the quotient
  psx_gte_execute_uncharged(&ctx, 0x00080001);
  EXPECT_EQ(ctx.gte_ctrl[31] & (1u << 17), 0u);
  EXPECT_NEAR(double(ctx.gte_data[24]), 65535.0 * 2.0, 3.0);
}

TEST_F(GteRegisters, ControlSignExtensionMask) {
  for (uint32_t n = 0; n < 32; ++n) {
    if (n == 31) continue;
    psx_gte_write_control(&ctx, n, 0x0001C000);
    bool extended = n == 4 || n == 12 || n == 20 || n == 26 || n == 27 || n == 29 || n == 30;
    EXPECT_EQ(psx_gte_read_control(&ctx, n), extended ? 0xFFFFC000u : 0x0001C000u) << n;
  }
}

TEST_F(GteRegisters, RegisterNumbersOutOfRangeReadZeroAndAreIgnored) {
  for (uint32_t i = 0; i < 32; ++i) ctx.gte_data[i] = ctx.gte_ctrl[i] = 0x11111111;
  GuestCpuContext before = ctx;
  EXPECT_EQ(psx_gte_read_data(&ctx, 32), 0u);
  EXPECT_EQ(psx_gte_read_control(&ctx, 200), 0u);
  psx_gte_write_data(&ctx, 32, 5);
  psx_gte_write_control(&ctx, 63, 5);
  EXPECT_EQ(std::memcmp(&before, &ctx, sizeof ctx), 0);
  // The number is taken as a byte: 0x109 is register 9.
  EXPECT_EQ(psx_gte_read_data(&ctx, 0x109), 0x1111u);
}

TEST_F(GteRegisters, ReadsConvertWithoutNormalising) {
  ctx.gte_data[1] = 0x0001FFFF;   // VZ0
  ctx.gte_data[7] = 0xFFFF8000;   // OTZ
  ctx.gte_data[17] = 0xABCD1234;  // SZ1
  ctx.gte_data[14] = 0x00050006;
  ctx.gte_data[15] = 0x99999999;  // stale SXYP
  GuestCpuContext before = ctx;
  EXPECT_EQ(psx_gte_read_data(&ctx, 1), 0xFFFFFFFFu);
  EXPECT_EQ(psx_gte_read_data(&ctx, 7), 0x8000u);
  EXPECT_EQ(psx_gte_read_data(&ctx, 17), 0x1234u);
  EXPECT_EQ(psx_gte_read_data(&ctx, 15), 0x00050006u);
  EXPECT_EQ(std::memcmp(&before, &ctx, sizeof ctx), 0);
}

TEST_F(GteRegisters, WritesNormaliseTheWholeFileButLeaveFlag) {
  ctx.gte_data[1] = 0x0001FFFF;
  ctx.gte_data[15] = 0x99999999;
  ctx.gte_ctrl[4] = 0x00018000;    // RT33
  ctx.gte_ctrl[31] = 0x00000FFF;   // FLAG junk is left alone by normalisation
  psx_gte_write_data(&ctx, 0, 0x00020003);
  EXPECT_EQ(ctx.gte_data[0], 0x00020003u);
  EXPECT_EQ(ctx.gte_data[1], 0xFFFFFFFFu);
  EXPECT_EQ(ctx.gte_data[15], ctx.gte_data[14]);
  EXPECT_EQ(ctx.gte_ctrl[4], 0xFFFF8000u);
  EXPECT_EQ(ctx.gte_ctrl[31], 0x00000FFFu);
}

TEST_F(GteRegisters, StateLoadNormalisesAndInvalidatesSignRecords) {
  ctx.gte_data[19] = 0x00012345;
  g_gte_nclip.current.valid = true;
  uint32_t generation = psx_gte_cache_generation();
  psx_gte_reload_after_state_load(&ctx);
  EXPECT_EQ(ctx.gte_data[19], 0x2345u);
  EXPECT_EQ(psx_gte_cache_generation(), generation + 1);
  EXPECT_FALSE(g_gte_nclip.current.valid);
}

class GteSuspend : public ::testing::Test {
 protected:
  void SetUp() override { test_reset_machine(); }
};

TEST_F(GteSuspend, NativeSuspensionDoesNotNest) {
  EXPECT_EQ(psx_pgxp_begin_native_suspend(), 1);
  EXPECT_EQ(psx_pgxp_begin_native_suspend(), 0);
  EXPECT_TRUE(psx_gte_native_suspended());
  psx_pgxp_end_native_suspend();
  EXPECT_FALSE(psx_gte_native_suspended());
  psx_pgxp_end_native_suspend();  // harmless
  EXPECT_EQ(psx_pgxp_begin_native_suspend(), 1);
}

TEST_F(GteSuspend, BumpRequestedDuringCacheSuspensionWaitsForTheEnd) {
  GuestCpuContext ctx{};
  const uint32_t g = psx_gte_cache_generation();
  psx_gte_begin_cache_suspend();
  psx_gte_begin_cache_suspend();
  psx_gte_reload_after_state_load(&ctx);
  EXPECT_EQ(psx_gte_cache_generation(), g);
  psx_gte_end_cache_suspend();
  EXPECT_EQ(psx_gte_cache_generation(), g);
  psx_gte_end_cache_suspend();
  EXPECT_EQ(psx_gte_cache_generation(), g + 1);
  psx_gte_end_cache_suspend();  // count already 0: nothing
  EXPECT_EQ(psx_gte_cache_generation(), g + 1);
}

TEST_F(GteSuspend, GenerationWrapsToOne) {
  g_gte_suspend.generation = 0xFFFFFFFF;
  psx_gte_bump_generation();
  EXPECT_EQ(psx_gte_cache_generation(), 1u);
}

}  // namespace
