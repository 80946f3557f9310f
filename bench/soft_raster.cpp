// Fill rate of the software rasterizer: flat, Gouraud, textured blended
// and Gouraud-textured blended triangles (4-bit CLUT page, half the texels
// semi-transparent, one texel per pixel) at scale 1 and 2.  The "Mpix/s" counter counts every pixel written, in VRAM and in
// the scaled buffer.  VT_BENCH_SMOKE=1 keeps the run to a few iterations.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>

#include "gpu/soft_raster.h"
#include "gpu/vram.h"

namespace {

constexpr int kLeg = 64;            // right triangles with 64-pixel legs
constexpr int kTrianglesPerIter = 64;

bool smoke() {
  const char* v = std::getenv("VT_BENCH_SMOKE");
  return v != nullptr && v[0] == '1';
}

void setup(int scale) {
  psx_sw_reset();
  psx_sw_init(g_vram);
  psx_sw_set_scale(scale);
  std::mt19937 rng(1);
  // 4-bit page at (512, 0) and a CLUT at (0, 480) whose odd entries carry bit 15.
  for (int y = 0; y < 256; ++y)
    for (int x = 512; x < 576; ++x) g_vram[y * 1024 + x] = static_cast<uint16_t>(rng());
  for (int i = 0; i < 16; ++i) g_vram[480 * 1024 + i] = static_cast<uint16_t>((rng() & 0x7FFF) | 1 | ((i & 1) << 15));
}

// Pixels one triangle writes in all passes (legs kLeg at 1x, s*kLeg scaled).
int64_t pixels_per_triangle(int scale) {
  auto area = [](int leg) { return int64_t{leg} * (leg + 1) / 2; };
  return area(kLeg) + (scale > 1 ? area(kLeg * scale) : 0);
}

template <class Draw>
void run(benchmark::State& state, Draw&& draw) {
  const int scale = static_cast<int>(state.range(0));
  setup(scale);
  int n = 0;
  for (auto _ : state) {
    for (int i = 0; i < kTrianglesPerIter; ++i, ++n) {
      int x = (n * 37) % (320 - kLeg), y = (n * 53) % (240 - kLeg);
      draw(x, y, n);
    }
    benchmark::ClobberMemory();
  }
  state.counters["Mpix/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kTrianglesPerIter * pixels_per_triangle(scale) / 1e6,
      benchmark::Counter::kIsRate);
  psx_sw_reset();
}

void BM_FlatTriangle(benchmark::State& state) {
  run(state, [](int x, int y, int n) {
    psx_sw_draw_flat_triangle(x, y, x + kLeg, y, x, y + kLeg, static_cast<uint16_t>(n * 2654435761u));
  });
}

void BM_GouraudTriangle(benchmark::State& state) {
  run(state, [](int x, int y, int) {
    psx_sw_draw_shaded_triangle(x, y, 0x001F, x + kLeg, y, 0x03E0, x, y + kLeg, 0x7C00);
  });
}

// Flat-textured (one modulation colour, a tint), blended.
void BM_TexturedBlendedTriangle(benchmark::State& state) {
  run(state, [](int x, int y, int) {
    psx_sw_set_semi_transparency(1, 0);
    psx_sw_set_texture_blend(160, 128, 96, 0);
    psx_sw_draw_textured_triangle(x, y, 0, 0, x + kLeg, y, kLeg, 0, x, y + kLeg, 0, kLeg, 0, 480, 8);
  });
}

// Gouraud-textured, blended.
void BM_ShadedTexturedBlendedTriangle(benchmark::State& state) {
  run(state, [](int x, int y, int) {
    psx_sw_set_semi_transparency(1, 0);
    // One texel per pixel, as game textures are mostly drawn.
    psx_sw_draw_shaded_textured_triangle(x, y, 0, 0, 0x808080, x + kLeg, y, kLeg, 0, 0x406080, x, y + kLeg, 0, kLeg,
                                         0x8080FF, 0, 480, 8, 0);
  });
}

// 64x64 sprites from the 4-bit page, blended (pixels counted as for the
// triangles: every pixel written in all passes).
void BM_TexturedBlendedSprite(benchmark::State& state) {
  const int scale = static_cast<int>(state.range(0));
  setup(scale);
  int n = 0;
  for (auto _ : state) {
    for (int i = 0; i < kTrianglesPerIter; ++i, ++n) {
      psx_sw_set_semi_transparency(1, 0);
      psx_sw_draw_textured_rect((n * 37) % (320 - kLeg), (n * 53) % (240 - kLeg), kLeg, kLeg, 0, 0, 0, 480, 8);
    }
    benchmark::ClobberMemory();
  }
  const double pixels = kLeg * kLeg * (1.0 + (scale > 1 ? scale * scale : 0));
  state.counters["Mpix/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kTrianglesPerIter * pixels / 1e6,
                                                benchmark::Counter::kIsRate);
  psx_sw_reset();
}

void args(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(2);
  if (smoke()) b->Iterations(2);
}

BENCHMARK(BM_FlatTriangle)->Apply(args);
BENCHMARK(BM_GouraudTriangle)->Apply(args);
BENCHMARK(BM_TexturedBlendedTriangle)->Apply(args);
BENCHMARK(BM_ShadedTexturedBlendedTriangle)->Apply(args);
BENCHMARK(BM_TexturedBlendedSprite)->Apply(args);

}  // namespace
