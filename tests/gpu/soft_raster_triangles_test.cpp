// Triangles: coverage and fill rules, shared edges of split quads (random
// property), Gouraud truncation, affine and perspective texturing, the
// texel clamp box, per-triangle flags, precise vertices in the scaled pass
// and the equality of VRAM output across scales and exact mode.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "gpu/soft_raster_internal.h"
#include "tests/gpu/raster_fixture.h"

using RasterTriangle = RasterTest;

TEST_F(RasterTriangle, CoverageOfARightTriangle) {
  psx_sw_draw_flat_triangle(0, 0, 4, 0, 0, 4, 0x7FFF);
  PixelSet expect;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4 - y; ++x) expect.insert({x, y});
  EXPECT_EQ(drawn(0, 0, 16, 16), expect);
}

TEST_F(RasterTriangle, BottomRowAndDegenerateTriangles) {
  psx_sw_draw_flat_triangle(10, 10, 20, 10, 15, 13, 0x1F);  // rows 10..12 only
  PixelSet s = drawn(0, 0, 40, 40);
  for (auto [x, y] : s) EXPECT_TRUE(y >= 10 && y <= 12) << x << "," << y;
  EXPECT_FALSE(s.empty());
  std::memset(g_vram, 0, sizeof g_vram);
  psx_sw_draw_flat_triangle(0, 5, 10, 5, 20, 5, 0x1F);  // all on one row
  psx_sw_draw_flat_triangle(5, 0, 5, 10, 5, 20, 0x1F);  // one column: zero-width spans
  EXPECT_TRUE(drawn(0, 0, 40, 40).empty());
}

TEST_F(RasterTriangle, ClipsToDrawAreaAndNeverWritesNegativeCoordinates) {
  psx_sw_set_draw_area(2, 2, 5, 5);
  psx_sw_draw_flat_triangle(-10, -10, 30, -10, -10, 30, 0x1F);
  PixelSet expect;
  for (int y = 2; y <= 5; ++y)
    for (int x = 2; x <= 5; ++x) expect.insert({x, y});
  EXPECT_EQ(drawn(0, 0, 1024, 512), expect);
  psx_sw_set_draw_area(0, 0, 1023, 511);
  psx_sw_draw_flat_triangle(-20, -20, 3, -20, -20, 3, 0x1F);  // only x, y >= 0 survive
  for (auto [x, y] : drawn(1000, 500, 1024, 512)) ADD_FAILURE() << "wrapped to " << x << "," << y;
}

// Random convex quads split along a diagonal: with additive blending, any
// pixel drawn twice shows as 2, and every row of the union is one run.
TEST_F(RasterTriangle, SplitQuadsLeaveNoGapAndNoOverlap) {
  std::mt19937 rng(123);
  std::uniform_int_distribution<int> coord(-8, 72);
  psx_sw_set_semi_transparency(1, 1);
  int tried = 0;
  while (tried < 400) {
    int x[4], y[4];
    for (int i = 0; i < 4; ++i) x[i] = coord(rng), y[i] = coord(rng);
    // Convex with vertices in order: every turn has the same sign.
    int64_t sign = 0;
    bool convex = true;
    for (int i = 0; i < 4 && convex; ++i) {
      int a = i, b = (i + 1) % 4, c = (i + 2) % 4;
      int64_t cross = int64_t{x[b] - x[a]} * (y[c] - y[b]) - int64_t{y[b] - y[a]} * (x[c] - x[b]);
      if (cross == 0 || (sign != 0 && (cross > 0) != (sign > 0))) convex = false;
      sign = cross;
    }
    if (!convex) continue;
    ++tried;
    std::memset(g_vram, 0, sizeof g_vram);
    psx_sw_draw_flat_triangle(x[0], y[0], x[1], y[1], x[2], y[2], 1);
    psx_sw_draw_flat_triangle(x[0], y[0], x[2], y[2], x[3], y[3], 1);
    for (int row = 0; row < 80; ++row) {
      int runs = 0;
      bool in = false;
      for (int col = 0; col < 80; ++col) {
        uint16_t p = px(col, row);
        ASSERT_LE(p, 1) << "overlap at " << col << "," << row << " quad " << tried;
        if (p == 1 && !in) ++runs;
        in = p == 1;
      }
      ASSERT_LE(runs, 1) << "gap on row " << row << " quad " << tried;
    }
  }
}

TEST_F(RasterTriangle, GouraudTruncatesTowardTheLeftEdge) {
  // Red 0 on the left edge, 31 at the right end of row 0.
  psx_sw_draw_shaded_triangle(0, 0, 0, 32, 0, 31, 0, 32, 0);
  EXPECT_EQ(px(0, 0), 0);
  EXPECT_EQ(px(1, 0), 0);    // (int)(1/32 * 31)
  EXPECT_EQ(px(2, 0), 1);    // (int)(2/32 * 31) = 1
  EXPECT_EQ(px(31, 0), 30);  // (int)(31/32 * 31) = 30
  // Row 16: the short edge's colour is 0 + (int)(0.5 * (0 - 31)) = 16 at x 16.
  EXPECT_EQ(px(0, 16), 0);
  EXPECT_EQ(px(15, 16), 15);  // 0 + (int)(15/16 * 16)
}

TEST_F(RasterTriangle, ShadedTexturedTakesFiveBitsOf24BitColours) {
  put(0, 0, 0x7FFF);  // 15-bit page 0, texel (0, 0)
  const uint32_t c = 0x40 | (0x80 << 8) | (0xFF << 16);  // r 8, g 16, b 31 (5-bit)
  psx_sw_draw_shaded_textured_triangle(10, 10, 0, 0, c, 14, 10, 0, 0, c, 10, 14, 0, 0, c, 0, 0, 0x100, 0);
  EXPECT_EQ(px(10, 10), 15 | (31 << 5) | (31 << 10));  // (8*31)>>4, (16*31)>>4, min((31*31)>>4, 31)
  psx_sw_draw_shaded_textured_triangle(20, 10, 0, 0, c, 24, 10, 0, 0, c, 20, 14, 0, 0, c, 0, 0, 0x100, 1);
  EXPECT_EQ(px(20, 10), 0x7FFF);  // raw
}

TEST_F(RasterTriangle, AffineQuadCopiesTexelsOneToOne) {
  for (int v = 0; v < 16; ++v)
    for (int u = 0; u < 16; ++u) put(512 + u, 256 + v, static_cast<uint16_t>(1 + u + 16 * v));
  const int tpage = 8 | 0x10 | 0x100;  // page (512, 256), 15-bit
  psx_sw_draw_textured_triangle(0, 0, 0, 0, 16, 0, 16, 0, 0, 16, 0, 16, 0, 0, tpage);
  psx_sw_draw_textured_triangle(16, 0, 16, 0, 0, 16, 0, 16, 16, 16, 16, 16, 0, 0, tpage);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(px(x, y), 1 + x + 16 * y) << x << "," << y;
}

TEST_F(RasterTriangle, PerspectiveWeights) {
  for (int u = 0; u < 64; ++u) put(u, 256, static_cast<uint16_t>(u + 1));
  auto draw = [] { psx_sw_draw_textured_triangle(0, 0, 0, 0, 64, 0, 63, 0, 0, 4, 0, 0, 0, 0, 0x110); };
  draw();
  std::vector<uint16_t> affine(g_vram, g_vram + 1024 * 4);
  // Tiny weights: the interpolated w stays below 1e-12, so affine is used.
  psx_sw_set_vertex_w(1, 1e-13f, 1e-13f, 1e-13f);
  draw();
  EXPECT_TRUE(std::equal(affine.begin(), affine.end(), g_vram));
  EXPECT_EQ(g_sw.weights_valid, 0);  // consumed
  // A far right vertex (small w) pulls the texels toward the left end.
  psx_sw_set_vertex_w(1, 1.0f, 0.25f, 1.0f);
  draw();
  EXPECT_EQ(px(0, 0), 1);
  EXPECT_LT(px(32, 0), affine[32]);
}

TEST_F(RasterTriangle, CollinearTexturedDrawsNothingButConsumesFlags) {
  psx_sw_set_scale(2);
  psx_sw_set_precise_vertices(1, 0, 0, 0, 0, 0, 0);
  psx_sw_set_vertex_w(1, 1.f, 1.f, 1.f);
  put(0, 0, 0x7FFF);
  psx_sw_draw_textured_triangle(10, 10, 0, 0, 20, 20, 0, 0, 30, 30, 0, 0, 0, 0, 0x100);
  EXPECT_EQ(g_sw.precise_valid, 0);
  EXPECT_EQ(g_sw.weights_valid, 0);
  EXPECT_EQ(drawn(1, 1, 64, 64).size(), 0u);
  // Untextured triangles also consume the flags, even when they draw nothing.
  psx_sw_set_precise_vertices(1, 0, 0, 0, 0, 0, 0);
  psx_sw_draw_flat_triangle(0, 0, 0, 0, 0, 0, 1);
  EXPECT_EQ(g_sw.precise_valid, 0);
}

TEST_F(RasterTriangle, ClampBoxFollowsTheMappingDirection) {
  int box[4];
  // u runs 0..16 left to right along x only; v runs 0..16 down along y.
  sw_triangle_clamp_box(0, 0, 0, 0, 16, 0, 16, 0, 0, 16, 0, 16, false, box);
  EXPECT_EQ((std::array{box[0], box[1], box[2], box[3]}), (std::array{0, 0, 15, 15}));
  sw_triangle_clamp_box(0, 0, 16, 0, 16, 0, 0, 0, 0, 16, 16, 16, false, box);
  EXPECT_EQ(box[0], 1);
  EXPECT_EQ(box[2], 16);
  sw_triangle_clamp_box(0, 0, 0, 0, 16, 0, 16, 0, 0, 16, 0, 16, true, box);
  EXPECT_EQ(box[2], 16);
  sw_triangle_clamp_box(0, 0, 250, 0, 16, 0, 260, 0, 0, 16, 250, 16, false, box);
  EXPECT_EQ(box[0], 0);  // 250 ^ 259 > 255: whole axis
  EXPECT_EQ(box[2], 255);
}

TEST_F(RasterTriangle, FilteredDrawSetsTheClampBox) {
  psx_sw_set_texture_filter(1);
  psx_sw_draw_textured_triangle(0, 0, 0, 0, 16, 0, 16, 0, 0, 16, 0, 16, 0, 0, 0x100);
  EXPECT_EQ((std::array{g_sw.clamp_umin, g_sw.clamp_umax, g_sw.clamp_vmin, g_sw.clamp_vmax}),
            (std::array{0, 15, 0, 15}));
}

TEST_F(RasterTriangle, PreciseVerticesMoveOnlyTheScaledPass) {
  psx_sw_set_scale(2);
  auto draw = [](bool precise) {
    if (precise)
      psx_sw_set_precise_vertices(1, (10 << 16) + 0x8000, 10 << 16, 30 << 16, 10 << 16, (10 << 16) + 0x8000,
                                  30 << 16);
    psx_sw_draw_shaded_textured_triangle(10, 10, 0, 0, 0x808080, 30, 10, 0, 0, 0x808080, 10, 30, 0, 0,
                                         0x808080, 0, 0, 0x100, 0);
  };
  put(0, 0, 0x001F);
  draw(true);
  EXPECT_EQ(px(10, 15), 0x001F);
  EXPECT_EQ(scaled_px(20, 40), 0);       // precise left edge is at 21
  EXPECT_EQ(scaled_px(21, 40), 0x001F);
  // In exact mode the integer vertices times 2 are used.
  psx_sw_set_scale(2);
  psx_sw_set_exact(1);
  draw(true);
  EXPECT_EQ(scaled_px(20, 40), 0x001F);
}

// VRAM is what a 1x rasterizer draws, whatever the scale, the precise
// vertices or exact mode.
TEST_F(RasterTriangle, VramIsTheSameAtEveryScaleAndInExactMode) {
  std::mt19937 rng(7);
  for (int v = 0; v < 8; ++v)  // texels of the scene's pages (it also draws over them)
    for (int u = 0; u < 64; ++u) put(u, v, static_cast<uint16_t>(rng() | 1));
  auto scene = [](uint32_t seed) {
    std::mt19937 r(seed);
    std::uniform_int_distribution<int> c(-20, 300);
    for (int i = 0; i < 60; ++i) {
      int v[6];
      for (int& k : v) k = c(r);
      psx_sw_set_semi_transparency(i & 1, i & 3);
      psx_sw_set_precise_vertices(1, v[0] * 65536 + 30000, v[1] * 65536 - 20000, v[2] * 65536, v[3] * 65536,
                                  v[4] * 65536 + 40000, v[5] * 65536);
      if (i % 3 == 0)
        psx_sw_draw_shaded_triangle(v[0], v[1], static_cast<uint16_t>(r()), v[2], v[3],
                                    static_cast<uint16_t>(r()), v[4], v[5], static_cast<uint16_t>(r()));
      else
        psx_sw_draw_textured_triangle(v[0], v[1], 0, 0, v[2], v[3], 63, 0, v[4], v[5], 32, 7, 0, 0,
                                      (i & 1) ? 0x100 : 0x080 | 0x100);
    }
  };
  std::vector<uint16_t> start(g_vram, g_vram + kVramPixels);
  scene(99);
  std::vector<uint16_t> ref(g_vram, g_vram + kVramPixels);
  for (int s : {2, 3, 4, 1}) {
    for (int exact : {0, 1}) {
      std::copy(start.begin(), start.end(), g_vram);
      psx_sw_init(g_vram);
      psx_sw_set_scale(s);
      psx_sw_set_exact(exact);
      scene(99);
      ASSERT_TRUE(std::equal(ref.begin(), ref.end(), g_vram)) << "scale " << s << " exact " << exact;
    }
  }
}

namespace {
// A direct per-pixel transcription of the textured walker's rules (affine,
// unfiltered, VRAM pass), plotting through the named pixel operations in
// drawing order: the oracle for the optimised span loops.
void reference_textured(const int* x, const int* y, const int* u, const int* v, const uint32_t* c, bool shaded,
                        int raw, int clut_x, int clut_y, int tpage) {
  struct V {
    int x, y;
    float u, v, r, g, b;
  } p[3];
  for (int i = 0; i < 3; ++i)
    p[i] = {x[i], y[i], float(u[i]), float(v[i]), float((c[i] >> 3) & 31), float((c[i] >> 11) & 31),
            float((c[i] >> 19) & 31)};
  if (int64_t{x[1] - x[0]} * (y[2] - y[0]) == int64_t{x[2] - x[0]} * (y[1] - y[0])) return;
  int a = 0, b = 1, d = 2;
  if (p[b].y < p[a].y) std::swap(a, b);
  if (p[d].y < p[b].y) std::swap(b, d);
  if (p[b].y < p[a].y) std::swap(a, b);
  const V &T = p[a], &M = p[b], &B = p[d];
  auto slope = [](const V& s, const V& e) {
    int64_t dy = e.y - s.y, dx = e.x - s.x;
    int64_t adj = dx > 0 ? dy - 1 : (dx < 0 ? -(dy - 1) : 0);
    return (dx * (int64_t{1} << 32) + adj) / dy;
  };
  auto edge_x = [&](const V& s, const V& e, int yy) {
    return static_cast<int>((int64_t{s.x} * (int64_t{1} << 32) + 0xFFFFF800LL + slope(s, e) * (yy - s.y)) >> 32);
  };
  auto lerp = [](float l, float r, float t) { return l + t * (r - l); };
  RasterTarget tg = sw_vram_target();
  if (B.y == T.y) return;
  for (int yy = std::max(T.y, g_sw.draw_top); yy <= std::min(B.y - 1, g_sw.draw_bottom); ++yy) {
    const V& s0 = yy < M.y ? T : M;
    const V& s1 = yy < M.y ? M : B;
    int xs = edge_x(s0, s1, yy), xl = edge_x(T, B, yy);
    float ts = float(yy - s0.y) / float(s1.y - s0.y ? s1.y - s0.y : 1), tl = float(yy - T.y) / float(B.y - T.y);
    bool left_short = xs < xl;
    V es{0, 0, lerp(s0.u, s1.u, ts), lerp(s0.v, s1.v, ts), lerp(s0.r, s1.r, ts), lerp(s0.g, s1.g, ts),
         lerp(s0.b, s1.b, ts)};
    V el{0, 0, lerp(T.u, B.u, tl), lerp(T.v, B.v, tl), lerp(T.r, B.r, tl), lerp(T.g, B.g, tl), lerp(T.b, B.b, tl)};
    const V& L = left_short ? es : el;
    const V& R = left_short ? el : es;
    int x0 = std::min(xs, xl), x1 = std::max(xs, xl);
    for (int xx = std::max(x0, g_sw.draw_left); xx < std::min(x1, g_sw.draw_right + 1); ++xx) {
      float t = float(xx - x0) / float(x1 > x0 ? x1 - x0 : 1);
      uint16_t texel = sw_texel_fetch(int(lerp(L.u, R.u, t)) & 255, int(lerp(L.v, R.v, t)) & 255, tpage, clut_x,
                                      clut_y);
      if (shaded)
        sw_plot_texel(tg, xx, yy, texel, int(lerp(L.r, R.r, t)), int(lerp(L.g, R.g, t)), int(lerp(L.b, R.b, t)),
                      raw);
      else
        sw_plot_texel(tg, xx, yy, texel, g_sw.mod_r, g_sw.mod_g, g_sw.mod_b, g_sw.raw);
    }
  }
}
}  // namespace

// Random textured triangles over every depth, blend mode, modulation kind,
// mask setting and texture window, drawn apart from their texture and over
// it (the order-sensitive case), against the per-pixel oracle.
TEST_F(RasterTriangle, TexturedSpansMatchThePerPixelRules) {
  std::mt19937 rng(2024);
  std::vector<uint16_t> start(kVramPixels);
  for (auto& p : start) p = static_cast<uint16_t>(rng() % 5 == 0 ? 0 : rng());
  int drew = 0;
  for (int iter = 0; iter < 300; ++iter) {
    std::uniform_int_distribution<int> coord(-40, 360), tc(0, 255);
    const bool over_texture = iter % 4 == 3;
    int x[3], y[3], u[3], v[3];
    uint32_t c[3];
    for (int i = 0; i < 3; ++i) {
      x[i] = coord(rng) + (over_texture ? 448 : 0);
      y[i] = coord(rng) % 300;
      u[i] = tc(rng);
      v[i] = tc(rng);
      c[i] = rng() & 0xFFFFFF;
    }
    const int tpage = (over_texture ? 8 : 12) | ((iter & 3) << 7) | (iter & 16);
    const int clut_x = (iter % 7) * 16 + (iter % 5 == 0 ? 1010 : 0), clut_y = 300 + iter % 200;
    const bool shaded = iter & 1;
    const int raw = (iter >> 1) & 1;
    auto set_state = [&] {
      psx_sw_init(g_vram);
      psx_sw_set_semi_transparency((iter >> 2) % 3 != 0, iter >> 4);
      psx_sw_set_mask_bits((iter >> 3) & 1, (iter >> 5) & 1);
      psx_sw_set_texture_window(iter % 6 == 0 ? (rng() & 0xFFFFF) : 0);
      psx_sw_set_texture_blend(int(rng() & 255), iter % 3 ? 128 : int(rng() & 255), 128, raw);
      psx_sw_set_draw_area(3, 2, 1000, 480);
    };
    std::copy(start.begin(), start.end(), g_vram);
    uint32_t state_seed = rng();
    rng.seed(state_seed);
    set_state();
    if (shaded)
      psx_sw_draw_shaded_textured_triangle(x[0], y[0], u[0], v[0], c[0], x[1], y[1], u[1], v[1], c[1], x[2], y[2],
                                           u[2], v[2], c[2], clut_x, clut_y, tpage, raw);
    else
      psx_sw_draw_textured_triangle(x[0], y[0], u[0], v[0], x[1], y[1], u[1], v[1], x[2], y[2], u[2], v[2], clut_x,
                                    clut_y, tpage);
    std::vector<uint16_t> got(g_vram, g_vram + kVramPixels);
    drew += got != start;
    std::copy(start.begin(), start.end(), g_vram);
    rng.seed(state_seed);
    set_state();
    reference_textured(x, y, u, v, c, shaded, raw, clut_x, clut_y, tpage);
    for (uint32_t i = 0; i < kVramPixels; ++i)
      ASSERT_EQ(got[i], g_vram[i]) << "iteration " << iter << " pixel " << i % 1024 << "," << i / 1024;
  }
  EXPECT_GT(drew, 200);
}

// Random Gouraud triangles against a per-pixel transcription of the shaded
// walker (whole-number edge colours, truncated span steps).
TEST_F(RasterTriangle, GouraudSpansMatchThePerPixelRules) {
  std::mt19937 rng(31);
  for (int iter = 0; iter < 200; ++iter) {
    int x[3], y[3];
    uint16_t c[3];
    for (int i = 0; i < 3; ++i) {
      x[i] = static_cast<int>(rng() % 500) - 50;
      y[i] = static_cast<int>(rng() % 300) - 30;
      c[i] = static_cast<uint16_t>(rng() & 0x7FFF);
    }
    std::memset(g_vram, 0, sizeof g_vram);
    psx_sw_set_semi_transparency(iter & 1, iter >> 1);
    psx_sw_draw_shaded_triangle(x[0], y[0], c[0], x[1], y[1], c[1], x[2], y[2], c[2]);
    std::vector<uint16_t> got(g_vram, g_vram + kVramPixels);
    std::memset(g_vram, 0, sizeof g_vram);
    int o[3] = {0, 1, 2};
    if (y[o[1]] < y[o[0]]) std::swap(o[0], o[1]);
    if (y[o[2]] < y[o[1]]) std::swap(o[1], o[2]);
    if (y[o[1]] < y[o[0]]) std::swap(o[0], o[1]);
    const int T = o[0], M = o[1], B = o[2];
    auto slope = [&](int s, int e) {
      int64_t dy = y[e] - y[s], dx = x[e] - x[s];
      int64_t adj = dx > 0 ? dy - 1 : (dx < 0 ? -(dy - 1) : 0);
      return (dx * (int64_t{1} << 32) + adj) / dy;
    };
    auto ex = [&](int s, int e, int yy) {
      return static_cast<int>((int64_t{x[s]} * (int64_t{1} << 32) + 0xFFFFF800LL + slope(s, e) * (yy - y[s])) >> 32);
    };
    auto ch = [&](int i, int sh) { return (c[i] >> sh) & 31; };
    RasterTarget t = sw_vram_target();
    if (y[B] != y[T]) {
      for (int yy = std::max(y[T], 0); yy <= std::min(y[B] - 1, 511); ++yy) {
        int s0 = yy < y[M] ? T : M, s1 = yy < y[M] ? M : B;
        int xs = ex(s0, s1, yy), xl = ex(T, B, yy);
        float ts = float(yy - y[s0]) / float(y[s1] - y[s0] ? y[s1] - y[s0] : 1);
        float tl = float(yy - y[T]) / float(y[B] - y[T]);
        int es[3], el[3];
        for (int k = 0; k < 3; ++k) {
          es[k] = ch(s0, 5 * k) + int(ts * float(ch(s1, 5 * k) - ch(s0, 5 * k)));
          el[k] = ch(T, 5 * k) + int(tl * float(ch(B, 5 * k) - ch(T, 5 * k)));
        }
        const int* L = xs < xl ? es : el;
        const int* R = xs < xl ? el : es;
        int x0 = std::min(xs, xl), x1 = std::max(xs, xl);
        for (int xx = std::max(x0, 0); xx < std::min(x1, 1024); ++xx) {
          float tt = float(xx - x0) / float(x1 > x0 ? x1 - x0 : 1);
          int col = 0;
          for (int k = 0; k < 3; ++k) col |= std::clamp(L[k] + int(tt * float(R[k] - L[k])), 0, 31) << (5 * k);
          sw_plot_untextured(t, xx, yy, static_cast<uint16_t>(col));
        }
      }
    }
    ASSERT_TRUE(std::equal(got.begin(), got.end(), g_vram)) << "iteration " << iter;
  }
}
