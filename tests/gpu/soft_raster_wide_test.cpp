// Widescreen side buffers: placement at scale 1 and 2, the stretch of
// classified primitives, full-width flat rectangles, slot exhaustion,
// layout changes, row and margin fills, clips, lines, and the read-outs.
#include <gtest/gtest.h>

#include <vector>

#include "gpu/soft_raster_internal.h"
#include "gpu/ws_classify.h"
#include "tests/gpu/raster_fixture.h"

namespace {
class RasterWide : public RasterTest {
 protected:
  void SetUp() override {
    RasterTest::SetUp();
    psx_sw_set_wide_layout(426, 53);
  }
  static uint16_t wide_px(int x, int y) {
    return g_sw.wide_target[static_cast<size_t>(y) * g_sw.wide_width * g_sw.scale + x];
  }
  // Columns of row y of the selected side buffer that are non-zero.
  static std::vector<int> wide_cols(int y) {
    std::vector<int> c;
    for (int x = 0; x < g_sw.wide_width * g_sw.scale; ++x)
      if (wide_px(x, y) != 0) c.push_back(x);
    return c;
  }
};
}  // namespace

TEST_F(RasterWide, PlacementAtScaleOneAndTwo) {
  for (int s : {1, 2}) {
    psx_sw_set_scale(s);
    ASSERT_NE(psx_sw_select_wide_target(0), nullptr);
    psx_sw_draw_flat_rect(0, 5, 1, 1, 0x1F);
    psx_sw_draw_flat_rect(319, 5, 1, 1, 0x1F);
    std::vector<int> expect;
    for (int base : {53 * s, 372 * s})
      for (int k = 0; k < s; ++k) expect.push_back(base + k);
    EXPECT_EQ(wide_cols(5 * s), expect) << "scale " << s;
  }
}

TEST_F(RasterWide, KeyAndShiftMoveThePlacement) {
  ASSERT_NE(psx_sw_select_wide_target(320), nullptr);
  psx_sw_set_wide_params(1, 4, 0, 0);
  psx_sw_draw_flat_rect(330, 0, 1, 1, 0x1F);  // 330 + 53 + 4 - 320
  EXPECT_EQ(wide_cols(0), std::vector<int>{67});
  psx_sw_set_wide_params(0, 4, 9, 9);  // disabled: all stored as 0
  EXPECT_EQ(g_sw.wide_shift + g_sw.wide_left_clip + g_sw.wide_right_clip, 0);
}

TEST_F(RasterWide, StretchOfClassifiedPrimitives) {
  ASSERT_NE(psx_sw_select_wide_target(0), nullptr);
  EXPECT_FALSE(sw_wide_stretch_applies());  // not classified...
  g_ws_debug_stretch.mode = 7;              // ...until the debug selection picks everything
  EXPECT_TRUE(sw_wide_stretch_applies());
  EXPECT_EQ(sw_wide_stretch_x(0), -53);
  EXPECT_EQ(sw_wide_stretch_x(320), 373);
  EXPECT_EQ(sw_wide_stretch_x(160), 160);
  // A stretched triangle covers the whole width of its rows.
  psx_sw_draw_flat_triangle(0, 0, 320, 0, 0, 200, 0x1F);
  std::vector<int> c = wide_cols(0);
  ASSERT_FALSE(c.empty());
  EXPECT_EQ(c.front(), 0);
  EXPECT_EQ(c.back(), 425);
  // VRAM keeps the unstretched triangle.
  EXPECT_EQ(px(319, 0), 0x1F);
  EXPECT_EQ(px(320, 0), 0);
  g_sw.wide_stretch_on = 0;
  EXPECT_FALSE(sw_wide_stretch_applies());
  g_sw.wide_stretch_on = 1;
  g_sw.wide_stretch_pct = 200;  // explicit factor 2 about Z = 160
  EXPECT_EQ(sw_wide_stretch_x(100), 40);
}

TEST_F(RasterWide, FlatRectangleAcrossTheDisplayFillsTheWholeWidth) {
  ASSERT_NE(psx_sw_select_wide_target(0), nullptr);
  psx_sw_draw_flat_rect(0, 0, 320, 240, 0x3E0);
  EXPECT_EQ(wide_cols(0).size(), 426u);
  EXPECT_EQ(wide_cols(239).size(), 426u);
  EXPECT_TRUE(wide_cols(240).empty());
  // Not from the display's left edge: placed unchanged.
  psx_sw_draw_flat_rect(10, 300, 320, 1, 0x3E0);
  EXPECT_EQ(wide_cols(300).front(), 63);
}

TEST_F(RasterWide, SlotsLayoutAndSelection) {
  for (int key : {0, 320, 640, 100}) ASSERT_NE(psx_sw_select_wide_target(key), nullptr);
  EXPECT_EQ(psx_sw_select_wide_target(700), nullptr);  // a fifth key: nothing evicted
  EXPECT_EQ((std::vector<int>(g_sw.wide_key, g_sw.wide_key + 4)), (std::vector<int>{0, 320, 640, 100}));
  uint16_t* b = sw_wide_buffer_for_key(320);
  b[5] = 0x1234;
  psx_sw_set_wide_layout(426, 40);  // same width: contents kept
  EXPECT_EQ(sw_wide_buffer_for_key(320)[5], 0x1234);
  EXPECT_EQ(g_sw.wide_margin, 40);
  psx_sw_set_wide_layout(400, 40);  // new width: everything dropped
  EXPECT_EQ(g_sw.wide_key[0], -1);
  EXPECT_EQ(g_sw.wide_target, nullptr);
  psx_sw_set_wide_layout(0, 40);
  EXPECT_EQ(g_sw.wide_margin, 0);
  EXPECT_EQ(psx_sw_select_wide_target(0), nullptr);
  EXPECT_EQ(psx_sw_wide_width(), 0);
}

TEST_F(RasterWide, RowAndMarginFills) {
  psx_sw_set_scale(2);
  ASSERT_NE(psx_sw_fill_wide_rows(0, 511, 4, 0x1111), nullptr);  // rows past the bottom are cut
  ASSERT_NE(psx_sw_select_wide_target(0), nullptr);
  EXPECT_EQ(wide_cols(1022).size(), 852u);
  EXPECT_EQ(wide_cols(1023).size(), 852u);
  EXPECT_TRUE(wide_cols(1021).empty());
  psx_sw_fill_wide_margins(0, -1, 2, 0x2222, 2);  // right margin only, rows 0..1 (scaled 0..1)
  EXPECT_EQ(wide_cols(0).size(), 106u);
  EXPECT_EQ(wide_px(746, 0), 0x2222);
  EXPECT_EQ(wide_px(745, 0), 0);
  EXPECT_TRUE(wide_cols(2).empty());
  psx_sw_fill_wide_margins(0, 10, 1, 0x3333, 1);
  EXPECT_EQ(wide_px(105, 20), 0x3333);
  EXPECT_EQ(wide_px(106, 20), 0);
}

TEST_F(RasterWide, ClipsAndLines) {
  psx_sw_set_draw_area(0, 10, 319, 20);
  ASSERT_NE(psx_sw_select_wide_target(0), nullptr);
  psx_sw_set_wide_params(1, 0, 5, 6);
  psx_sw_draw_flat_rect(-100, 0, 700, 40, 0x1F);  // wider than everything
  std::vector<int> c = wide_cols(10);
  EXPECT_EQ(c.front(), 5);
  EXPECT_EQ(c.back(), 426 - 6 - 1);
  EXPECT_TRUE(wide_cols(9).empty());
  EXPECT_TRUE(wide_cols(21).empty());
  // A line point outside the draw area still lands in the side buffer.
  psx_sw_draw_flat_line(-20, 15, -20, 15, 0x7C00);
  EXPECT_EQ(wide_px(33, 15), 0x7C00);
  EXPECT_EQ(px(1004, 15), 0);
}

TEST_F(RasterWide, ReadOuts) {
  psx_sw_set_scale(2);
  ASSERT_NE(psx_sw_select_wide_target(0), nullptr);
  psx_sw_fill_wide_rows(0, 0, 1, 0x7FFF);
  std::vector<uint32_t> out(852 * 24, 0);
  EXPECT_EQ(psx_sw_render_wide_display(out.data(), 852 * 4, 0, -10, 12), 852 * 24);
  for (int r = 0; r < 24; ++r) EXPECT_EQ(out[static_cast<size_t>(r) * 852], r < 22 ? 0xFFFFFFFFu : 0xFF000000u) << r;
  EXPECT_EQ(psx_sw_render_wide_display(out.data(), 852 * 4, 5, 0, 1), 0);  // no buffer for key 5
  std::vector<uint32_t> full(852 * 1024, 0x55);
  int w = 0, h = 0;
  EXPECT_EQ(psx_sw_wide_dump_full(full.data(), 852 * 1024 - 1, &w, &h, 0), 0);
  EXPECT_EQ(full[0], 0x55u);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(psx_sw_wide_dump_full(full.data(), 852 * 1024, &w, &h, 0), 852 * 1024);
  EXPECT_EQ(w, 852);
  EXPECT_EQ(h, 1024);
  EXPECT_EQ(full[0], 0xFFFFFFFFu);
}
