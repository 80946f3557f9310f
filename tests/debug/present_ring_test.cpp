// The present image ring: the off switch, scaled widths, the 600-slot cycle
// and the RGB565 round trip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "debug/rings/present_image_ring.h"
#include "platform/host_env.h"
#include "tests/support/machine.h"

namespace {

TEST(PresentImageRing, SwitchedOffByEnvironment) {
  test_reset_machine();
  host_env_set("PSX_PRESENT_IMAGE_RING", "0");
  std::vector<uint8_t> rgba(4 * 120 * 4, 0xFF);
  psx_present_ring_capture_rows(1, rgba.data(), 4, 16, 0);
  EXPECT_EQ(psx_present_ring_ensure(), 0);
  EXPECT_EQ(psx_present_ring_tag_stats(nullptr, nullptr, nullptr), 0);
}

TEST(PresentImageRing, ScaledWidths) {
  test_reset_machine();
  struct Case {
    int32_t w, h, expect;
  } cases[] = {{1920, 1080, 213}, {100, 10, 720}, {1, 1000, 1}, {320, 240, 160}};
  int32_t seq = 0;
  for (const Case& c : cases) {
    std::vector<uint8_t> bgra(size_t(c.w) * c.h * 4, 0);
    psx_present_ring_capture_scaled(seq, bgra.data(), c.w, c.h, c.w);
    uint8_t* pixels = nullptr;
    int32_t w = 0, h = 0;
    ASSERT_EQ(psx_present_ring_get_by_tag(seq, &pixels, &w, &h), 1);
    EXPECT_EQ(w, c.expect) << c.w << "x" << c.h;
    EXPECT_EQ(h, 120);
    std::free(pixels);
    seq++;
  }
}

TEST(PresentImageRing, BoxAverageAndRowOrder) {
  test_reset_machine();
  // 2 x 240 BGRA: rows alternate two colours, so each destination pixel
  // averages a box of 2 x 2 source pixels.
  std::vector<uint8_t> bgra(2 * 240 * 4);
  for (int y = 0; y < 240; y++)
    for (int x = 0; x < 2; x++) {
      uint8_t* p = &bgra[size_t(y * 2 + x) * 4];
      p[0] = y % 2 ? 0x00 : 0xF8;  // B
      p[1] = 0x80;                 // G
      p[2] = y % 2 ? 0xF8 : 0x00;  // R
    }
  psx_present_ring_capture_scaled(7, bgra.data(), 2, 240, 2);
  uint8_t* pixels = nullptr;
  int32_t w = 0, h = 0, tag = 0;
  ASSERT_EQ(psx_present_ring_get_by_seq(1, &pixels, &w, &h, &tag), 1);
  EXPECT_EQ(tag, 7);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(pixels[0], 0x78);  // R mean 124 -> 5 bits 15 -> 0x78
  EXPECT_EQ(pixels[1], 0x80);
  EXPECT_EQ(pixels[2], 0x78);
  std::free(pixels);

  // Bottom-up rows: destination row 0 is source row 119.
  std::vector<uint8_t> rgba(120 * 4, 0);
  rgba[119 * 4] = 0xFF;  // red in the last source row
  psx_present_ring_capture_rows(8, rgba.data(), 1, 4, 1);
  ASSERT_EQ(psx_present_ring_get_by_tag(8, &pixels, &w, &h), 1);
  EXPECT_EQ(pixels[0], 0xF8);
  EXPECT_EQ(pixels[3], 0x00);
  std::free(pixels);
}

TEST(PresentImageRing, SixHundredSlotsCycle) {
  test_reset_machine();
  std::vector<uint8_t> rgba(120 * 4, 0x40);
  for (int32_t i = 0; i < kPresentRingSlots + 1; i++) psx_present_ring_capture_rows(1000 + i, rgba.data(), 1, 4, 0);
  int32_t lo = 0, hi = 0, n = 0;
  EXPECT_EQ(psx_present_ring_tag_stats(&lo, &hi, &n), kPresentRingSlots);
  EXPECT_EQ(lo, 1001) << "the 601st capture replaced slot 0";
  EXPECT_EQ(hi, 1600);
  int32_t seq_lo = 0, seq_hi = 0;
  EXPECT_EQ(psx_present_ring_seq_stats(&seq_lo, &seq_hi), 601);
  EXPECT_EQ(seq_lo, 2);
  EXPECT_EQ(psx_present_ring_get_by_tag(1000, nullptr, nullptr, nullptr), 0);

  psx_present_ring_set_disabled(1);
  psx_present_ring_capture_rows(5000, rgba.data(), 1, 4, 0);
  EXPECT_EQ(psx_present_ring_ensure(), 0);
  EXPECT_EQ(psx_present_ring_get_by_tag(5000, nullptr, nullptr, nullptr), 0);
}

}  // namespace
