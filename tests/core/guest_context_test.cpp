// Guest CPU context: boot fill, the CPU-register chunk (tag 1) and byte
// copies of the record.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/guest_context.h"

namespace {

uint32_t fake_read32(uint32_t) { return 1; }
void fake_write32(uint32_t, uint32_t) {}
uint16_t fake_read16(uint32_t) { return 2; }
void fake_write16(uint32_t, uint32_t) {}
uint8_t fake_read8(uint32_t) { return 3; }
void fake_write8(uint32_t, uint32_t) {}
constexpr GuestMemCallbacks kFakeMem{fake_read32, fake_write32, fake_read16, fake_write16, fake_read8, fake_write8};

TEST(GuestContext, BootFill) {
  GuestCpuContext ctx;
  std::memset(&ctx, 0xA5, sizeof ctx);
  psx_cpu_context_boot_fill(&ctx, kFakeMem);
  EXPECT_EQ(ctx.pc, 0xBFC00000u);
  EXPECT_EQ(ctx.cop0[kCop0Sr], 0x00400000u);
  EXPECT_EQ(ctx.pending_load_reg, 32);
  EXPECT_EQ(ctx.mem.read16, &fake_read16);
  // Everything else is zero: registers, HI/LO, COP0, GTE, deadlines, countdowns.
  GuestCpuContext expect;
  std::memset(&expect, 0, sizeof expect);
  expect.pc = 0xBFC00000u;
  expect.cop0[kCop0Sr] = 0x00400000u;
  expect.pending_load_reg = 32;
  expect.mem = kFakeMem;
  EXPECT_EQ(std::memcmp(&ctx, &expect, sizeof ctx), 0);
}

TEST(GuestContext, CpuChunkRoundTripKeepsCallbacksAndTiming) {
  GuestCpuContext a;
  psx_cpu_context_boot_fill(&a, kFakeMem);
  for (int i = 0; i < 32; i++) a.gpr[i] = 0x1000u + i;
  a.hi = 0x11111111u;
  a.lo = 0x22222222u;
  a.cop0[kCop0Epc] = 0x80001234u;
  a.gte_data[0] = 0x00050004;  // VXY0: stored as written
  a.gte_ctrl[31] = 0x80001000;  // FLAG: left alone by the GTE's reload
  uint8_t chunk[kCpuStateChunkBytes];
  psx_cpu_state_save(&a, chunk);
  // Byte image: gpr at 0, pc at 128, hi 132, lo 136, COP0 at 140, GTE ctrl 31 at 520.
  uint32_t w;
  std::memcpy(&w, chunk + 128, 4);
  EXPECT_EQ(w, 0xBFC00000u);
  std::memcpy(&w, chunk + 132, 4);
  EXPECT_EQ(w, 0x11111111u);
  std::memcpy(&w, chunk + 140 + 4 * kCop0Epc, 4);
  EXPECT_EQ(w, 0x80001234u);
  std::memcpy(&w, chunk + 520, 4);
  EXPECT_EQ(w, 0x80001000u);

  // Load into a context of "another run": other callbacks, its own timing.
  GuestCpuContext b;
  std::memset(&b, 0, sizeof b);
  b.mem.read32 = nullptr;
  b.muldiv_deadline = 77;
  b.load_countdown[5] = 3;
  b.pending_load_reg = 9;
  ASSERT_TRUE(psx_cpu_state_load(&b, chunk, sizeof chunk));
  // The GTE normalises its derived registers after the load; everything up
  // to the GTE block comes back byte for byte.
  EXPECT_EQ(std::memcmp(&b, &a, offsetof(GuestCpuContext, gte_data)), 0);
  EXPECT_EQ(b.gte_data[0], 0x00050004u);
  EXPECT_EQ(b.gte_ctrl[31], 0x80001000u);
  EXPECT_EQ(b.mem.read32, nullptr) << "callbacks are not part of the chunk";
  EXPECT_EQ(b.muldiv_deadline, 77u);
  EXPECT_EQ(b.load_countdown[5], 3);
  EXPECT_EQ(b.pending_load_reg, 9);
}

TEST(GuestContext, CpuChunkOfWrongLengthIsRefused) {
  GuestCpuContext ctx;
  psx_cpu_context_boot_fill(&ctx, kFakeMem);
  std::vector<uint8_t> big(1024, 0xFF);
  for (size_t len : {size_t(0), size_t(523), size_t(525), size_t(632)}) {
    EXPECT_FALSE(psx_cpu_state_load(&ctx, big.data(), len)) << len;
    EXPECT_EQ(ctx.pc, 0xBFC00000u) << "nothing applied for length " << len;
  }
  EXPECT_FALSE(psx_cpu_state_load(&ctx, nullptr, kCpuStateChunkBytes));
}

TEST(GuestContext, ByteCopyIsAWorkingContext) {
  GuestCpuContext a;
  psx_cpu_context_boot_fill(&a, kFakeMem);
  a.gpr[4] = 42;
  a.load_countdown[4] = 2;
  a.stalled_reg = 4;
  a.gte_deadline = 1234;
  GuestCpuContext saved;
  std::memcpy(&saved, &a, sizeof a);
  a.gpr[4] = 0;
  a.load_countdown[4] = 0;
  std::memcpy(&a, &saved, sizeof a);
  EXPECT_EQ(a.gpr[4], 42u);
  EXPECT_EQ(a.load_countdown[4], 2);
  EXPECT_EQ(a.stalled_reg, 4);
  EXPECT_EQ(a.gte_deadline, 1234u);
  EXPECT_EQ(a.mem.read8(0), 3);
}

}  // namespace
