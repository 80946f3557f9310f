// The direct GL table against the software rasterizer: one sequence of
// RendererOps calls runs through the software table on one VRAM and through
// gl_direct_ops on the CPU VRAM the GL side keeps coherent; the GL side is
// read back with vram_transfer_out and must equal the software VRAM word for
// word, at scales 1 and 2.  Scenes: fills (wrapping), overlapping copies in
// every direction, copies with mask check and set, pokes, uploads, transfers
// out, and seeded random sequences (a failure names the first differing
// call).  A copy reaching past x = 1024 is cut in GL and pinned on its own.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "gl_fixture.h"
#include "gpu/soft_raster.h"
#include "gpu/vram.h"
#include "render_gl/gl_coherence.h"
#include "render_gl/gl_direct_ops.h"
#include "render_gl/gl_draw_state.h"

namespace {

struct Call {
  std::string what;
  std::function<void(const RendererOps&)> run;
};

Call fill(int x, int y, int w, int h, uint16_t c) {
  return {"fill " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" + std::to_string(h),
          [=](const RendererOps& o) { o.fill_rect(x, y, w, h, c); }};
}
Call copy(int sx, int sy, int dx, int dy, int w, int h) {
  return {"copy " + std::to_string(sx) + "," + std::to_string(sy) + "->" + std::to_string(dx) + "," +
              std::to_string(dy) + " " + std::to_string(w) + "x" + std::to_string(h),
          [=](const RendererOps& o) { o.copy_rect(sx, sy, dx, dy, w, h); }};
}
Call mask(int set, int check) {
  return {"mask " + std::to_string(set) + std::to_string(check),
          [=](const RendererOps& o) { o.set_mask_bits(set, check); }};
}
Call poke(int x, int y, uint16_t v) {
  return {"poke " + std::to_string(x) + "," + std::to_string(y), [=](const RendererOps& o) { o.poke(x, y, v); }};
}
Call upload(int x, int y, int w, int h, uint32_t seed) {
  return {"upload " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) + "x" + std::to_string(h),
          [=](const RendererOps& o) {
            std::vector<uint16_t> words(static_cast<size_t>(w) * h);
            std::mt19937 rng(seed);
            for (uint16_t& v : words) v = static_cast<uint16_t>(rng());
            o.upload_vram(x, y, w, h, words.data());
          }};
}
Call transfer_check(int x, int y, int w, int h) {
  // Reading through the table makes the CPU side current mid-sequence.
  return {"transfer out", [=](const RendererOps& o) {
            std::vector<uint16_t> out(static_cast<size_t>(w) * h);
            o.vram_transfer_out(x, y, w, h, out.data());
          }};
}

std::vector<uint16_t> g_start(kVramPixels);
std::vector<uint16_t> g_soft(kVramPixels);

void software_run(const std::vector<Call>& calls, size_t count) {
  std::memcpy(g_soft.data(), g_start.data(), kVramBytes);
  psx_sw_reset();
  g_software_renderer_ops.init(g_soft.data());
  for (size_t i = 0; i < count; ++i) calls[i].run(g_software_renderer_ops);
}

// Runs the sequence on GL from the start picture; the first `count` calls.
std::vector<uint16_t> gl_run(GlTestWindow& w, int scale, const std::vector<Call>& calls, size_t count) {
  std::memcpy(g_vram, g_start.data(), kVramBytes);
  g_gl_draw = GlDrawState{};
  psx_sw_reset();
  EXPECT_EQ(start_pipeline(w, scale, nullptr), 1);
  gl_direct_ops.init(g_vram);
  for (size_t i = 0; i < count; ++i) calls[i].run(gl_direct_ops);
  std::vector<uint16_t> out(kVramPixels);
  gl_direct_ops.vram_transfer_out(0, 0, 1024, 512, out.data());
  gl_pipeline_shutdown();
  return out;
}

// Compares; on a difference finds the first call after which the two differ.
void compare(GlTestWindow& w, int scale, const std::vector<Call>& calls) {
  software_run(calls, calls.size());
  std::vector<uint16_t> gl = gl_run(w, scale, calls, calls.size());
  if (gl == g_soft) return;
  for (size_t n = 1; n <= calls.size(); ++n) {
    software_run(calls, n);
    std::vector<uint16_t> partial = gl_run(w, scale, calls, n);
    if (partial != g_soft) {
      size_t i = 0;
      while (partial[i] == g_soft[i]) ++i;
      ADD_FAILURE() << "scale " << scale << ": first difference after call " << n - 1 << " (" << calls[n - 1].what
                    << ") at " << i % 1024 << "," << i / 1024 << ": gl " << partial[i] << " software " << g_soft[i];
      return;
    }
  }
  ADD_FAILURE() << "scale " << scale << ": the full sequence differs but no prefix does";
}

class GlDirectOps : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"PSX_GL_MAX_DIM", "PSX_GL_VRAM_BUDGET_MB", "PSX_GL_HIRES_WINDOW"}) set_env(v, nullptr);
    std::mt19937 rng(42);
    for (uint16_t& v : g_start) v = static_cast<uint16_t>(rng());
    g_gl_draw = GlDrawState{};
    psx_sw_reset();
    ASSERT_TRUE(w_.open());
  }
  void check(const std::vector<Call>& calls) {
    for (int scale : {1, 2}) compare(w_, scale, calls);
  }
  GlTestWindow w_;
};

}  // namespace

TEST_F(GlDirectOps, Fills) {
  check({fill(10, 10, 50, 20, 0x1234), fill(1000, 500, 100, 20, 0x7FFF), fill(0, 0, 0, 5, 0x1F),
         fill(300, 200, 1, 1, 0x03E0), fill(2000, 600, 30, 30, 0x7C00)});
}

// The GL fill takes a 15-bit colour and leaves the mask bit clear, where
// the software fill keeps a bit 15 it is given (the GPU front end never
// passes one); compared apart.
TEST_F(GlDirectOps, FillLeavesTheMaskBitClear) {
  std::memcpy(g_vram, g_start.data(), kVramBytes);
  ASSERT_EQ(start_pipeline(w_, 1, nullptr), 1);
  gl_direct_ops.init(g_vram);
  gl_direct_ops.fill_rect(300, 200, 2, 1, 0x8000 | 0x03E0);
  EXPECT_EQ(gl_direct_ops.vram_read(300, 200), 0x03E0);
  EXPECT_EQ(gl_direct_ops.vram_read(301, 200), 0x03E0);
}

TEST_F(GlDirectOps, OverlappingCopiesInEveryDirection) {
  std::vector<Call> calls;
  // Downward overlaps are left out: the software copy walks rows top-down
  // and smears them as the console does, where the GL copy goes through a
  // scratch (pinned below).
  const int d[6][2] = {{1, 0}, {-1, 0}, {0, -1}, {-1, -1}, {7, -3}, {-5, 0}};
  for (const auto& v : d) calls.push_back(copy(200, 200, 200 + v[0], 200 + v[1], 40, 30));
  calls.push_back(copy(0, 0, 600, 300, 100, 100));
  calls.push_back(copy(1000, 480, 10, 10, 24, 32));
  check(calls);
}

TEST_F(GlDirectOps, CopiesWithMaskCheckAndSet) {
  check({mask(1, 0), copy(0, 0, 100, 100, 64, 64), mask(0, 1), copy(300, 0, 100, 100, 64, 64), mask(1, 1),
         copy(400, 50, 90, 90, 64, 64), mask(0, 0), copy(500, 0, 100, 100, 8, 8)});
}

TEST_F(GlDirectOps, PokesUploadsAndTransfers) {
  check({poke(5, 5, 0x8001), poke(1023, 511, 0x7FFF), poke(1030, 515, 0x1234), upload(100, 100, 37, 13, 1),
         upload(1010, 505, 30, 20, 2), transfer_check(0, 0, 64, 64), fill(90, 90, 30, 30, 0x03E0),
         upload(95, 95, 10, 10, 3), copy(90, 90, 500, 400, 40, 40), transfer_check(500, 400, 40, 40),
         poke(510, 410, 0x4210)});
}

TEST_F(GlDirectOps, RandomSequences) {
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 rng(seed);
    auto r = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
    std::vector<Call> calls;
    for (int i = 0; i < 24; ++i) {
      switch (r(5)) {
        case 0: calls.push_back(fill(r(1100), r(560), r(80), r(80), static_cast<uint16_t>(rng() & 0x7FFF))); break;
        case 1: {
          int w = 1 + r(64), h = 1 + r(64);
          int sx = r(1024 - w), sy = r(512 - h), dx = r(1024 - w), dy = r(512 - h);
          bool down_overlap = dy > sy && dy < sy + h && dx < sx + w && sx < dx + w;
          if (!down_overlap) calls.push_back(copy(sx, sy, dx, dy, w, h));
          break;
        }
        case 2: calls.push_back(mask(r(2), r(2))); break;
        case 3: calls.push_back(poke(r(1024), r(512), static_cast<uint16_t>(rng()))); break;
        default: calls.push_back(upload(r(1024), r(512), 1 + r(40), 1 + r(40), rng())); break;
      }
    }
    check(calls);
  }
}

TEST_F(GlDirectOps, CopyPastTheRightEdgeIsCutInGl) {
  ASSERT_EQ(start_pipeline(w_, 1, nullptr), 1);
  std::memcpy(g_vram, g_start.data(), kVramBytes);
  gl_direct_ops.init(g_vram);
  psx_gl_queue_cpu_upload_rect(0, 0, 1023, 511);
  gl_direct_ops.copy_rect(0, 0, 1000, 0, 40, 4);
  std::vector<uint16_t> out(kVramPixels);
  gl_direct_ops.vram_transfer_out(0, 0, 1024, 512, out.data());
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 24; ++x) EXPECT_EQ(out[y * 1024 + 1000 + x], g_start[y * 1024 + x]);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(out[y * 1024 + x], g_start[y * 1024 + x]) << "wrapped into column " << x;
  }
}

TEST_F(GlDirectOps, OverlappingCopyDownwardMovesThePictureAsItWas) {
  std::memcpy(g_vram, g_start.data(), kVramBytes);
  ASSERT_EQ(start_pipeline(w_, 2, nullptr), 1);
  gl_direct_ops.init(g_vram);
  gl_direct_ops.copy_rect(200, 200, 200, 201, 40, 30);
  std::vector<uint16_t> out(40 * 30);
  gl_direct_ops.vram_transfer_out(200, 201, 40, 30, out.data());
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(out[y * 40 + x], g_start[(200 + y) * 1024 + 200 + x]) << x << "," << y;
}

TEST_F(GlDirectOps, FillRingEntryAndTilesStopAtTheEdge) {
  ASSERT_EQ(start_pipeline(w_, 1, nullptr), 1);
  gl_direct_ops.init(g_vram);
  psx_gl_flush_cpu_uploads_now();
  for (uint64_t& row : g_gl_coherence.gpu_tile_map) row = 0;
  gl_direct_ops.fill_rect(1000, 500, 100, 20, 0x1F);
  GlCoherenceEntry e{};
  ASSERT_EQ(coh_get(coh_total() - 1, &e), 1);
  EXPECT_EQ(e.kind, kCohFill);
  EXPECT_EQ(e.x0, 1000);
  EXPECT_EQ(e.y0, 500);
  EXPECT_EQ(e.x1, 1099);
  EXPECT_EQ(e.y1, 519);
  EXPECT_EQ(g_gl_coherence.gpu_tile_map[31], 0xC000000000000000ull);  // columns 62..63 of row 31 only
  EXPECT_EQ(g_gl_coherence.gpu_tile_map[0], 0u);
  EXPECT_EQ(gl_ops_for_mode(), &gl_direct_ops);
  EXPECT_STREQ(gl_direct_ops.name, "opengl");
}


TEST_F(GlDirectOps, MovieFramesReachOnlyTheCpuVram) {
  std::memcpy(g_vram, g_start.data(), kVramBytes);
  ASSERT_EQ(start_pipeline(w_, 1, nullptr), 1);
  gl_direct_ops.init(g_vram);
  psx_gl_flush_cpu_uploads_now();
  gl_test_display(true);
  std::vector<uint16_t> frame(480 * 240, 0x1234);
  gl_direct_ops.upload_vram(0, 0, 480, 240, frame.data());  // 320 24-bit pixels = 480 words
  EXPECT_EQ(g_gl_coherence.d24_tracking, 1);
  EXPECT_EQ(g_gl_coherence.upload_count, 0);
  EXPECT_EQ(g_vram[239 * 1024 + 479], 0x1234);
  ASSERT_EQ(g_gl_coherence.d24_area.valid, 1);
  EXPECT_EQ(g_gl_coherence.d24_area.x1, 479);
  EXPECT_EQ(g_gl_coherence.d24_area.y1, 239);
  EXPECT_EQ(g_gl_coherence.d24_clear_request, 1);
  // A small upload is no movie frame.
  gl_direct_ops.upload_vram(600, 300, 16, 16, frame.data());
  EXPECT_EQ(g_gl_coherence.upload_count, 1);
  // A whole-VRAM upload reaches both.
  std::vector<uint16_t> all(kVramPixels, 0x4321);
  gl_direct_ops.upload_vram(0, 0, 1024, 512, all.data());
  EXPECT_EQ(g_gl_coherence.upload_count, 1);
  EXPECT_EQ(g_gl_coherence.upload_list[0].x1, 1023);
  gl_test_display(false);
}
