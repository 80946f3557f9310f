// VRAM fill, copy, poke, uploads, read-back and display read-out: wrapping
// at 1023/511, draw area and masks ignored by fills, overlapping copies in
// both directions, mask bits on copies, the scaled buffer kept in step, and
// the 32-bit conversion at 1x and at the internal scale.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "gpu/soft_raster_internal.h"
#include "tests/gpu/raster_fixture.h"

using RasterTransfer = RasterTest;

TEST_F(RasterTransfer, FillWrapsAndIgnoresDrawAreaAndMasks) {
  psx_sw_set_draw_area(0, 0, 10, 10);
  psx_sw_set_mask_bits(0, 1);
  put(1022, 0, 0x8000);
  psx_sw_fill_rect(1020, 510, 8, 4, 0x1234);
  PixelSet expect;
  for (int y : {510, 511, 0, 1})
    for (int x : {1020, 1021, 1022, 1023, 0, 1, 2, 3}) expect.insert({x, y});
  EXPECT_EQ(drawn(0, 0, 1024, 512), expect);
  EXPECT_EQ(px(1022, 0), 0x1234);
}

TEST_F(RasterTransfer, FillKeepsTheScaledBufferInStep) {
  psx_sw_set_scale(2);
  psx_sw_fill_rect(1023, 511, 2, 1, 0x0042);  // wraps in both buffers
  EXPECT_EQ(scaled_px(2046, 1022), 0x0042);
  EXPECT_EQ(scaled_px(2047, 1023), 0x0042);
  EXPECT_EQ(scaled_px(0, 1022), 0x0042);
  EXPECT_EQ(scaled_px(1, 1023), 0x0042);
  EXPECT_EQ(scaled_px(2, 1022), 0);
}

TEST_F(RasterTransfer, OverlappingCopies) {
  for (int x = 0; x < 5; ++x) put(x, 0, static_cast<uint16_t>(10 + x));
  psx_sw_copy_rect(0, 0, 1, 0, 4, 1);  // within a row: the shifted source
  for (int x = 1; x < 5; ++x) EXPECT_EQ(px(x, 0), 10 + x - 1) << x;
  for (int y = 0; y < 4; ++y) put(100, 10 + y, static_cast<uint16_t>(20 + y));
  psx_sw_copy_rect(100, 10, 100, 11, 1, 3);  // downward: rows already written are read again
  for (int y = 10; y < 14; ++y) EXPECT_EQ(px(100, y), 20) << y;
  for (int y = 0; y < 4; ++y) put(200, 10 + y, static_cast<uint16_t>(20 + y));
  psx_sw_copy_rect(200, 11, 200, 10, 1, 3);  // upward: a clean shift
  for (int y = 10; y < 13; ++y) EXPECT_EQ(px(200, y), 20 + y - 10 + 1) << y;
}

TEST_F(RasterTransfer, CopyWrapsAndCarriesScaledBlocks) {
  psx_sw_set_scale(2);
  psx_sw_poke(1023, 511, 0x0011);
  g_sw.scaled[1023 * 2048 + 2047] = 0x0022;  // scaled detail VRAM does not have
  psx_sw_set_mask_bits(1, 0);
  psx_sw_copy_rect(1023, 511, 5, 5, 1, 1);
  EXPECT_EQ(px(5, 5), 0x8011);
  EXPECT_EQ(scaled_px(10, 10), 0x8011);
  EXPECT_EQ(scaled_px(11, 11), 0x8022);
}

TEST_F(RasterTransfer, PokeReadAndUploadWrap) {
  psx_sw_poke(1024 + 3, 512 + 2, 0xBEEF);
  EXPECT_EQ(px(3, 2), 0xBEEF);
  EXPECT_EQ(psx_sw_vram_read(-1021, -510), 0xBEEF);
  std::vector<uint16_t> src(6);
  std::iota(src.begin(), src.end(), 1);
  psx_sw_upload_vram(1022, 511, 3, 2, src.data());
  EXPECT_EQ(px(1022, 511), 1);
  EXPECT_EQ(px(1023, 511), 2);
  EXPECT_EQ(px(0, 511), 3);
  EXPECT_EQ(px(1022, 0), 4);
  EXPECT_EQ(px(0, 0), 6);
  std::vector<uint16_t> back(6);
  psx_sw_vram_transfer_out(1022, 511, 3, 2, back.data());
  EXPECT_EQ(back, src);
  psx_sw_upload_vram(0, 0, 3, 2, nullptr);  // no source: nothing
  psx_sw_upload_vram(10, 10, 2, 1, src.data());  // the non-wrapping row copy
  EXPECT_EQ(px(10, 10), 1);
  EXPECT_EQ(px(11, 10), 2);
}

TEST_F(RasterTransfer, WholeVramUploadAtScaleTwoDoublesPixels) {
  std::vector<uint16_t> img(kVramPixels);
  for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint16_t>(i * 2654435761u >> 7);
  psx_sw_set_scale(2);
  psx_sw_upload_vram(0, 0, 1024, 512, img.data());
  EXPECT_TRUE(std::equal(img.begin(), img.end(), g_vram));
  for (int y = 0; y < 1024; y += 7)
    for (int x = 0; x < 2048; x += 3) ASSERT_EQ(scaled_px(x, y), img[(y / 2) * 1024 + x / 2]) << x << "," << y;
  std::vector<uint16_t> back(kVramPixels);
  psx_sw_vram_transfer_out(0, 0, 1024, 512, back.data());
  EXPECT_EQ(back, img);
}

TEST_F(RasterTransfer, DisplayReadOutValues) {
  put(1023, 511, 0x7FFF);
  put(0, 511, 0x001F);
  put(1023, 0, 0x8000);
  put(0, 0, (16 << 5) | (1 << 10));
  uint32_t out[2 * 3];
  // 2 x 2 window wrapping both ways, pitch of 3 pixels.
  EXPECT_EQ(psx_sw_render_display(out, 12, 1023, 511, 2, 2), 4);
  EXPECT_EQ(out[0], 0xFFFFFFFFu);
  EXPECT_EQ(out[1], 0xFFFF0000u);
  EXPECT_EQ(out[3], 0xFF000000u);
  EXPECT_EQ(out[4], 0xFF008408u);
  EXPECT_EQ(psx_sw_render_display(out, 12, 0, 0, 0, 2), 0);
}

TEST_F(RasterTransfer, HiresReadOutAtScaleThree) {
  psx_sw_set_scale(3);
  psx_sw_fill_rect(0, 0, 320, 240, 0x001F);
  std::vector<uint32_t> out(960 * 720 + 1, 0x12345678);
  EXPECT_EQ(psx_sw_render_display_hires(out.data(), 960 * 4, 0, 0, 320, 240), 691200);
  EXPECT_EQ(out[0], 0xFFFF0000u);
  EXPECT_EQ(out[960 * 720 - 1], 0xFFFF0000u);
  EXPECT_EQ(out[960 * 720], 0x12345678u);
  psx_sw_set_scale(1);  // without a scaled buffer it is the 1x read-out
  EXPECT_EQ(psx_sw_render_display_hires(out.data(), 960 * 4, 0, 0, 2, 2), 4);
}
