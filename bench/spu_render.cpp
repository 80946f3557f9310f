// SPU rendering speed through spu_catch_up: the full mix (24 looping ADPCM
// voices at assorted pitches with envelopes and sweeps, all sent to reverb,
// reverb and CD audio on), the same with the float shadow mix on, and the
// idle fast path (SPU on, no voice playing, reverb and CD audio on).  Each iteration renders 10 guest seconds; the
// "realtime" counter is guest seconds rendered per second of wall time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "audio/spu.h"
#include "core/scheduler.h"

namespace {

constexpr uint32_t kSamplesPerStep = 4410;  // CD audio is pushed every 0.1 s
constexpr uint32_t kSteps = 100;            // 10 guest seconds

void wr(uint32_t address, uint32_t value) { psx_spu_write_register(address, value); }

// A looping sample of `blocks` blocks of random ADPCM data at byte address addr.
void put_sample(std::mt19937& rng, uint32_t addr, uint32_t blocks) {
  for (uint32_t b = 0; b < blocks; b++) {
    uint8_t* p = psx_spu_ram() + addr + 16 * b;
    p[0] = uint8_t((4 + rng() % 5) | (rng() % 5) << 4);
    p[1] = uint8_t((b == 0 ? 0x04 : 0) | (b + 1 == blocks ? 0x03 : 0));
    for (int k = 2; k < 16; k++) p[k] = uint8_t(rng());
  }
}

void set_up(bool voices, bool shadow) {
  psx_spu_shadow_configure(shadow ? 1 : 0);
  psx_spu_init();
  g_sched.counter = 0;
  std::mt19937 rng(7);
  wr(0x1F801DA2, 0xE000);  // reverb work area 0x70000-0x7FFFF
  const uint16_t reverb[32] = {0x00E3, 0x00A9, 0x6F60, 0x4FA8, 0xBCE0, 0x4510, 0xBEF0, 0xB4C0,
                               0x5280, 0x4EC0, 0x0904, 0x0876, 0x0D0A, 0x0C06, 0x0B7C, 0x0A62,
                               0x0C68, 0x0A1C, 0x08D2, 0x0860, 0x07E6, 0x06EE, 0x063C, 0x0544,
                               0x0A48, 0x0A04, 0x0370, 0x02A8, 0x01BE, 0x0154, 0x8000, 0x8000};
  for (uint32_t i = 0; i < 32; i++) wr(0x1F801DC0 + 2 * i, reverb[i]);
  wr(0x1F801D84, 0x3000);
  wr(0x1F801D86, 0x3000);
  wr(0x1F801D80, 0x3FFF);
  wr(0x1F801D82, 0x3FFF);
  wr(0x1F801DB0, 0x4000);
  wr(0x1F801DB2, 0x4000);
  wr(0x1F801DAA, 0x8000 | 0x85);  // on, reverb, CD audio into reverb, CD audio
  if (!voices) return;
  for (uint32_t v = 0; v < 24; v++) {
    uint32_t addr = 0x1000 + v * 0x400;
    put_sample(rng, addr, 16 + v);
    uint32_t r = 0x1F801C00 + 16 * v;
    // Sweeps on odd voices' left side, fixed volumes elsewhere.
    wr(r + 0, v % 2 != 0 ? 0x8000 | (v % 3 == 0 ? 0x2000 : 0) | 0x4000 | (0x38 + v) : 0x1800 + 0x80 * v);
    wr(r + 2, 0x1400 + 0x40 * v);
    wr(r + 4, 0x0600 + 0x1C0 * v);  // pitches from 0x0600 to about 0x2E00
    wr(r + 6, addr / 8);
    wr(r + 8, 0x8000 | (0x30 + v) << 8 | 0x6 << 4 | 0xA);
    wr(r + 10, (0x5F + v) << 6 | (v % 2 != 0 ? 0xC000 : 0x4000) | 0x1A);
  }
  wr(0x1F801D98, 0xFFFF);  // every voice to reverb
  wr(0x1F801D9A, 0x00FF);
  wr(0x1F801D88, 0xFFFF);
  wr(0x1F801D8A, 0x00FF);
}

void render_ten_seconds(benchmark::State& state, bool voices, bool shadow = false) {
  set_up(voices, shadow);
  std::vector<int16_t> cd(2 * kSamplesPerStep);
  for (size_t i = 0; i < cd.size(); i++) cd[i] = int16_t((i * 131) % 8000 - 4000);
  for (auto _ : state) {
    for (uint32_t s = 0; s < kSteps; s++) {
      psx_spu_cd_audio_push(cd.data(), int(kSamplesPerStep));
      g_sched.counter += uint64_t(kSamplesPerStep) * 768;
      spu_catch_up();
      psx_spu_output_clear();
    }
  }
  state.counters["realtime"] = benchmark::Counter(10.0 * double(state.iterations()), benchmark::Counter::kIsRate);
  uint32_t active = 0;
  for (uint32_t v = 0; v < 24; v++) active += g_spu.voices[v].active != 0;
  state.counters["voices_active"] = double(active);
}

void BM_SpuRenderFullMix(benchmark::State& state) { render_ten_seconds(state, true); }
BENCHMARK(BM_SpuRenderFullMix)->Unit(benchmark::kMillisecond);

void BM_SpuRenderFullMixShadow(benchmark::State& state) { render_ten_seconds(state, true, true); }
BENCHMARK(BM_SpuRenderFullMixShadow)->Unit(benchmark::kMillisecond);

void BM_SpuRenderIdle(benchmark::State& state) { render_ten_seconds(state, false); }
BENCHMARK(BM_SpuRenderIdle)->Unit(benchmark::kMillisecond);

}  // namespace
