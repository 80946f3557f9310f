// Rectangles and lines: empty and single-pixel rectangles, sprite texel
// wrap inside the page, sprites at scale 2, stretched sprites (forward and
// mirrored), the sprite clamp box, Bresenham points, Gouraud line steps.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "gpu/soft_raster_internal.h"
#include "tests/gpu/raster_fixture.h"

using RasterRect = RasterTest;

namespace {
// 15-bit page at (512, 256): texel (u, v) = 1 + u + 256 * (v & 3), never 0.
constexpr int kPage = 8 | 0x10 | 0x100;
void texture_ramp() {
  for (int v = 0; v < 4; ++v)
    for (int u = 0; u < 256; ++u) g_vram[(256 + v) * 1024 + ((512 + u) & 1023)] = static_cast<uint16_t>(1 + u + 256 * v);
}
}  // namespace

TEST_F(RasterRect, EmptyAndSinglePixelRectangles) {
  psx_sw_draw_flat_rect(5, 5, 0, 4, 0x1F);
  psx_sw_draw_flat_rect(5, 5, 4, -1, 0x1F);
  EXPECT_TRUE(drawn(0, 0, 32, 32).empty());
  psx_sw_draw_flat_rect(7, 9, 1, 1, 0x1F);
  EXPECT_EQ(drawn(0, 0, 32, 32), (PixelSet{{7, 9}}));
  psx_sw_set_draw_area(0, 0, 9, 9);
  psx_sw_draw_flat_rect(8, 8, 10, 10, 0x3E0);  // clipped to 8..9
  EXPECT_EQ(drawn(0, 0, 32, 32), (PixelSet{{7, 9}, {8, 8}, {9, 8}, {8, 9}, {9, 9}}));
}

TEST_F(RasterRect, SpriteWrapsTexelsInsideThePage) {
  texture_ramp();
  psx_sw_draw_textured_rect(0, 0, 10, 1, 250, 0, 0, 0, kPage);
  const int expect_u[10] = {250, 251, 252, 253, 254, 255, 0, 1, 2, 3};
  for (int j = 0; j < 10; ++j) EXPECT_EQ(px(j, 0), 1 + expect_u[j]) << j;
}

TEST_F(RasterRect, SpriteAtScaleTwoDoublesEveryTexel) {
  texture_ramp();
  psx_sw_set_scale(2);
  psx_sw_draw_textured_rect(0, 0, 16, 4, 0, 0, 0, 0, kPage);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(scaled_px(x, y), 1 + x / 2 + 256 * (y / 2)) << x << "," << y;
  EXPECT_EQ(scaled_px(32, 0), 0);
  EXPECT_EQ(scaled_px(0, 8), 0);
}

TEST_F(RasterRect, StretchedSpriteSamplesForwardAndMirrored) {
  texture_ramp();
  psx_sw_draw_textured_rect_scaled(0, 0, 16, 1, 0, 0, 8, 1, 0, 0, kPage);
  for (int j = 0; j < 16; ++j) EXPECT_EQ(px(j, 0), 1 + j / 2) << j;
  psx_sw_draw_textured_rect_scaled(0, 1, 16, 1, 8, 0, 0, 1, 0, 0, kPage);
  const int mirrored[6] = {8, 8, 7, 7, 6, 6};  // j * -8 / 16 truncates toward zero
  for (int j = 0; j < 6; ++j) EXPECT_EQ(px(j, 1), 1 + mirrored[j]) << j;
  psx_sw_draw_textured_rect_scaled(0, 2, 0, 1, 0, 0, 8, 1, 0, 0, kPage);  // w = 0: nothing
  EXPECT_EQ(px(0, 2), 0);
}

TEST_F(RasterRect, SpriteModulationAndTransparency) {
  texture_ramp();
  g_vram[256 * 1024 + 512 + 3] = 0;  // a transparent texel
  put(3, 0, 0x1234);
  psx_sw_set_texture_blend(64, 128, 128, 0);  // red halved
  psx_sw_draw_textured_rect(0, 0, 5, 1, 0, 0, 0, 0, kPage);
  EXPECT_EQ(px(1, 0), (1 + 1) >> 1);  // texel 2, red 2 -> 1
  EXPECT_EQ(px(3, 0), 0x1234);        // untouched
}

TEST_F(RasterRect, SpriteClampBoxes) {
  psx_sw_set_texture_filter(1);
  psx_sw_draw_textured_rect(0, 0, 20, 1, 10, 0, 0, 0, kPage);
  EXPECT_EQ(g_sw.clamp_umin, 10);
  EXPECT_EQ(g_sw.clamp_umax, 29);
  psx_sw_draw_textured_rect_scaled(0, 0, 20, 1, 30, 0, 10, 1, 0, 0, kPage);
  EXPECT_EQ(g_sw.clamp_umin, 11);
  EXPECT_EQ(g_sw.clamp_umax, 30);
  psx_sw_draw_textured_rect(0, 0, 10, 1, 250, 0, 0, 0, kPage);
  EXPECT_EQ(g_sw.clamp_umin, 0);
  EXPECT_EQ(g_sw.clamp_umax, 255);
  // A stretched sprite of no size returns before touching the box.
  psx_sw_draw_textured_rect_scaled(0, 0, 0, 1, 40, 0, 50, 1, 0, 0, kPage);
  EXPECT_EQ(g_sw.clamp_umin, 0);
}

TEST_F(RasterRect, FilteredSpriteNearTexelCentres) {
  texture_ramp();
  psx_sw_set_texture_filter(1);
  psx_sw_draw_textured_rect(0, 0, 8, 2, 4, 0, 0, 0, kPage);
  // Offset 0.484375 lands just left of each centre: the left neighbour gets
  // 4/256 of the weight, which the integer division floors to one step
  // below the texel; the first column's neighbour is clamped to the sprite's
  // own first texel, so it keeps the exact value.
  EXPECT_EQ(px(0, 0) & 0x1F, 5);
  for (int j = 1; j < 8; ++j) EXPECT_EQ(px(j, 0) & 0x1F, 5 + j - 1) << j;
}

TEST_F(RasterRect, BresenhamPoints) {
  psx_sw_draw_flat_line(0, 0, 3, 1, 0x1F);
  EXPECT_EQ(drawn(0, 0, 8, 8), (PixelSet{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));
  std::memset(g_vram, 0, sizeof g_vram);
  psx_sw_draw_flat_line(5, 5, 5, 5, 0x1F);
  EXPECT_EQ(drawn(0, 0, 8, 8), (PixelSet{{5, 5}}));
  std::memset(g_vram, 0, sizeof g_vram);
  psx_sw_draw_flat_line(3, 4, 0, 0, 0x1F);  // steep, backwards
  EXPECT_EQ(drawn(0, 0, 8, 8), (PixelSet{{3, 4}, {2, 3}, {1, 2}, {1, 1}, {0, 0}}));
}

TEST_F(RasterRect, GouraudLineSteps) {
  psx_sw_draw_shaded_line(0, 0, 0, 31, 0, 31);
  for (int x = 0; x <= 31; ++x) ASSERT_EQ(px(x, 0), x) << x;
  psx_sw_draw_shaded_line(0, 1, 0, 62, 1, 31);
  for (int x = 0; x <= 62; ++x) ASSERT_EQ(px(x, 1), x / 2) << x;
  psx_sw_draw_shaded_line(0, 2, 31, 4, 2, 0);  // falling: 31 + k * -31 / 4
  const int expect[5] = {31, 24, 16, 8, 0};
  for (int x = 0; x <= 4; ++x) EXPECT_EQ(px(x, 2), expect[x]) << x;
}

TEST_F(RasterRect, LinePlotsScaledBlocks) {
  psx_sw_set_scale(3);
  psx_sw_draw_flat_line(1, 1, 2, 1, 0x7C00);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 12; ++x)
      EXPECT_EQ(scaled_px(x, y), (x >= 3 && x < 9 && y >= 3 && y < 6) ? 0x7C00 : 0) << x << "," << y;
}

TEST_F(RasterRect, FilteredSpriteAtScaleTwoSamplesSubTexelPositions) {
  put(512, 256, 0x0000 | 0x8000);  // red 0 (bit 15 keeps it opaque)
  put(513, 256, 0x001F);           // red 31
  psx_sw_set_scale(2);
  psx_sw_set_texture_filter(1);
  psx_sw_draw_textured_rect(0, 0, 2, 1, 0, 0, 0, 0, kPage);
  // Samples at u = j/2 + 0.234375.  The clamp applies after the neighbour
  // wraps within the page: left of u = 0 is u = 255, which clamps to the
  // sprite's last texel (so column 0 takes 68/256 of it); right of the last
  // texel clamps back onto it.
  const int expect[4] = {8, 7, 22, 31};
  for (int j = 0; j < 4; ++j) EXPECT_EQ(scaled_px(j, 0) & 0x1F, expect[j]) << j;
}

// Random sprites over every depth, blend mode, modulation and mask setting,
// apart from and over their own texture, in VRAM and the scaled buffer,
// against a per-pixel transcription of the sprite rule.
TEST_F(RasterRect, SpritesMatchThePerPixelRules) {
  std::mt19937 rng(77);
  std::vector<uint16_t> start(kVramPixels);
  for (auto& p : start) p = static_cast<uint16_t>(rng() % 4 == 0 ? 0 : rng());
  psx_sw_set_scale(2);
  std::vector<uint16_t> start_scaled(static_cast<size_t>(g_sw.scaled_width) * g_sw.scaled_height);
  for (auto& p : start_scaled) p = static_cast<uint16_t>(rng());
  const size_t scaled_pixels = start_scaled.size();
  for (int iter = 0; iter < 120; ++iter) {
    const bool over_texture = iter % 3 == 2;
    const int x = static_cast<int>(rng() % 400) - 40 + (over_texture ? 480 : 0), y = static_cast<int>(rng() % 300) - 20;
    const int w = static_cast<int>(rng() % 150) + 1, h = static_cast<int>(rng() % 40) + 1;
    const int u = static_cast<int>(rng() & 255), v = static_cast<int>(rng() & 255);
    const int tpage = (over_texture ? 8 : 12) | ((iter & 3) << 7) | (iter & 16);
    const int clut_x = (iter % 9) * 16 + (iter % 4 == 0 ? 1008 : 0), clut_y = 300 + iter;
    const uint32_t seed = rng();
    auto set_state = [&] {
      std::mt19937 r(seed);
      psx_sw_init(g_vram);
      psx_sw_set_semi_transparency((iter >> 2) % 3 != 0, static_cast<int>(r() & 3));
      psx_sw_set_mask_bits(static_cast<int>(r() & 1), static_cast<int>(r() & 1));
      psx_sw_set_texture_window(iter % 5 == 0 ? (r() & 0xFFFFF) : 0);
      psx_sw_set_texture_blend(static_cast<int>(r() & 255), iter % 2 ? 128 : static_cast<int>(r() & 255), 128,
                               (iter >> 1) & 1);
      psx_sw_set_draw_area(2, 1, 1000, 470);
    };
    auto reset = [&] {
      std::copy(start.begin(), start.end(), g_vram);
      std::copy(start_scaled.begin(), start_scaled.end(), g_sw.scaled);
      set_state();
    };
    reset();
    psx_sw_draw_textured_rect(x, y, w, h, u, v, clut_x, clut_y, tpage);
    std::vector<uint16_t> got(g_vram, g_vram + kVramPixels), got_scaled(g_sw.scaled, g_sw.scaled + scaled_pixels);
    reset();
    for (RasterTarget t : {sw_vram_target(), sw_scaled_target()}) {
      const int s = t.scale;
      for (int i = 0; i < h * s; ++i)
        for (int j = 0; j < w * s; ++j)
          sw_plot_texel(t, x * s + j, y * s + i, sw_texel_fetch(u + j / s, v + i / s, tpage, clut_x, clut_y),
                        g_sw.mod_r, g_sw.mod_g, g_sw.mod_b, g_sw.raw);
    }
    ASSERT_TRUE(std::equal(got.begin(), got.end(), g_vram)) << "iteration " << iter;
    ASSERT_TRUE(std::equal(got_scaled.begin(), got_scaled.end(), g_sw.scaled)) << "iteration " << iter;
  }
}
