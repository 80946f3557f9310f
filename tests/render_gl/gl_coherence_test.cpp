// CPU and GL VRAM coherence: the upload-list merge rules and clamps (with a
// negative origin clamped at 0), the wrapped upload split, the coherence
// ring's window, primitive notes, and real round trips on Mesa: CPU words
// uploaded into the surfaces at scales 1 and 2 (stencil mirroring the mask
// bit) and read back unchanged, and the 24-bit enter/leave steps.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "gl_fixture.h"
#include "gpu/vram.h"
#include "render_gl/gl_coherence.h"
#include "render_gl/gl_draw_state.h"


namespace {

struct R {
  int32_t x0, y0, x1, y1;
  bool operator==(const R& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};

std::vector<R> queue_all(const std::vector<R>& in) {
  g_gl_coherence = GlCoherenceState{};
  for (const R& r : in) psx_gl_queue_cpu_upload_rect(r.x0, r.y0, r.x1, r.y1);
  std::vector<R> out;
  for (int32_t i = 0; i < g_gl_coherence.upload_count; ++i) {
    const GlRect& e = g_gl_coherence.upload_list[i];
    out.push_back({e.x0, e.y0, e.x1, e.y1});
  }
  return out;
}

void fill_random(uint16_t* words, size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  for (size_t i = 0; i < count; ++i) words[i] = static_cast<uint16_t>(rng());
}

}  // namespace

TEST(GlCoherence, UploadListMergesAndClamps) {
  struct Case {
    const char* what;
    std::vector<R> in, out;
  } const cases[] = {
      {"same rows, touching", {{0, 0, 15, 15}, {16, 0, 31, 15}}, {{0, 0, 31, 15}}},
      {"rows differ", {{0, 0, 15, 15}, {16, 1, 31, 15}}, {{0, 0, 15, 15}, {16, 1, 31, 15}}},
      {"same columns, touching", {{0, 0, 15, 15}, {0, 16, 15, 31}}, {{0, 0, 15, 31}}},
      {"same rows, a gap", {{0, 0, 15, 15}, {17, 0, 31, 15}}, {{0, 0, 15, 15}, {17, 0, 31, 15}}},
      {"contained", {{0, 0, 31, 31}, {4, 4, 8, 8}}, {{0, 0, 31, 31}}},
      {"containing", {{4, 4, 8, 8}, {0, 0, 31, 31}}, {{0, 0, 31, 31}}},
      {"clamped at the far edges", {{1000, 500, 1100, 600}}, {{1000, 500, 1023, 511}}},
      {"negative origin clamped at 0", {{-5, -3, 10, 10}}, {{0, 0, 10, 10}}},
      {"wholly outside", {{-10, -10, -1, -1}, {1024, 0, 1100, 10}}, {}},
      {"inverted", {{5, 5, 4, 9}}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(queue_all(c.in), c.out) << c.what;

  // The 17th disjoint rectangle with the renderer inactive: one bounding box.
  std::vector<R> disjoint;
  for (int32_t i = 0; i < 17; ++i) disjoint.push_back({i * 32, i * 2, i * 32 + 7, i * 2});
  EXPECT_EQ(queue_all(disjoint), (std::vector<R>{{0, 0, 16 * 32 + 7, 32}}));
}

TEST(GlCoherence, WrappedUploadSplitsAtTheEdges) {
  g_gl_coherence = GlCoherenceState{};
  psx_gl_queue_cpu_upload_wrapped(1016, 504, 16, 16);
  std::vector<R> out;
  for (int32_t i = 0; i < g_gl_coherence.upload_count; ++i) {
    const GlRect& e = g_gl_coherence.upload_list[i];
    out.push_back({e.x0, e.y0, e.x1, e.y1});
  }
  EXPECT_EQ(out, (std::vector<R>{{1016, 504, 1023, 511}, {0, 504, 7, 511}, {1016, 0, 1023, 7}, {0, 0, 7, 7}}));
  g_gl_coherence = GlCoherenceState{};
  psx_gl_queue_cpu_upload_wrapped(2048 + 5, 512 + 6, 2, 3);  // coordinates wrap first
  EXPECT_EQ(g_gl_coherence.upload_count, 1);
  EXPECT_EQ(g_gl_coherence.upload_list[0].x0, 5);
  EXPECT_EQ(g_gl_coherence.upload_list[0].y1, 8);
  psx_gl_queue_cpu_upload_wrapped(0, 0, 0, 5);
  EXPECT_EQ(g_gl_coherence.upload_count, 1);
}

TEST(GlCoherence, RingKeepsTheLast65536Entries) {
  for (uint32_t i = 0; i < kGlCoherenceRingSize + 1; ++i) psx_gl_coherence_log(kCohFill, int32_t(i & 1023), 0, 0, 0);
  uint64_t total = coh_total();
  ASSERT_EQ(total, kGlCoherenceRingSize + 1);
  GlCoherenceEntry e{};
  EXPECT_EQ(coh_get(0, &e), 0);  // 65537 behind
  ASSERT_EQ(coh_get(1, &e), 1);  // 65536 behind
  EXPECT_EQ(e.kind, kCohFill);
  EXPECT_EQ(e.x0, 1);
  EXPECT_EQ(coh_get(total, &e), 0);
  EXPECT_EQ(coh_get(total - 1, nullptr), 0);
}

TEST(GlCoherence, PrimitiveNotes) {
  struct Case {
    const char* what;
    int32_t precise, area_right, dual;
    float xs[3], ys[3];
    bool stale;
    R rect;
    bool pending;
  } const cases[] = {
      {"precise grows by one", 1, 1023, 0, {10, 20, 15}, {5, 5, 9}, true, {10, 5, 21, 10}, true},
      {"plain", 0, 1023, 0, {10, 20, 15}, {5, 5, 9}, true, {10, 5, 20, 9}, true},
      {"clipped to the draw area", 1, 15, 0, {10, 20, 15}, {5, 5, 9}, true, {10, 5, 15, 10}, true},
      {"outside the area still pends", 0, 5, 0, {10, 20, 15}, {5, 5, 9}, false, {}, true},
      {"dual raster schedules no readback", 0, 1023, 1, {10, 20, 15}, {5, 5, 9}, true, {10, 5, 20, 9}, false},
      {"clamped to the VRAM", 0, 2000, 0, {1000, 1100, 1050}, {500, 520, 510}, true, {1000, 500, 1023, 511}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_gl_coherence = GlCoherenceState{};
    g_gl_draw = GlDrawState{};
    g_gl_draw.precise_valid = c.precise;
    g_gl_draw.area_right = c.area_right;
    g_gl_pipeline.settings.cpu_auth_dual = static_cast<uint8_t>(c.dual);
    uint64_t ring = g_gl_coherence.ring_count;
    psx_gl_note_prim_bounds(c.xs, c.ys, 3);
    const GlRect& s = g_gl_coherence.vram_raw_stale_rect;
    EXPECT_EQ(s.valid != 0, c.stale);
    if (c.stale) {
      EXPECT_EQ((R{s.x0, s.y0, s.x1, s.y1}), c.rect);
    }
    EXPECT_EQ(g_gl_coherence.readback_pending != 0, c.pending);
    EXPECT_EQ(g_gl_coherence.ring_count, ring + 1);
    EXPECT_EQ(g_gl_coherence.stencil_dirty_rect.valid, 0);  // scale 1
    if (c.stale) {
      EXPECT_NE(g_gl_coherence.gpu_tile_map[c.rect.y0 >> 4] & (1ull << (c.rect.x0 >> 4)), 0u);
    }
  }
  g_gl_pipeline.settings.cpu_auth_dual = 0;
}

class GlCoherenceGl : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"PSX_GL_MAX_DIM", "PSX_GL_VRAM_BUDGET_MB", "PSX_GL_HIRES_WINDOW"}) set_env(v, nullptr);
    gl_test_display(false);
    g_gl_draw = GlDrawState{};
    ASSERT_TRUE(w_.open());
  }
  GlTestWindow w_;
};

TEST_F(GlCoherenceGl, UploadThenReadbackKeepsEveryWord) {
  std::vector<uint16_t> expected(kVramPixels);
  for (int scale : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    fill_random(g_vram, kVramPixels, 100 + scale);
    std::memcpy(expected.data(), g_vram, kVramBytes);
    ASSERT_EQ(start_pipeline(w_, scale, nullptr), 1);
    ASSERT_EQ(g_gl_coherence.upload_count, 1);  // set-up queued the whole VRAM
    psx_gl_flush_cpu_uploads_now();
    EXPECT_EQ(g_gl_coherence.upload_count, 0);

    // Stencil bit 0 mirrors the mask bit over every surface pixel of a block.
    std::vector<uint8_t> stencil(64 * scale * 32 * scale);
    g_gl.BindFramebuffer(GL_FRAMEBUFFER, g_gl_pipeline.hr_fbo);
    g_gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    g_gl.ReadPixels(0, 0, 64 * scale, 32 * scale, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
    g_gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    int wrong = 0;
    for (int y = 0; y < 32 * scale; ++y)
      for (int x = 0; x < 64 * scale; ++x)
        if ((stencil[y * 64 * scale + x] & 1) != (expected[(y / scale) * 1024 + x / scale] >> 15)) ++wrong;
    EXPECT_EQ(wrong, 0);

    // As if GL had drawn everything: the CPU copy is stale until the readback.
    std::memset(g_vram, 0, kVramBytes);
    const float xs[3] = {0, 1023, 0}, ys[3] = {0, 0, 511};
    psx_gl_note_prim_bounds(xs, ys, 3);
    ASSERT_EQ(g_gl_coherence.readback_pending, 1);
    psx_gl_readback_pending();
    EXPECT_EQ(g_gl_coherence.readback_pending, 0);
    EXPECT_EQ(std::memcmp(g_vram, expected.data(), kVramBytes), 0);
    GlCoherenceEntry e{};
    ASSERT_EQ(coh_get(coh_total() - 1, &e), 1);
    EXPECT_EQ(e.kind, kCohEnsure);
    gl_pipeline_shutdown();
  }
}

TEST_F(GlCoherenceGl, TwentyFourBitEnterReadsBackAndLeaveClearsTheMovieArea) {
  std::vector<uint16_t> expected(kVramPixels);
  fill_random(g_vram, kVramPixels, 7);
  for (uint32_t i = 0; i < kVramPixels; ++i) g_vram[i] |= 0x8000;  // every pixel masked, so a clear shows
  std::memcpy(expected.data(), g_vram, kVramBytes);
  ASSERT_EQ(start_pipeline(w_, 1, nullptr), 1);
  psx_gl_flush_cpu_uploads_now();

  // Entering: pending GL drawing reaches the CPU first, queued uploads are dropped.
  const float xs[3] = {0, 31, 0}, ys[3] = {0, 0, 31};
  psx_gl_note_prim_bounds(xs, ys, 3);
  std::memset(g_vram, 0, 32 * 2);
  psx_gl_queue_cpu_upload_rect(200, 200, 210, 210);
  gl_test_display(true);
  psx_gl_draw_prologue();
  EXPECT_EQ(g_gl_coherence.d24_tracking, 1);
  EXPECT_EQ(g_gl_coherence.upload_count, 0);
  EXPECT_EQ(std::memcmp(g_vram, expected.data(), 32 * 2), 0);

  // Leaving with a movie area: cleared in every GL copy before the CPU
  // uploads queued meanwhile apply.
  g_gl_coherence.d24_area = GlRect{0, 0, 63, 31, 1};
  g_gl_coherence.d24_clear_request = 1;
  for (int x = 100; x <= 110; ++x) g_vram[100 * 1024 + x] = 0x7C1F;
  psx_gl_queue_cpu_upload_rect(100, 100, 110, 100);
  gl_test_display(false);
  psx_gl_draw_prologue();
  EXPECT_EQ(g_gl_coherence.d24_tracking, 0);
  EXPECT_EQ(g_gl_coherence.upload_count, 0);
  EXPECT_EQ(g_gl_coherence.readback_pending, 1);
  std::vector<uint8_t> stencil(64 * 32, 0xFF);
  g_gl.BindFramebuffer(GL_FRAMEBUFFER, g_gl_pipeline.hr_fbo);
  g_gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  g_gl.ReadPixels(0, 0, 64, 32, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
  EXPECT_EQ(stencil, std::vector<uint8_t>(64 * 32, 0));
  psx_gl_readback_pending();
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(g_vram[y * 1024 + x], 0) << x << "," << y;
  EXPECT_EQ(g_vram[31 * 1024 + 64], expected[31 * 1024 + 64]);
  for (int x = 100; x <= 110; ++x) EXPECT_EQ(g_vram[100 * 1024 + x], 0x7C1F);
}

TEST_F(GlCoherenceGl, HdTextureModeHandsTheAuthorityOverAndBack) {
  fill_random(g_vram, kVramPixels, 11);
  std::vector<uint16_t> expected(g_vram, g_vram + kVramPixels);
  ASSERT_EQ(start_pipeline(w_, 1, nullptr), 1);
  psx_gl_flush_cpu_uploads_now();
  // GL drew: switching on reads it back before the CPU copy takes over.
  const float xs[3] = {0, 63, 0}, ys[3] = {0, 0, 63};
  psx_gl_note_prim_bounds(xs, ys, 3);
  std::memset(g_vram, 0, 64 * 2);
  set_hd_texture_mode(1);
  EXPECT_EQ(std::memcmp(g_vram, expected.data(), 64 * 2), 0);
  EXPECT_EQ(g_gl_coherence.readback_pending, 0);
  // While on, GL drawing schedules no readback.
  psx_gl_note_prim_bounds(xs, ys, 3);
  EXPECT_EQ(g_gl_coherence.readback_pending, 0);
  // Switching off uploads the CPU copy as it now is.
  for (int x = 0; x < 16; ++x) g_vram[x] = 0x1234;
  set_hd_texture_mode(0);
  psx_gl_note_prim_bounds(xs, ys, 3);
  std::memset(g_vram, 0, 16 * 2);
  psx_gl_readback_pending();
  for (int x = 0; x < 16; ++x) EXPECT_EQ(g_vram[x], 0x1234);

  set_cpu_auth_dual(1);
  EXPECT_EQ(g_gl_coherence.readback_pending, 0);
  psx_gl_note_prim_bounds(xs, ys, 3);
  EXPECT_EQ(g_gl_coherence.readback_pending, 0);
  set_cpu_auth_dual(0);
}
