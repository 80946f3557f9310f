// Rasterizer set-up: the table's slot order, init, scale and its buffers,
// exact mode against filter, precise vertices and weights, draw-area
// clamping, the modulation colour and precise-vertex rounding.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>

#include "gpu/soft_raster_internal.h"
#include "tests/gpu/raster_fixture.h"

using RasterState = RasterTest;

TEST_F(RasterState, TableHoldsTheSlotsInOrder) {
  const RendererOps& o = g_software_renderer_ops;
  EXPECT_STREQ(o.name, "software");
  // A few anchors of the fixed order, by byte offset of the slot.
  auto slot = [](size_t offset) { return offset / sizeof(void*); };
  EXPECT_EQ(slot(offsetof(RendererOps, init)), 1u);
  EXPECT_EQ(slot(offsetof(RendererOps, fill_rect)), 13u);
  EXPECT_EQ(slot(offsetof(RendererOps, render_display)), 24u);
  EXPECT_EQ(slot(offsetof(RendererOps, set_wide_layout)), 33u);
  EXPECT_EQ(slot(offsetof(RendererOps, hd_upload)), 43u);
  EXPECT_EQ(o.set_dither, nullptr);
  EXPECT_EQ(o.set_vertex_depth, nullptr);
  EXPECT_EQ(o.track_vram_write, nullptr);
  EXPECT_EQ(o.hd_upload, nullptr);
  EXPECT_EQ(o.draw_shaded_textured_triangle, &psx_sw_draw_shaded_textured_triangle);
  EXPECT_EQ(o.wide_dump_full, &psx_sw_wide_dump_full);
}

TEST_F(RasterState, InitResetsDrawStateOnly) {
  psx_sw_set_scale(2);
  psx_sw_set_exact(1);
  psx_sw_set_draw_area(10, 10, 20, 20);
  psx_sw_set_semi_transparency(1, 7);
  EXPECT_EQ(g_sw.semi_mode, 3);
  psx_sw_set_mask_bits(1, 1);
  psx_sw_set_texture_window(0xFFFFF);
  psx_sw_set_texture_blend(8, 8, 8, 1);
  psx_sw_set_texture_filter(1);
  psx_sw_init(g_vram);
  EXPECT_EQ(g_sw.draw_right, 1023);
  EXPECT_EQ(g_sw.draw_bottom, 511);
  EXPECT_EQ(g_sw.semi_enable + g_sw.semi_mode + g_sw.set_mask + g_sw.check_mask, 0);
  EXPECT_EQ(g_sw.tw_mask_x + g_sw.tw_off_y, 0);
  EXPECT_EQ(g_sw.mod_r, 16);
  EXPECT_EQ(g_sw.raw, 0);
  EXPECT_EQ(g_sw.filter_requested, 0);
  EXPECT_EQ(psx_sw_get_scale(), 2);  // untouched
  EXPECT_EQ(psx_sw_exact(), 1);
}

TEST_F(RasterState, ScaleClampsAndSizesTheBuffer) {
  EXPECT_EQ(psx_sw_set_scale(8), 4);
  EXPECT_EQ(g_sw.scaled_width, 4096);
  EXPECT_EQ(g_sw.scaled_height, 2048);
  ASSERT_NE(g_sw.scaled, nullptr);
  EXPECT_EQ(g_sw.scaled[4096 * 2048 - 1], 0);
  for (int s : {0, 1, -3}) {
    EXPECT_EQ(psx_sw_set_scale(s), 1);
    EXPECT_EQ(g_sw.scaled, nullptr);
    EXPECT_EQ(g_sw.scaled_width, 1024);
  }
  EXPECT_EQ(psx_sw_set_scale(3), 3);
  EXPECT_EQ(psx_sw_get_scale(), 3);
}

TEST_F(RasterState, ScaleChangeDropsSideBuffers) {
  psx_sw_set_wide_layout(426, 53);
  ASSERT_NE(psx_sw_select_wide_target(0), nullptr);
  psx_sw_set_scale(2);
  EXPECT_EQ(g_sw.wide_target, nullptr);
  EXPECT_EQ(g_sw.wide_key[0], -1);
  EXPECT_EQ(g_sw.wide_buf[0], nullptr);
}

TEST_F(RasterState, ExactModeSuppressesFilterAndPrecision) {
  psx_sw_set_exact(1);
  EXPECT_EQ(psx_sw_set_texture_filter(1), 1);
  EXPECT_EQ(psx_sw_get_texture_filter(), 0);
  EXPECT_EQ(psx_sw_set_exact(0), 1);
  EXPECT_EQ(psx_sw_get_texture_filter(), 1);

  psx_sw_set_precise_vertices(1, 0, 0, 0, 0, 0, 0);
  psx_sw_set_vertex_w(1, 1.f, 1.f, 1.f);
  EXPECT_EQ(g_sw.precise_valid, 1);
  psx_sw_set_exact(1);  // turning on clears both flags
  EXPECT_EQ(g_sw.precise_valid, 0);
  EXPECT_EQ(g_sw.weights_valid, 0);
  psx_sw_set_precise_vertices(1, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(g_sw.precise_valid, 0);
}

TEST_F(RasterState, VertexWeightsRule) {
  EXPECT_EQ(psx_sw_set_vertex_w(1, 1.f, 0.f, 2.f), 0);
  EXPECT_EQ(g_sw.weight_calls, 0u);
  EXPECT_EQ(psx_sw_set_vertex_w(0, 1.f, 1.f, 1.f), 0);
  EXPECT_EQ(g_sw.weight_calls, 0u);
  EXPECT_EQ(psx_sw_set_vertex_w(1, 1.f, 1.f, 1.f), 1);
  EXPECT_EQ(g_sw.weight_calls, 1u);
  psx_sw_set_exact(1);
  EXPECT_EQ(psx_sw_set_vertex_w(1, 1.f, 1.f, 1.f), 0);
  EXPECT_EQ(g_sw.weight_calls, 2u);  // counted in exact mode too
}

TEST_F(RasterState, DrawAreaAndBlendStorage) {
  psx_sw_set_draw_area(-5, 600, 2000, -1);
  int l, t, r, b;
  psx_sw_get_draw_area(&l, &t, &r, &b);
  EXPECT_EQ((std::array{l, t, r, b}), (std::array{0, 511, 1023, 0}));
  psx_sw_set_texture_blend(128, 255, 7, 0);
  EXPECT_EQ((std::array{g_sw.mod_r, g_sw.mod_g, g_sw.mod_b}), (std::array{16, 31, 0}));
  psx_sw_set_texture_window(1 | (2 << 5) | (3 << 10) | (4 << 15));
  EXPECT_EQ((std::array{g_sw.tw_mask_x, g_sw.tw_mask_y, g_sw.tw_off_x, g_sw.tw_off_y}),
            (std::array{1, 2, 3, 4}));
}

TEST_F(RasterState, PreciseRoundingHalvesAwayFromZero) {
  EXPECT_EQ(sw_round_16_16(-0x8000), -1);
  EXPECT_EQ(sw_round_16_16(0x8000), 1);
  EXPECT_EQ(sw_round_16_16(-0x7FFF), 0);
  EXPECT_EQ(sw_round_16_16(0x7FFF), 0);
  EXPECT_EQ(sw_round_16_16(int64_t{5} << 16), 5);
}
