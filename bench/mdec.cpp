// MDEC decoding speed: one 320x240 movie frame (300 macroblocks) of typical
// sparse coefficients per iteration, 24-bit and 15-bit output.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "devices/mdec.h"

namespace {

std::vector<uint32_t> frame_words(int depth) {
  std::mt19937 rng(42);
  std::vector<uint16_t> s;
  for (int b = 0; b < 300 * 6; b++) {
    s.push_back(uint16_t(8 << 10 | (rng() & 0x3FF)));
    int p = 0;
    for (int i = 0; i < 12; i++) {
      int run = int(rng() % 4);
      if (p + run + 1 > 63) break;
      p += run + 1;
      s.push_back(uint16_t(run << 10 | (rng() % 64)));
    }
    s.push_back(0xFE00);
  }
  if (s.size() % 2) s.push_back(0xFE00);
  std::vector<uint32_t> words{0x20000000u | uint32_t(depth) << 27 | uint32_t(s.size() / 2)};
  for (size_t i = 0; i < s.size(); i += 2) words.push_back(s[i] | uint32_t(s[i + 1]) << 16);
  return words;
}

void set_tables() {
  psx_mdec_write_register(0x1F801820u, 0x60000000u);
  for (int i = 0; i < 32; i++) psx_mdec_write_register(0x1F801820u, 0x0B500B50u);  // flat-ish scale
  psx_mdec_write_register(0x1F801820u, 0x40000001u);
  for (int i = 0; i < 32; i++) psx_mdec_write_register(0x1F801820u, 0x10101010u);
}

void BM_MdecFrame(benchmark::State& state) {
  psx_mdec_init();
  set_tables();
  std::vector<uint32_t> words = frame_words(int(state.range(0)));
  for (auto _ : state) {
    psx_mdec_dma_write_block(words.data(), uint32_t(words.size()));
    benchmark::DoNotOptimize(g_mdec.output_length);
    g_mdec.output_pos = g_mdec.output_length = 0;  // drained
  }
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MdecFrame)->Arg(2)->Arg(3);

}  // namespace
