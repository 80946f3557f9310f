// Projection settings: aspect and field-of-view setters, the fov_scale
// reader's messages, the render passes' view record and projection
// override, and the dome stretch with its statistics and probe.
//
// Case groups:
//   GteView.Aspect* / Fov*        setters and their effect on SX2 / h'
//   GteFovReader.*                the title configuration reader
//   GteView.ViewRecord* / Override*  the render-pass view transform
//   GteView.Dome*                 dome stretch, sites, far statistics, probe
#include <gtest/gtest.h>

#include <string>

#include "core/guest_context.h"
#include "devices/gte.h"
#include "devices/gte_view.h"
#include "tests/support/machine.h"

namespace {

constexpr uint32_t kRtpsSf = 0x00080001;

class GteView : public ::testing::Test {
 protected:
  void SetUp() override {
    test_reset_machine();
    // Identity rotation, H = 0x100, depth from TRZ.
    ctx.gte_ctrl[0] = ctx.gte_ctrl[2] = ctx.gte_ctrl[4] = 0x1000;
    ctx.gte_ctrl[26] = 0x100;
    ctx.gte_ctrl[7] = 0x100;
  }
  void vertex(int16_t x, int16_t y, int16_t z) {
    ctx.gte_data[0] = uint16_t(x) | uint32_t(uint16_t(y)) << 16;
    ctx.gte_data[1] = uint32_t(int32_t(z));
  }
  int32_t sx2() const { return int16_t(ctx.gte_data[14]); }
  int32_t sy2() const { return int16_t(ctx.gte_data[14] >> 16); }
  GuestCpuContext ctx{};
};

TEST_F(GteView, AspectSetterReducesTheRatio) {
  const struct { int w, h, ret, mul, div; } kCases[] = {
      {0, 9, 0, 1, 1}, {16, -1, 1, 1, 1}, {640, 480, 1, 1, 1}, {4, 3, 1, 1, 1},
      {16, 9, 4, 3, 4}, {21, 9, 7, 4, 7},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(psx_gte_set_aspect_ratio(c.w, c.h), c.ret) << c.w << ":" << c.h;
    EXPECT_EQ(g_gte_view.aspect_mul, c.mul) << c.w << ":" << c.h;
    EXPECT_EQ(g_gte_view.aspect_div, c.div) << c.w << ":" << c.h;
  }
}

TEST_F(GteView, AspectSqueezesOnlyScreenX) {
  vertex(100, 40, 0);  // q = 0x100 / 0x100 = 0x10000
  psx_gte_execute_uncharged(&ctx, kRtpsSf);
  EXPECT_EQ(sx2(), 100);
  EXPECT_EQ(sy2(), 40);
  psx_gte_set_aspect_ratio(16, 9);
  psx_gte_execute_uncharged(&ctx, kRtpsSf);
  EXPECT_EQ(sx2(), 75);
  EXPECT_EQ(sy2(), 40);
  EXPECT_EQ(ctx.gte_data[25], 100u);  // MAC1 and IR1 keep the unsqueezed value
  EXPECT_EQ(ctx.gte_data[9], 100u);
  vertex(-100, 40, 0);  // truncation toward zero: -100 * 3 / 4 = -75
  psx_gte_execute_uncharged(&ctx, kRtpsSf);
  EXPECT_EQ(sx2(), -75);
}

TEST_F(GteView, FovRatioScalesEffectiveH) {
  psx_gte_set_fov_ratio(1000, 2000);
  EXPECT_EQ(psx_gte_effective_h(0x100), 0x80u);
  EXPECT_EQ(psx_gte_effective_h(1), 1u);  // p < divisor
  EXPECT_EQ(psx_gte_effective_h(0), 0u);
  EXPECT_EQ(psx_gte_effective_h(0xFFFFFFFF), 0x7FFFu);  // used as u16
  psx_gte_set_fov_ratio(1000, 1);
  EXPECT_EQ(psx_gte_effective_h(0x100), 0xFFFFu);
  psx_gte_set_fov_ratio(0, 5);
  EXPECT_EQ(g_gte_view.fov_mul, 1);
  EXPECT_EQ(g_gte_view.fov_div, 1);
  EXPECT_EQ(psx_gte_effective_h(0x123), 0x123u);
}

TEST_F(GteView, FovRatioHalvesTheProjectionAndNotTheDepthCue) {
  ctx.gte_ctrl[27] = 1;  // DQA = 1: MAC0 = q
  vertex(100, 100, 0);
  psx_gte_set_fov_ratio(1000, 2000);  // h' = 0x80 -> q = 0x8000
  psx_gte_execute_uncharged(&ctx, kRtpsSf);
  EXPECT_EQ(sx2(), 50);
  EXPECT_EQ(sy2(), 50);
  EXPECT_EQ(ctx.gte_data[24], 0x8000u);
}

class GteFovReader : public ::testing::Test {
 protected:
  void SetUp() override { test_reset_machine(); }
  // Reads a config with the given text; returns the value, stderr in *err.
  double read(const std::string& text, std::string* err) {
    std::string path = test_temp_dir() + "/game.toml";
    test_write_file(path, text.data(), text.size());
    ::testing::internal::CaptureStderr();
    double v = psx_gte_read_fov_scale(path.c_str());
    *err = ::testing::internal::GetCapturedStderr();
    return v;
  }
};

TEST_F(GteFovReader, AcceptsNumbersInRange) {
  const struct { const char* text; double value; } kCases[] = {
      {"[video]\nfov_scale = 8\n", 8.0}, {"[video]\nfov_scale = 2\n", 2.0},
      {"[video]\nfov_scale = 1.25\n", 1.25}, {"[video]\nother = 1\n", 1.0},
      {"[audio]\nfov_scale = 3\n", 1.0}, {"", 1.0},
  };
  for (const auto& c : kCases) {
    std::string err;
    EXPECT_DOUBLE_EQ(read(c.text, &err), c.value) << c.text;
    EXPECT_EQ(err, "") << c.text;
  }
}

TEST_F(GteFovReader, RejectsWithOneLineMessage) {
  const struct { const char* text; const char* why; } kCases[] = {
      {"[video]\nfov_scale = 0\n", "must be > 0 and <= 8"},
      {"[video]\nfov_scale = 9\n", "must be > 0 and <= 8"},
      {"[video]\nfov_scale = -1.5\n", "must be > 0 and <= 8"},
      {"[video]\nfov_scale = nan\n", "must be > 0 and <= 8"},
      {"[video]\nfov_scale = inf\n", "must be > 0 and <= 8"},
      {"[video]\nfov_scale = \"wide\"\n", "must be a number"},
      {"[video]\nfov_scale = true\n", "must be a number"},
      {"video = 3\n", "[video] is not a table"},
  };
  for (const auto& c : kCases) {
    std::string err;
    EXPECT_DOUBLE_EQ(read(c.text, &err), 1.0) << c.text;
    EXPECT_EQ(err, std::string("vantorine: [video] fov_scale ignored (") + c.why + "); using 1.0 (faithful)\n")
        << c.text;
  }
}

TEST_F(GteFovReader, UnparsableOrMissingFileFallsBackWithMessage) {
  std::string err;
  EXPECT_DOUBLE_EQ(read("[video\nfov_scale = 2\n", &err), 1.0);
  EXPECT_EQ(err.rfind("vantorine: [video] fov_scale ignored (", 0), 0u) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;  // one line
  ::testing::internal::CaptureStderr();
  EXPECT_DOUBLE_EQ(psx_gte_read_fov_scale((test_temp_dir() + "/absent.toml").c_str()), 1.0);
  err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("vantorine: [video] fov_scale ignored (", 0), 0u) << err;
}

GteViewRecord record_with(int32_t size, int32_t diag, int32_t tx, int32_t ty, int32_t tz) {
  GteViewRecord r{};
  r.size = size;
  r.matrix[0] = r.matrix[4] = r.matrix[8] = diag;
  r.translation[0] = tx, r.translation[1] = ty, r.translation[2] = tz;
  return r;
}

TEST_F(GteView, ViewRecordTranslationMovesVerticesWithOrWithoutIdentity) {
  vertex(10, 20, 0);
  for (int32_t size : {0, 76}) {
    GteViewRecord r = record_with(size, 0x1000, 5, -7, 0x100);
    psx_gte_set_view_transform(&r);
    EXPECT_FALSE(g_gte_view.matrix_active);
    psx_gte_execute_uncharged(&ctx, kRtpsSf);
    EXPECT_EQ(int32_t(ctx.gte_data[25]), 15) << size;
    EXPECT_EQ(int32_t(ctx.gte_data[26]), 13) << size;
    EXPECT_EQ(ctx.gte_data[19], 0x200u) << size;  // SZ3 = TRZ + view TZ
  }
  GteViewRecord out;
  psx_gte_get_view_transform(&out);
  EXPECT_EQ(out.translation[1], -7);
  psx_gte_set_view_translation(1, 2, 3);
  int32_t x, y, z;
  psx_gte_get_view_translation(&x, &y, &z);
  EXPECT_EQ(x + y + z, 6);
  psx_gte_get_view_transform(&out);
  EXPECT_EQ(out.translation[2], 3);
}

TEST_F(GteView, ActiveViewMatrixTransformsTheRotatedSums) {
  // Matrix 2.0 on the diagonal with view translation (1, 0, 0): the view
  // translation is applied after the matrix, not to the GTE translation.
  GteViewRecord r = record_with(76, 0x2000, 1, 0, 0);
  psx_gte_set_view_transform(&r);
  EXPECT_TRUE(g_gte_view.matrix_active);
  vertex(10, 20, 0);
  ctx.gte_ctrl[7] = 0x80;  // 2 * 0x80 = 0x100 after the matrix
  psx_gte_execute_uncharged(&ctx, kRtpsSf);
  EXPECT_EQ(int32_t(ctx.gte_data[25]), 21);
  EXPECT_EQ(int32_t(ctx.gte_data[26]), 40);
  EXPECT_EQ(ctx.gte_data[19], 0x100u);
  EXPECT_EQ(sx2(), 21);
}

TEST_F(GteView, ProjectionOverrideUsesScalesAndOffsets) {
  GteViewRecord r{};
  r.projection_override = 1;
  r.scale_x = 0x10000;
  r.scale_y = 0x8000;
  r.offset_x = 0x50000;
  r.offset_y = 0;
  psx_gte_set_view_transform(&r);
  psx_gte_set_aspect_ratio(16, 9);  // not used by the override
  ctx.gte_ctrl[7] = 100;            // SZ3 = 100
  ctx.gte_ctrl[24] = 0x10000;       // OFX = 1.0
  vertex(200, 100, 0);
  psx_gte_execute_uncharged(&ctx, kRtpsSf);
  EXPECT_EQ(sx2(), 1 + 5 + 2);  // OFX + offset X + 200 * 1.0 / 100
  EXPECT_EQ(sy2(), 0);          // 100 * 0.5 / 100 = 0.5 -> floor 0
  r.reference_h = 0x80;         // k = h' / reference H = 2
  psx_gte_set_view_transform(&r);
  psx_gte_execute_uncharged(&ctx, kRtpsSf);
  EXPECT_EQ(sx2(), 1 + 5 + 4);
  EXPECT_EQ(sy2(), 1);
}

TEST_F(GteView, DomeStretchesFarVerticesWhenNotWidened) {
  psx_gte_set_dome(1, 16, 9);  // 48 / 36
  EXPECT_EQ(g_gte_view.dome_mul, 48);
  EXPECT_EQ(g_gte_view.dome_div, 36);
  ctx.gte_ctrl[26] = 1000;
  vertex(90, 0, 0);
  ctx.gte_ctrl[7] = 1000;  // far (>= 900): q = 0x10000
  psx_gte_execute_uncharged(&ctx, kRtpsSf);
  EXPECT_EQ(sx2(), 120);
  ctx.gte_ctrl[7] = 800;  // near; q = 1000/800
  psx_gte_execute_uncharged(&ctx, kRtpsSf);
  EXPECT_EQ(sx2(), 112);
  int32_t mn, mx, tested, far;
  psx_gte_far_stats(&mn, &mx, &tested, &far);
  EXPECT_EQ(mn, 800);
  EXPECT_EQ(mx, 1000);
  EXPECT_EQ(tested, 2);
  EXPECT_EQ(far, 1);
  psx_gte_far_stats(&mn, nullptr, &tested, nullptr);  // reset by the read
  EXPECT_EQ(mn, 0);
  EXPECT_EQ(tested, 0);

  psx_gte_set_dome(1, 4, 3);  // not wider than 4:3: no stretch
  EXPECT_EQ(g_gte_view.dome_mul, 1);
  EXPECT_EQ(g_gte_view.dome_div, 1);
}

TEST_F(GteView, DomeSiteTakesTheDomePathEvenWhenWidened) {
  psx_gte_set_aspect_ratio(16, 9);
  psx_gte_set_dome(1, 16, 9);
  const uint32_t site = 0x80031000;
  psx_gte_set_dome_sites(&site, 1);
  EXPECT_EQ(g_gte_view.dome_sites[0], 0x00031000u);
  ctx.gte_ctrl[26] = 1000;
  ctx.gte_ctrl[7] = 1000;
  vertex(90, 0, 0);
  ctx.gpr[31] = 0x80031008;  // call site = return address - 8
  psx_gte_execute_uncharged(&ctx, kRtpsSf);
  EXPECT_EQ(sx2(), 120);  // dome, not the 3/4 squeeze
  ctx.gpr[31] = 0x80032008;
  psx_gte_execute_uncharged(&ctx, kRtpsSf);
  EXPECT_EQ(sx2(), 67);  // 90 * 3 / 4 = 67.5, truncated
}

TEST_F(GteView, DomeProbeCountsDeepProjectionsPerReturnAddress) {
  psx_gte_set_dome_probe(1, 500);
  vertex(0, 0, 0);
  ctx.gte_ctrl[7] = 600;
  for (uint32_t i = 0; i < 50; ++i) {
    ctx.gpr[31] = 0x80010000 + 8 * i;
    psx_gte_execute_uncharged(&ctx, kRtpsSf);
  }
  ctx.gpr[31] = 0x80010000;
  ctx.gte_ctrl[7] = 700;
  psx_gte_execute_uncharged(&ctx, kRtpsSf);
  ctx.gte_ctrl[7] = 400;  // below the threshold
  psx_gte_execute_uncharged(&ctx, kRtpsSf);
  uint32_t addresses[64], counts[64];
  int32_t max_sz3[64];
  ASSERT_EQ(psx_gte_dome_probe_read(addresses, counts, max_sz3, 64), 48);  // table full
  EXPECT_EQ(addresses[0], 0x00010000u);
  EXPECT_EQ(counts[0], 2u);
  EXPECT_EQ(max_sz3[0], 700);
  EXPECT_EQ(psx_gte_dome_probe_read(addresses, counts, max_sz3, 3), 3);
  psx_gte_set_dome_probe(1, 0);  // turning it on clears; threshold kept
  EXPECT_EQ(psx_gte_dome_probe_read(addresses, counts, max_sz3, 64), 0);
  EXPECT_EQ(g_gte_view.dome_probe_threshold, 500);
}

}  // namespace
