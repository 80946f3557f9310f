// GTE vertex caches and render-pass state.
//
// Case groups:
//   GteScreenVertexCache.*    writes, saturated coordinates, ambiguity, statistics, generation wrap
//   GtePassCapture.*    undo of a pass's writes, unlogged writes, nesting with PGXP checkpoints
//   GteSourceCache.*    records, ageing by frames, conflicts
//   GteDebugRings.*     the empty debug queries
#include <gtest/gtest.h>

#include "core/guest_context.h"
#include "devices/gte.h"
#include "devices/gte_caches.h"
#include "devices/gte_debug.h"
#include "devices/gte_internal.h"
#include "devices/gte_nclip.h"
#include "devices/pgxp.h"
#include "frontend/frame_count.h"
#include "tests/support/machine.h"

namespace {

uint32_t sxy(int16_t x, int16_t y) { return uint16_t(x) | uint32_t(uint16_t(y)) << 16; }
constexpr int32_t fx(double px) { return int32_t(px * 65536.0); }

class GteScreenVertexCache : public ::testing::Test {
 protected:
  void SetUp() override {
    test_reset_machine();
    psx_pgxp_set_position_fallback(1);
    psx_gte_set_geometry_correction(1);
    ASSERT_TRUE(psx_gte_geometry_correction_enabled());
  }
  int lookup(uint32_t w, int32_t* x = nullptr, int32_t* y = nullptr) { return psx_gte_lookup_screen_vertex(w, x, y); }
  uint32_t stat(int which) {
    uint32_t s[4] = {};
    psx_gte_geometry_correction_stats(&s[0], &s[1], &s[2], &s[3]);
    return s[which];
  }
};

TEST_F(GteScreenVertexCache, RecordsAndFindsScreenSums) {
  EXPECT_TRUE(psx_pgxp_setting_enabled()) << "geometry correction keeps PGXP on";
  psx_gte_write_screen_vertex(fx(10.25), fx(-20.5), sxy(10, -21));
  int32_t x = 0, y = 0;
  EXPECT_EQ(lookup(sxy(10, -21), &x, &y), 1);
  EXPECT_EQ(x, fx(10.25));
  EXPECT_EQ(y, fx(-20.5));
  EXPECT_EQ(psx_gte_peek_screen_vertex(sxy(10, -21), nullptr, nullptr), 1);
  EXPECT_EQ(stat(0), 1u);
  EXPECT_EQ(stat(1), 1u);
  // Out of range: answered 0 without counting.
  EXPECT_EQ(lookup(sxy(1024, 0)), 0);
  EXPECT_EQ(stat(0), 1u);
  // Suspended cache use and a switched-off fallback write and find nothing.
  psx_gte_begin_cache_suspend();
  EXPECT_EQ(lookup(sxy(10, -21)), 0);
  psx_gte_end_cache_suspend();
  psx_pgxp_set_position_fallback(0);
  psx_gte_write_screen_vertex(fx(1.5), fx(1.5), sxy(1, 1));
  EXPECT_EQ(lookup(sxy(1, 1)), 0);
}

TEST_F(GteScreenVertexCache, SaturatedCoordinatesAreNeverCached) {
  psx_gte_write_screen_vertex(fx(1100.0), fx(5.5), sxy(1023, 5));
  psx_gte_write_screen_vertex(fx(-1100.0), fx(5.5), sxy(-1024, 5));
  EXPECT_EQ(lookup(sxy(1023, 5)), 0);
  EXPECT_EQ(lookup(sxy(-1024, 5)), 0);
  EXPECT_EQ(stat(2), 2u) << "counted as unrecorded";
}

TEST_F(GteScreenVertexCache, TwoSumsInOneCellAreAmbiguous) {
  psx_gte_write_screen_vertex(fx(10.25), fx(5.5), sxy(10, 5));
  psx_gte_write_screen_vertex(fx(10.25), fx(5.5), sxy(10, 5));
  EXPECT_EQ(lookup(sxy(10, 5)), 1) << "the same sums again are no conflict";
  psx_gte_write_screen_vertex(fx(10.75), fx(5.5), sxy(10, 5));
  EXPECT_EQ(lookup(sxy(10, 5)), 0);
  EXPECT_EQ(stat(3), 1u);
  // A new generation starts the cell over.
  psx_gte_bump_generation();
  psx_gte_write_screen_vertex(fx(10.75), fx(5.5), sxy(10, 5));
  EXPECT_EQ(lookup(sxy(10, 5)), 1);
}

TEST_F(GteScreenVertexCache, GenerationWrapZeroesTheCells) {
  g_gte_suspend.generation = 0xFFFFFFFE;
  psx_gte_write_screen_vertex(fx(3.5), fx(4.5), sxy(3, 4));
  g_gte_screen.cells[(4 + 1024) * 2048 + 3 + 1024].generation = 1;  // would be current after a plain wrap
  psx_gte_bump_generation();
  psx_gte_bump_generation();
  EXPECT_EQ(psx_gte_cache_generation(), 1u);
  EXPECT_EQ(g_gte_screen.cells[(4 + 1024) * 2048 + 3 + 1024].generation, 0u);
  EXPECT_EQ(lookup(sxy(3, 4)), 0);
}

using GtePassCapture = GteScreenVertexCache;

TEST_F(GtePassCapture, EndUndoesThePassesWrites) {
  psx_gte_write_screen_vertex(fx(1.25), fx(1.25), sxy(1, 1));
  const uint32_t g = psx_gte_cache_generation();
  psx_gte_pass_capture_begin();
  for (int i = 0; i < 10; ++i) psx_gte_write_screen_vertex(fx(i + 0.5), fx(2.5), sxy(int16_t(i), 2));
  psx_gte_write_screen_vertex(fx(1.75), fx(1.25), sxy(1, 1));  // conflicts with the old record
  EXPECT_EQ(psx_gte_peek_screen_vertex(sxy(1, 1), nullptr, nullptr), 0);
  psx_gte_pass_capture_end();
  EXPECT_EQ(psx_gte_cache_generation(), g);
  int32_t x = 0;
  EXPECT_EQ(lookup(sxy(1, 1), &x), 1);
  EXPECT_EQ(x, fx(1.25));
  EXPECT_EQ(lookup(sxy(5, 2)), 0);
  EXPECT_EQ(g_gte_screen.cells[(2 + 1024) * 2048 + 5 + 1024].generation, 0u) << "old bytes back";
  EXPECT_EQ(g_pgxp.checkpoint.depth, 0u) << "the PGXP checkpoint closed with it";
}

TEST_F(GtePassCapture, UnloggedWritesEndWithABump) {
  // A capture opened before the cells existed has no undo log for them.
  test_reset_machine();
  psx_pgxp_set_position_fallback(1);
  psx_gte_pass_capture_begin();
  psx_gte_set_geometry_correction(1);
  psx_gte_write_screen_vertex(fx(1.5), fx(1.5), sxy(1, 1));
  EXPECT_TRUE(g_gte_screen.overflow);
  const uint32_t g = psx_gte_cache_generation();
  psx_gte_pass_capture_end();
  EXPECT_EQ(psx_gte_cache_generation(), g + 1);
  EXPECT_EQ(lookup(sxy(1, 1)), 0);
}

TEST_F(GtePassCapture, NestedCapturesUndoAtTheOuterEnd) {
  psx_gte_pass_capture_begin();
  psx_gte_pass_capture_begin();
  psx_gte_write_screen_vertex(fx(1.5), fx(1.5), sxy(1, 1));
  psx_gte_pass_capture_end();
  EXPECT_EQ(lookup(sxy(1, 1)), 1);
  psx_gte_pass_capture_end();
  EXPECT_EQ(lookup(sxy(1, 1)), 0);
  psx_gte_pass_capture_end();  // unbalanced: nothing
  EXPECT_EQ(g_gte_screen.depth, 0u);
}

class GteSourceCache : public ::testing::Test {
 protected:
  void SetUp() override {
    test_reset_machine();
    psx_gte_set_source_cache(1);
    ASSERT_TRUE(psx_gte_source_cache_enabled());
    w = GteWork{};
    w.rt[0][0] = w.rt[1][1] = w.rt[2][2] = 0x1000;
    w.tr[2] = 100;
    w.h = 200;
  }
  void TearDown() override { psx_frame_count = 0; }
  GteWork w;
};

TEST_F(GteSourceCache, RecordsAgeOutAfterFourFrames) {
  psx_frame_count = 10;
  const int16_t v[3] = {5, 6, 7};
  psx_gte_record_source_vertex(w, sxy(40, 30), 0x80012340, v);
  GteSourceRecord out[2];
  for (uint64_t f = 10; f <= 15; ++f) {
    psx_frame_count = f;
    EXPECT_EQ(psx_gte_lookup_source_vertices(sxy(40, 30), out), f <= 14 ? 1 : 0) << f;
  }
  psx_frame_count = 10;
  ASSERT_EQ(psx_gte_lookup_source_vertices(sxy(40, 30), out), 1);
  EXPECT_EQ(out[0].return_address, 0x80012340u);
  EXPECT_EQ(out[0].view_x, 5);
  EXPECT_EQ(out[0].view_z, 107);
  EXPECT_EQ(out[0].effective_h, 200);
  EXPECT_NE(out[0].hash, 0u);
  psx_gte_set_source_cache(0);
  EXPECT_FALSE(psx_gte_source_cache_enabled());
  EXPECT_EQ(psx_gte_lookup_source_vertices(sxy(40, 30), out), 0);
}

TEST_F(GteSourceCache, NearSourcesShareAndFarOnesConflict) {
  const int16_t a[3] = {5, 6, 7}, near[3] = {6, 6, 8}, far[3] = {50, 6, 7}, farther[3] = {90, 6, 7};
  psx_gte_record_source_vertex(w, sxy(1, 1), 0x100, a);
  psx_gte_record_source_vertex(w, sxy(1, 1), 0x104, near);  // within 2 of A: A keeps the lower hash
  GteSourceRecord out[2];
  EXPECT_EQ(psx_gte_lookup_source_vertices(sxy(1, 1), out), 1);
  psx_gte_record_source_vertex(w, sxy(1, 1), 0x108, far);  // becomes B
  EXPECT_EQ(psx_gte_lookup_source_vertices(sxy(1, 1), out), 2);
  EXPECT_EQ(out[1].view_x, 50);
  psx_gte_record_source_vertex(w, sxy(1, 1), 0x10C, farther);  // a third place: conflict
  EXPECT_EQ(psx_gte_lookup_source_vertices(sxy(1, 1), out), 0);
}

TEST(GteDebugRings, AnswerEmpty) {
  char buffer[8] = "xxxxxxx";
  EXPECT_EQ(psx_gte_exec_count() + psx_gte_ring_total() + psx_gte_intpl_total() + psx_gte_latch_total(), 0u);
  EXPECT_EQ(psx_gte_ring_format(buffer, sizeof buffer, 64, 1, -1, 0, -1), 0);
  EXPECT_STREQ(buffer, "");
  buffer[0] = 'x';
  EXPECT_EQ(psx_gte_latch_format(buffer, 0, 64), 0);
  EXPECT_EQ(buffer[0], 'x') << "size 0 writes nothing";
  EXPECT_EQ(psx_gte_intpl_format(nullptr, 0, 1, 0, -1, 0), 0);
  EXPECT_EQ(psx_gte_frame_stats_format(buffer, sizeof buffer, 4), 0);
}

}  // namespace
