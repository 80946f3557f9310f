// Pixel rules: texel fetch bit positions for 4/8/15-bit pages with CLUT,
// texture window and wrapping; the blending table against a per-channel
// reference; modulation; mask bits on every writer; the bilinear fetch.
#include <gtest/gtest.h>

#include <random>

#include "gpu/soft_raster_internal.h"
#include "tests/gpu/raster_fixture.h"

using RasterPixel = RasterTest;

TEST_F(RasterPixel, FourAndEightBitFetchBitPositions) {
  const int clut_x = 320, clut_y = 480;
  for (int i = 0; i < 256; ++i) put(clut_x + i, clut_y, static_cast<uint16_t>(0x1000 + i));
  put(64 + 1, 7, 0xABCD);  // page x 1: column 64; row v = 7
  // 4-bit: texel u sits in nibble u & 3 of word u / 4.
  EXPECT_EQ(sw_texel_fetch(5, 7, 1, clut_x, clut_y), 0x1000 + 0xC);
  EXPECT_EQ(sw_texel_fetch(7, 7, 1, clut_x, clut_y), 0x1000 + 0xA);
  EXPECT_EQ(sw_texel_fetch(4, 7, 1, clut_x, clut_y), 0x1000 + 0xD);
  // 8-bit (depth bits 7-8 = 1): byte u & 1 of word u / 2.
  EXPECT_EQ(sw_texel_fetch(2, 7, 1 | 0x80, clut_x, clut_y), 0x1000 + 0xCD);
  EXPECT_EQ(sw_texel_fetch(3, 7, 1 | 0x80, clut_x, clut_y), 0x1000 + 0xAB);
}

TEST_F(RasterPixel, DirectFetchPageYAndDepthThree) {
  put(128 + 9, 256 + 3, 0x8123);
  const int tpage = 2 | 0x10;  // page x 2, page y 256
  EXPECT_EQ(sw_texel_fetch(9, 3, tpage | 0x100, 0, 0), 0x8123);
  EXPECT_EQ(sw_texel_fetch(9, 3, tpage | 0x180, 0, 0), 0x8123);  // depth 3 = 15-bit
}

TEST_F(RasterPixel, FetchWrapsColumnsAndClut) {
  put(6, 0, 0x0042);                                  // page x 15 (960) + u 70 wraps to column 6
  EXPECT_EQ(sw_texel_fetch(70, 0, 15 | 0x100, 0, 0), 0x0042);
  put(1, 511, 0x0077);                                 // CLUT at 1020 + index 5 wraps to 1
  put(0, 0, 0x0005);                                   // 4-bit index 5 at page 0, u 0
  EXPECT_EQ(sw_texel_fetch(0, 0, 0, 1020, 511), 0x0077);
  EXPECT_EQ(sw_texel_fetch(0, 0, 0, 1020, 1023), 0x0077);  // clut_y wraps too
}

TEST_F(RasterPixel, TextureWindowRemapsCoordinates) {
  for (int u = 0; u < 32; ++u) put(u, 0, static_cast<uint16_t>(u + 1));
  psx_sw_set_texture_window(1 | (1 << 10));  // mask x 8 texels, offset x 8
  struct {
    int u, expect_u;
  } cases[] = {{3, 11}, {8, 8}, {15, 15}, {16, 24}};
  for (auto c : cases) EXPECT_EQ(sw_texel_fetch(c.u, 0, 0x100, 0, 0), c.expect_u + 1) << c.u;
  put(0, 8, 0x0055);
  psx_sw_set_texture_window((1 << 5) | (1 << 15));  // same on v
  EXPECT_EQ(sw_texel_fetch(0, 0, 0x100, 0, 0), 0x0055);
}

TEST_F(RasterPixel, BlendTableMatchesPerChannelRule) {
  auto ref = [](int b, int f, int mode) {
    int out = 0;
    for (int sh = 0; sh <= 10; sh += 5) {
      int bc = (b >> sh) & 31, fc = (f >> sh) & 31, r;
      switch (mode) {
        case 0: r = (bc + fc) >> 1; break;
        case 1: r = std::min(bc + fc, 31); break;
        case 2: r = fc < bc ? bc - fc : 0; break;
        default: r = std::min(bc + (fc >> 2), 31); break;
      }
      out |= r << sh;
    }
    return out;
  };
  std::mt19937 rng(15);
  for (int i = 0; i < 200000; ++i) {
    uint16_t b = static_cast<uint16_t>(rng()), f = static_cast<uint16_t>(rng());
    for (int mode = 0; mode < 4; ++mode)
      ASSERT_EQ(sw_blend_semi(b, f, mode), ref(b, f, mode)) << std::hex << b << " " << f << " mode " << mode;
  }
  EXPECT_EQ(sw_blend_semi(0x0003, 0x0003, 3), 0x0003);  // F = 3 adds nothing in mode 3
  EXPECT_EQ(sw_blend_semi(0x0004, 0x0009, 2), 0x0000);  // F > B gives 0
}

TEST_F(RasterPixel, Modulation) {
  EXPECT_EQ(sw_modulate(0x5A5A & 0x7FFF, 16, 16, 16), 0x5A5Au & 0x7FFF);
  EXPECT_EQ(sw_modulate(0x7FFF, 31, 31, 31), 0x7FFFu);
  EXPECT_EQ(sw_modulate(0x0010, 31, 16, 16), 31u);        // 16*31 >> 4 = 31
  EXPECT_EQ(sw_modulate(0x0014, 8, 16, 16), 10u);         // halves
}

TEST_F(RasterPixel, TexelWithMaskBitBlendsOthersAreOpaque) {
  RasterTarget t = sw_vram_target();
  put(0, 0, 0x0421);
  psx_sw_set_semi_transparency(1, 1);
  sw_plot_texel(t, 0, 0, 0x8000, 16, 16, 16, 0);  // black with bit 15: B + 0
  EXPECT_EQ(px(0, 0), 0x0421);
  psx_sw_set_mask_bits(1, 0);
  sw_plot_texel(t, 0, 0, 0x8000, 16, 16, 16, 0);
  EXPECT_EQ(px(0, 0), 0x8421);
  psx_sw_set_mask_bits(0, 0);
  sw_plot_texel(t, 0, 0, 0x0001, 16, 16, 16, 0);  // no bit 15: opaque, bit 15 cleared
  EXPECT_EQ(px(0, 0), 0x0001);
  sw_plot_texel(t, 0, 0, 0x0000, 16, 16, 16, 0);  // transparent
  EXPECT_EQ(px(0, 0), 0x0001);
  sw_plot_texel(t, 0, 0, 0x8010, 31, 31, 31, 1);  // raw: unmodulated, blended (mode 1)
  EXPECT_EQ(px(0, 0), 0x0011);
}

TEST_F(RasterPixel, UntexturedKeepsColourBit15UnlessBlended) {
  RasterTarget t = sw_vram_target();
  sw_plot_untextured(t, 1, 1, 0x8001);
  EXPECT_EQ(px(1, 1), 0x8001);
  psx_sw_set_semi_transparency(1, 0);
  sw_plot_untextured(t, 2, 1, 0x8002);  // blended result has bit 15 clear
  EXPECT_EQ(px(2, 1), 0x0001);
  psx_sw_set_draw_area(0, 0, 5, 5);
  sw_plot_untextured(sw_vram_target(), 6, 1, 0x7FFF);  // outside the clip
  EXPECT_EQ(px(6, 1), 0);
}

TEST_F(RasterPixel, CheckMaskProtectsPixelsFromEveryWriter) {
  for (int x = 0; x < 64; ++x) put(x, 20, 0x8000 | 3);
  put(200, 0, 0x7FFF);  // 15-bit texel source
  psx_sw_set_mask_bits(0, 1);
  psx_sw_draw_flat_triangle(0, 20, 64, 20, 0, 21, 0x7C00);
  psx_sw_draw_shaded_triangle(0, 20, 0x1F, 64, 20, 0x1F, 0, 21, 0x1F);
  psx_sw_draw_textured_rect(0, 20, 64, 1, 0, 0, 0, 0, 3 | 0x100);
  psx_sw_draw_flat_rect(0, 20, 64, 1, 0x1234);
  psx_sw_draw_flat_line(0, 20, 63, 20, 0x1234);
  psx_sw_copy_rect(200, 0, 0, 20, 64, 1);
  for (int x = 0; x < 64; ++x) ASSERT_EQ(px(x, 20), 0x8003) << x;
  // The fill ignores the mask flags.
  psx_sw_fill_rect(0, 20, 2, 1, 0x0001);
  EXPECT_EQ(px(0, 20), 0x0001);
}

TEST_F(RasterPixel, SetMaskForcesBit15OnDrawsAndCopies) {
  psx_sw_set_mask_bits(1, 0);
  psx_sw_draw_flat_rect(0, 0, 2, 1, 0x0001);
  put(10, 10, 0x0002);
  psx_sw_copy_rect(10, 10, 5, 5, 1, 1);
  EXPECT_EQ(px(0, 0), 0x8001);
  EXPECT_EQ(px(5, 5), 0x8002);
}

TEST_F(RasterPixel, BilinearWeightsAndTransparency) {
  // 15-bit page 0: texels along row 5.
  put(4, 5, 10);   // red 10
  put(5, 5, 20);   // red 20
  put(6, 5, 0x8000 | 30);
  for (int x = 4; x <= 6; ++x) put(x, 4, px(x, 5)), put(x, 6, px(x, 5));
  const int page = 0x100;
  EXPECT_EQ(sw_texel_fetch_filtered(5.5f, 5.5f, page, 0, 0), 20);             // centre: alone
  EXPECT_EQ(sw_texel_fetch_filtered(5.0f, 5.5f, page, 0, 0), (20 + 10) / 2);  // half of the left one
  // Bit 15 needs at least half of the weight: the right neighbour never
  // gets that much, the left one at fu = 0 gets exactly half.
  EXPECT_EQ(sw_texel_fetch_filtered(5.99f, 5.5f, page, 0, 0) & 0x8000, 0);
  put(4, 5, 0x8000 | 10);
  EXPECT_EQ(sw_texel_fetch_filtered(5.0f, 5.5f, page, 0, 0), 0x8000 | 15);
  put(4, 5, 0);
  put(4, 4, 0);
  put(4, 6, 0);
  EXPECT_EQ(sw_texel_fetch_filtered(5.0f, 5.5f, page, 0, 0), 20);  // renormalised without it
  put(5, 5, 0);
  EXPECT_EQ(sw_texel_fetch_filtered(5.5f, 5.5f, page, 0, 0), 0);   // transparent centre
}

TEST_F(RasterPixel, BilinearClampBoxOnlyWithoutWindow) {
  put(4, 0, 10);
  put(5, 0, 20);
  g_sw.clamp_umin = 5;  // the primitive's own texels start at u = 5
  EXPECT_EQ(sw_texel_fetch_filtered(5.0f, 0.5f, 0x100, 0, 0), 20);
  psx_sw_set_texture_window(1 << 5);  // a window (mask y): no clamping
  EXPECT_EQ(sw_texel_fetch_filtered(5.0f, 0.5f, 0x100, 0, 0), 15);
}
