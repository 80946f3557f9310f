// One typical frame fed as GP0 words to gp0_write (port, executor, dispatch,
// software rasterizer): a full-screen fill, a 256 x 256 upload, about 3,000
// primitives (mostly Gouraud-textured triangles and quads of about 60
// pixels, some flat ones, 300 16 x 16 sprites, lines), at scale 1 and 2.
// Real time is 60 frames a second; the "frames/s" counter is the rate.
// The census ring (48 MiB, on from the start) is filled once before timing,
// as eleven seconds of play would: its first touch costs page faults that
// a steady frame does not pay.  VT_BENCH_SMOKE=1 skips that and keeps the
// run to a few iterations.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "gpu/gpu_history.h"
#include "gpu/gpu_ports.h"
#include "gpu/gpu_state.h"
#include "gpu/renderer_dispatch.h"

namespace {

uint32_t vertex(int x, int y) { return (uint32_t(y) & 0x7FF) << 16 | (uint32_t(x) & 0x7FF); }

std::vector<uint32_t> build_frame() {
  std::mt19937 rng(7);
  auto coord = [&](int lo, int hi) { return lo + int(rng() % uint32_t(hi - lo)); };
  std::vector<uint32_t> f = {0xE1000208, 0xE2000000, 0xE3000000, 0xE4000000 | 239u << 10 | 319u, 0xE5000000,
                             0xE6000000, 0x02102030, 0, 0x00F00140};
  // A 256 x 256 upload at (512, 256).
  f.insert(f.end(), {0xA0000000, 0x01000200, 0x01000100});
  for (int i = 0; i < 256 * 256 / 2; i++) f.push_back(rng());
  const uint32_t clut = 480u << 22 | (0u >> 4) << 16;
  const uint32_t page = (8u | 1u << 4) << 16;  // page x 8, y 256, 4-bit
  for (int i = 0; i < 2700; i++) {
    int x = coord(0, 300), y = coord(0, 225);
    uint32_t semi = (i % 8 == 0) ? 1u << 25 : 0;
    if (i % 9 == 0) {  // flat triangle
      f.insert(f.end(), {0x20000000 | semi | uint32_t(rng() % 0x1000000), vertex(x, y), vertex(x + 11, y), vertex(x, y + 11)});
    } else if (i % 3 == 0) {  // Gouraud-textured quad, 8 x 8
      f.insert(f.end(), {0x3C808080 | semi, vertex(x, y), clut, 0x808080, vertex(x + 8, y), page | 8, 0x606060,
                         vertex(x, y + 8), 8 << 8, 0x404040, vertex(x + 8, y + 8), 8 << 8 | 8});
    } else {  // Gouraud-textured triangle, legs 11
      f.insert(f.end(), {0x34808080 | semi, vertex(x, y), clut, 0x808080, vertex(x + 11, y), page | 11, 0x606060,
                         vertex(x, y + 11), 11 << 8});
    }
  }
  for (int i = 0; i < 300; i++)
    f.insert(f.end(), {0x7C808080, vertex(coord(0, 300), coord(0, 220)), clut | 16u << 8 | 16u});
  for (int i = 0; i < 100; i++)
    f.insert(f.end(), {0x40FFFFFF, vertex(coord(0, 320), coord(0, 240)), vertex(coord(0, 320), coord(0, 240))});
  return f;
}

bool smoke() {
  const char* v = std::getenv("VT_BENCH_SMOKE");
  return v != nullptr && v[0] == '1';
}

void BM_Gp0Frame(benchmark::State& state) {
  psx_gpu_reset_for_tests();
  (void)psx_gpu_set_scale(int(state.range(0)));
  const std::vector<uint32_t> frame = build_frame();
  if (!smoke())
    for (uint64_t n = 0; n < uint64_t{kCensusRecords} / 3000 + 1; n++)
      for (uint32_t w : frame) gp0_write(w);
  for (auto _ : state) {
    for (uint32_t w : frame) gp0_write(w);
  }
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  (void)psx_gpu_set_scale(1);
}
BENCHMARK(BM_Gp0Frame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
