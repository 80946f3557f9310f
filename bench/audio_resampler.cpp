// Output resampler cost: one second of 48 kHz stereo output pulled in
// 1024-frame buffers (the device's request size) from 44,100 Hz input pushed
// alongside, with the start-up configuration.  Time per iteration is the
// audio thread's cost per second of output.
#include "audio/audio_resampler.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

void BM_ResamplerSecondAt48k(benchmark::State& state) {
  AudioResampler rs{};
  AudioResamplerConfig cfg;
  resampler_default_config(&cfg);
  cfg.in_rate = 44100;
  cfg.out_rate = 48000;
  if (resampler_init(&rs, &cfg) != 0) {
    state.SkipWithError("resampler_init failed");
    return;
  }
  std::vector<int16_t> in(2 * 1024), out(2 * 1024);
  for (size_t i = 0; i < 1024; i++) in[2 * i] = in[2 * i + 1] = int16_t(8000 * std::sin(double(i) / 7));
  resampler_process(&rs, in.data(), 1024);
  for (int k = 0; k < 8; k++) resampler_process(&rs, in.data(), 1024);  // past the target fill
  double owed = 0;
  for (auto _ : state) {
    for (int pull = 0; pull < 47; pull++) {  // 47 x 1024 = about one second
      owed += 1024 * 44100.0 / 48000.0;
      int k = int(owed);
      owed -= k;
      resampler_process(&rs, in.data(), k);
      resampler_rate_control(&rs, out.data(), 1024);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["underruns"] = double(rs.underruns);
  resampler_free(&rs);
}
BENCHMARK(BM_ResamplerSecondAt48k)->Unit(benchmark::kMicrosecond);

}  // namespace
