// The PNG writer: exact layout of the smallest file, the stored-block split,
// and round trips through libspng.
#include <gtest/gtest.h>
#include <spng.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "debug/png_writer.h"
#include "tests/support/machine.h"

namespace {

std::vector<uint8_t> encode(const std::vector<uint8_t>& rgb, uint32_t w, uint32_t h) {
  const std::string path = test_temp_dir() + "/image.png";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr);
  EXPECT_TRUE(screenshot_png_write(f, rgb.data(), w, h));
  std::fclose(f);
  f = std::fopen(path.c_str(), "rb");
  std::vector<uint8_t> bytes;
  for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(uint8_t(c));
  std::fclose(f);
  return bytes;
}

uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

std::vector<uint8_t> decode(const std::vector<uint8_t>& png, uint32_t* w, uint32_t* h) {
  spng_ctx* ctx = spng_ctx_new(0);
  std::vector<uint8_t> out;
  EXPECT_EQ(spng_set_png_buffer(ctx, png.data(), png.size()), 0);
  spng_ihdr ihdr{};
  EXPECT_EQ(spng_get_ihdr(ctx, &ihdr), 0);
  *w = ihdr.width;
  *h = ihdr.height;
  size_t size = 0;
  EXPECT_EQ(spng_decoded_image_size(ctx, SPNG_FMT_RGB8, &size), 0);
  out.resize(size);
  EXPECT_EQ(spng_decode_image(ctx, out.data(), size, SPNG_FMT_RGB8, 0), 0);
  spng_ctx_free(ctx);
  return out;
}

TEST(PngWriter, OnePixelFileLayout) {
  test_reset_machine();
  const std::vector<uint8_t> png = encode({0x11, 0x22, 0x33}, 1, 1);
  ASSERT_EQ(png.size(), 72u);
  EXPECT_EQ(be32(png, 8), 13u);
  EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
  EXPECT_EQ(be32(png, 33), 15u) << "IDAT: 2 + 5 + 4 + 4";
  EXPECT_EQ(std::string(png.begin() + 37, png.begin() + 41), "IDAT");
  const std::vector<uint8_t> zlib(png.begin() + 41, png.begin() + 56);
  const std::vector<uint8_t> want = {0x78, 0x01, 0x01, 0x04, 0x00, 0xFB, 0xFF, 0x00,
                                     0x11, 0x22, 0x33, 0x00, 0xAE, 0x00, 0x67};
  EXPECT_EQ(zlib, want);
  EXPECT_EQ(be32(png, 56), 0x783B2EAAu) << "CRC-32 of IDAT and its data (from zlib)";
  EXPECT_EQ(std::string(png.begin() + 64, png.begin() + 68), "IEND");
  EXPECT_EQ(be32(png, 68), 0xAE426082u);
}

TEST(PngWriter, SixtyFiveThousandFiveHundredThirtySixBytesTakeTwoBlocks) {
  test_reset_machine();
  std::vector<uint8_t> rgb(21845 * 3, 0x7F);
  const std::vector<uint8_t> png = encode(rgb, 21845, 1);
  const size_t z = 41;  // first byte of the zlib stream
  EXPECT_EQ(be32(png, 33), 2u + 5 + 65535 + 5 + 1 + 4);
  EXPECT_EQ(png[z + 2], 0u) << "first block is not final";
  EXPECT_EQ(png[z + 3] | png[z + 4] << 8, 65535);
  const size_t second = z + 2 + 5 + 65535;
  EXPECT_EQ(png[second], 1u);
  EXPECT_EQ(png[second + 1] | png[second + 2] << 8, 1);
  EXPECT_EQ(png[second + 3] | png[second + 4] << 8, 0xFFFE);
  uint32_t w = 0, h = 0;
  EXPECT_EQ(decode(png, &w, &h), rgb);
}

TEST(PngWriter, SixtyFiveThousandFiveHundredThirtyFiveBytesTakeOneBlock) {
  test_reset_machine();
  // 771 rows of 1 + 3 x 28 bytes.
  std::vector<uint8_t> rgb(28 * 771 * 3, 0x3C);
  const std::vector<uint8_t> png = encode(rgb, 28, 771);
  EXPECT_EQ(be32(png, 33), 2u + 5 + 65535 + 4);
  EXPECT_EQ(png[41 + 2], 1u) << "the only block is final";
  EXPECT_EQ(png[41 + 3] | png[41 + 4] << 8, 65535);
  uint32_t w = 0, h = 0;
  EXPECT_EQ(decode(png, &w, &h), rgb);
}

TEST(PngWriter, WriteErrorReturnsFalse) {
  test_reset_machine();
  std::FILE* f = std::fopen("/dev/full", "wb");
  if (f == nullptr) GTEST_SKIP() << "no /dev/full";
  std::setvbuf(f, nullptr, _IONBF, 0);  // every write reaches the full device
  const uint8_t pixel[3] = {1, 2, 3};
  EXPECT_FALSE(screenshot_png_write(f, pixel, 1, 1));
  std::fclose(f);
}

TEST(PngWriter, RandomImagesDecodeUnchanged) {
  test_reset_machine();
  std::mt19937 random(64);
  const uint32_t sizes[][2] = {{1, 1}, {3, 7}, {640, 480}, {5, 30000}};
  for (const auto& s : sizes) {
    std::vector<uint8_t> rgb(size_t(s[0]) * s[1] * 3);
    for (uint8_t& b : rgb) b = uint8_t(random());
    uint32_t w = 0, h = 0;
    EXPECT_EQ(decode(encode(rgb, s[0], s[1]), &w, &h), rgb) << s[0] << "x" << s[1];
    EXPECT_EQ(w, s[0]);
    EXPECT_EQ(h, s[1]);
  }
}

TEST(PngWriter, RefusesPicturesTooLargeForOneChunk) {
  test_reset_machine();
  const std::string path = test_temp_dir() + "/huge.png";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  const uint8_t pixel[3] = {};
  // 3 x 65536 + 1 bytes a row times 65536 rows overflows 32 bits.
  EXPECT_FALSE(screenshot_png_write(f, pixel, 65536, 65536));
  std::fclose(f);
}

}  // namespace
