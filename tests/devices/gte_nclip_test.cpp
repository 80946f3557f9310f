// NCLIP: the area, the sign records and their queries, the site and
// function statistics, and the edge-match rule.
//
// Case groups:
//   GteNclip.Area*            MAC0 and its flags
//   GteNclip.Records*         current/previous rotation and precise-sign queries
//   GteNclip.SiteSign*        site_sign with the exact switch, and its counting
//   GteNclip.Stats*           table capacity, drops and reset
//   GteNclip.EdgeMatch*       the clamped-edge agreement test
// (The precise lookups themselves answer only once precise geometry and the
// widescreen view exist; until then every NCLIP leaves the record invalid.)
#include <gtest/gtest.h>

#include "core/guest_context.h"
#include "devices/gte.h"
#include "devices/gte_caches.h"
#include "devices/gte_internal.h"
#include "devices/gte_nclip.h"
#include "devices/gte_view.h"
#include "frontend/frame_count.h"
#include "tests/support/machine.h"

namespace {

uint32_t sxy(int16_t x, int16_t y) { return uint16_t(x) | uint32_t(uint16_t(y)) << 16; }

class GteNclip : public ::testing::Test {
 protected:
  void SetUp() override { test_reset_machine(); }
  int32_t nclip(uint32_t a, uint32_t b, uint32_t c) {
    ctx.gte_data[12] = a, ctx.gte_data[13] = b, ctx.gte_data[14] = c;
    psx_gte_execute(&ctx, 0x06);
    return int32_t(ctx.gte_data[24]);
  }
  // A record that the precise-sign queries accept for mac0.
  static GteNclipRecord precise(int32_t mac0, int8_t sign) {
    return GteNclipRecord{true, mac0, sign, true, psx_gte_cache_generation()};
  }
  GuestCpuContext ctx{};
};

TEST_F(GteNclip, AreaOfTheScreenTriangle) {
  EXPECT_EQ(nclip(sxy(0, 0), sxy(10, 0), sxy(0, 10)), 100);
  EXPECT_EQ(ctx.gte_ctrl[31], 0u);
  EXPECT_EQ(nclip(sxy(0, 0), sxy(0, 10), sxy(10, 0)), -100);
  EXPECT_EQ(nclip(sxy(1, 1), sxy(2, 2), sxy(3, 3)), 0);
  // Raw SXY words can exceed the 11-bit screen: the 64-bit area overflows
  // MAC0 and is reported.
  EXPECT_EQ(nclip(sxy(-32768, -32768), sxy(32767, -32768), sxy(-32768, 32767)), int32_t(uint32_t(65535ll * 65535ll)));
  EXPECT_EQ(ctx.gte_ctrl[31], 0x80010000u);
  nclip(sxy(32767, -32768), sxy(-32768, -32768), sxy(-32768, 32767));
  EXPECT_EQ(ctx.gte_ctrl[31], 0x80008000u);
}

TEST_F(GteNclip, RecordsRotateAndStayInvalidWithoutPreciseLookups) {
  g_gte_nclip.current = precise(7, 1);
  nclip(sxy(0, 0), sxy(10, 0), sxy(0, 10));
  EXPECT_TRUE(g_gte_nclip.previous.valid);
  EXPECT_EQ(g_gte_nclip.previous.mac0, 7);
  EXPECT_FALSE(g_gte_nclip.current.valid);
  EXPECT_EQ(g_gte_nclip.current.mac0, 100);
  int sign = 9;
  EXPECT_EQ(psx_gte_nclip_prev_precise_sign(7, &sign), 1);
  EXPECT_EQ(sign, 1);
  EXPECT_EQ(psx_gte_nclip_precise_sign(100, &sign), 0);

  // The previous record is dropped when it moves under a suspension.
  g_gte_nclip.current = precise(5, -1);
  psx_gte_begin_cache_suspend();
  nclip(sxy(0, 0), sxy(10, 0), sxy(0, 10));
  psx_gte_end_cache_suspend();
  EXPECT_FALSE(g_gte_nclip.previous.valid);
}

TEST_F(GteNclip, PreciseSignQueriesCheckMac0GenerationAndSuspension) {
  int sign = 0;
  g_gte_nclip.current = precise(-40, 1);
  EXPECT_EQ(psx_gte_nclip_precise_sign(-40, &sign), 1);
  EXPECT_EQ(sign, 1);
  EXPECT_EQ(psx_gte_nclip_precise_sign(-41, &sign), 0);
  g_gte_nclip.current.edge_match = false;
  EXPECT_EQ(psx_gte_nclip_precise_sign(-40, &sign), 0);
  g_gte_nclip.current = precise(-40, 1);
  ASSERT_EQ(psx_pgxp_begin_native_suspend(), 1);
  EXPECT_EQ(psx_gte_nclip_precise_sign(-40, &sign), 0);
  psx_pgxp_end_native_suspend();
  EXPECT_EQ(psx_gte_nclip_precise_sign(-40, &sign), 1);
  // A state load bumps the cache generation: the record no longer answers.
  psx_gte_reload_after_state_load(&ctx);
  EXPECT_EQ(psx_gte_nclip_precise_sign(-40, &sign), 0);
  g_gte_nclip.current = precise(-40, 1);
  g_gte_nclip.current.generation = psx_gte_cache_generation() - 1;
  EXPECT_EQ(psx_gte_nclip_precise_sign(-40, &sign), 0);
}

TEST_F(GteNclip, SiteSignReplacesOnlyMatchingRecordsWhenExact) {
  psx_frame_count = 0x100000007ull;
  g_gte_nclip.current = precise(-5, 1);
  g_gte_nclip.current.edge_match = false;  // site_sign does not ask for the edge
  EXPECT_EQ(psx_gte_nclip_site_sign(-5, 3), 1);
  EXPECT_EQ(psx_gte_nclip_site_sign(12, 3), 1);   // no match: plain sign
  EXPECT_EQ(psx_gte_nclip_site_sign(-12, 3), -1);
  psx_gte_set_nclip_exact(0);
  EXPECT_EQ(psx_gte_nclip_exact(), 0);
  EXPECT_EQ(psx_gte_nclip_site_sign(-5, 3), -1);  // matched, not replaced
  EXPECT_EQ(psx_gte_nclip_site_sign(0, 4), 0);
  GteNclipStatEntry e[4];
  ASSERT_EQ(psx_gte_nclip_site_stats(e, 4), 2);
  const GteNclipStatEntry& s3 = e[0].key == 3 ? e[0] : e[1];
  EXPECT_EQ(s3.count, 4u);
  EXPECT_EQ(s3.a, 1u);  // replaced once
  EXPECT_EQ(s3.b, 2u);  // no record matched twice
  EXPECT_EQ(s3.frame, 7u);

  psx_gte_begin_cache_suspend();  // not counted while suspended
  psx_gte_nclip_site_sign(1, 3);
  psx_gte_end_cache_suspend();
  ASSERT_EQ(psx_gte_nclip_site_stats(e, 4), 2);
  EXPECT_EQ((e[0].key == 3 ? e[0] : e[1]).count, 4u);
}

TEST_F(GteNclip, StatsTableDropsThe257thKeyAndResetClears) {
  for (uint32_t key = 1; key <= 257; ++key) psx_gte_nclip_site_sign(1, key);
  static GteNclipStatEntry e[300];
  ASSERT_EQ(psx_gte_nclip_site_stats(e, 300), 256);
  EXPECT_EQ(g_gte_nclip.sites_dropped, 1u);
  uint32_t key_sum = 0;
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(e[i].count, 1u);
    key_sum += e[i].key;
  }
  EXPECT_EQ(key_sum, 256u * 257u / 2u);  // keys 1..256 kept, the last dropped
  psx_gte_nclip_site_sign(1, 5);         // existing keys still count
  ASSERT_EQ(psx_gte_nclip_site_stats(e, 300), 256);
  EXPECT_EQ(psx_gte_nclip_site_stats(e, 10), 10);

  g_gte_nclip.hits = 3;
  psx_gte_nclip_stats_reset();
  EXPECT_EQ(psx_gte_nclip_site_stats(e, 300), 0);
  EXPECT_EQ(g_gte_nclip.sites_dropped, 0u);
  uint64_t hits = 0;
  psx_gte_nclip_counters(&hits, nullptr, nullptr);
  EXPECT_EQ(hits, 3u);
}

TEST_F(GteNclip, EdgeMatchNeedsAClampedVertexAndAgreement) {
  GteWork w{};
  w.h = 0x100;
  for (int i = 1; i < 4; ++i) w.sz[i] = 0x200;
  w.sx[0] = 1023, w.sy[0] = 10;  // clamped at the right edge
  w.sx[1] = 100, w.sy[1] = 20;
  w.sx[2] = -50, w.sy[2] = -30;
  int32_t px[3] = {1500 << 16, (100 << 16) + 0x8000, -50 << 16};
  int32_t py[3] = {10 << 16, 20 << 16, (-30 << 16) + 1};
  EXPECT_TRUE(gte_nclip_edge_match(w, px, py));

  int32_t inside[3] = {1000 << 16, px[1], px[2]};  // precise x agrees: no clamp
  w.sx[0] = 1000;
  EXPECT_FALSE(gte_nclip_edge_match(w, inside, py));
  w.sx[0] = 1023;

  const struct { int what; } kBreaks[] = {{0}, {1}, {2}, {3}, {4}};
  for (auto b : kBreaks) {
    GteWork v = w;
    int32_t x[3] = {px[0], px[1], px[2]}, y[3] = {py[0], py[1], py[2]};
    switch (b.what) {
      case 0: v.sz[2] = 0; break;               // no depth
      case 1: v.sz[3] = 0x7F; break;            // nearer than h' / 2
      case 2: y[1] += 0x10000; break;           // y disagrees
      case 3: x[0] = 5000 << 16; break;         // beyond +-4095
      case 4: x[1] += 0x10000; break;           // unclamped x disagrees
    }
    EXPECT_FALSE(gte_nclip_edge_match(v, x, y)) << b.what;
  }
  int32_t left[3] = {px[0], px[1], -1100 << 16};
  w.sx[0] = 100, px[0] = 100 << 16;
  w.sx[2] = -1024;
  left[0] = px[0];
  EXPECT_TRUE(gte_nclip_edge_match(w, left, py));
}

}  // namespace
