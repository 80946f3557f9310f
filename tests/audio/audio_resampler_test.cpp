// Audio output resampler.  Case groups: initialisation errors and the ring
// size; silence until the target fill; a 1 kHz sine's frequency and SNR from
// 44,100 to 48,000 Hz; the fill controller against a producer 0.3 % fast or
// slow; the underrun fade and the overrun drop.
#include "audio/audio_resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Resampler {
  AudioResampler rs{};
  ~Resampler() { resampler_free(&rs); }
};

AudioResamplerConfig startup_config(double out_rate = 48000) {
  AudioResamplerConfig c;
  resampler_default_config(&c);
  c.in_rate = 44100;
  c.out_rate = out_rate;
  return c;
}

TEST(AudioResampler, InitErrorsAndRingSize) {
  const struct {
    const char* name;
    void (*change)(AudioResamplerConfig&);
    int result;
  } cases[] = {
      {"channels 3", [](AudioResamplerConfig& c) { c.channels = 3; }, kResamplerBadChannels},
      {"taps 33", [](AudioResamplerConfig& c) { c.taps = 33; }, kResamplerBadTaps},
      {"taps 2", [](AudioResamplerConfig& c) { c.taps = 2; }, kResamplerBadTaps},
      {"phases 8", [](AudioResamplerConfig& c) { c.phases = 8; }, kResamplerFewPhases},
      {"input rate 0", [](AudioResamplerConfig& c) { c.in_rate = 0; }, kResamplerBadRate},
      {"output rate -1", [](AudioResamplerConfig& c) { c.out_rate = -1; }, kResamplerBadRate},
      {"channels checked before taps", [](AudioResamplerConfig& c) { c.channels = 0, c.taps = 3; },
       kResamplerBadChannels},
  };
  for (const auto& c : cases) {
    Resampler r;
    AudioResamplerConfig cfg = startup_config();
    c.change(cfg);
    EXPECT_EQ(resampler_init(&r.rs, &cfg), c.result) << c.name;
  }
  Resampler r;
  AudioResamplerConfig cfg = startup_config();
  EXPECT_EQ(resampler_init(nullptr, &cfg), kResamplerNull);
  EXPECT_EQ(resampler_init(&r.rs, nullptr), kResamplerNull);
  ASSERT_EQ(resampler_init(&r.rs, &cfg), kResamplerOk);
  EXPECT_EQ(r.rs.capacity, 12382u);
  EXPECT_EQ(r.rs.read_pos, 15.0);
  // Each phase of the table sums to 1.
  for (int i = 0; i < cfg.phases; i++) {
    double sum = 0;
    for (int j = 0; j < cfg.taps; j++) sum += r.rs.table[i * cfg.taps + j];
    EXPECT_NEAR(sum, 1.0, 1e-5) << i;
  }
  resampler_free(nullptr);
}

TEST(AudioResampler, SilentUntilTheTargetFill) {
  Resampler r;
  AudioResamplerConfig cfg = startup_config();
  cfg.target_ms = 50;
  ASSERT_EQ(resampler_init(&r.rs, &cfg), 0);
  std::vector<int16_t> in(2 * 2000, 12000);
  std::vector<int16_t> out(2 * 480);
  resampler_process(&r.rs, in.data(), 2000);
  resampler_rate_control(&r.rs, out.data(), 480);
  for (int16_t s : out) ASSERT_EQ(s, 0);
  EXPECT_EQ(r.rs.started, 0);
  EXPECT_EQ(r.rs.underruns, 0u);
  resampler_process(&r.rs, in.data(), 300);  // 50 ms beyond the read position (half - 1)
  resampler_rate_control(&r.rs, out.data(), 480);
  EXPECT_EQ(r.rs.started, 1);
  EXPECT_EQ(out[0], int16_t(std::lround(12000.0 / 144)));  // the fade-in: 1/144 of the level a frame
  EXPECT_NEAR(out[2 * 479], 12000, 2);
}

TEST(AudioResampler, SineKeepsItsFrequency) {
  Resampler r;
  AudioResamplerConfig cfg = startup_config();
  cfg.kp = 0;  // a fixed ratio: the frequency is the filter's alone
  cfg.target_ms = 30;
  ASSERT_EQ(resampler_init(&r.rs, &cfg), 0);
  std::vector<double> got;
  std::vector<int16_t> in(2 * 441), out(2 * 480);
  for (int block = 0; block < 100; block++) {  // 1 s in 10 ms steps
    for (int i = 0; i < 441; i++) {
      int16_t v = int16_t(std::lround(16000 * std::sin(2 * M_PI * 1000.0 * (block * 441 + i) / 44100.0)));
      in[2 * i] = in[2 * i + 1] = v;
    }
    resampler_process(&r.rs, in.data(), 441);
    if (block < 3) continue;  // fill up to the target first
    resampler_rate_control(&r.rs, out.data(), 480);
    for (int i = 0; i < 480; i++) got.push_back(out[2 * i]);
  }
  // Least-squares fit of a 1 kHz sine at 48 kHz over 0.5 s after the fade.
  const size_t from = 1000, n = 24000;
  double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;
  for (size_t k = from; k < from + n; k++) {
    double s = std::sin(2 * M_PI * 1000.0 * k / 48000.0), c = std::cos(2 * M_PI * 1000.0 * k / 48000.0);
    ss += s * s, sc += s * c, cc += c * c, ys += got[k] * s, yc += got[k] * c;
  }
  double det = ss * cc - sc * sc;
  double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
  double signal = 0, noise = 0;
  for (size_t k = from; k < from + n; k++) {
    double fit = a * std::sin(2 * M_PI * 1000.0 * k / 48000.0) + b * std::cos(2 * M_PI * 1000.0 * k / 48000.0);
    signal += fit * fit;
    noise += (got[k] - fit) * (got[k] - fit);
  }
  EXPECT_GT(10 * std::log10(signal / noise), 40.0);
  EXPECT_NEAR(std::hypot(a, b), 16000, 200);
}

TEST(AudioResampler, FillSettlesWithADriftingProducer) {
  for (double drift : {1.003, 0.997}) {
    Resampler r;
    AudioResamplerConfig cfg = startup_config();
    ASSERT_EQ(resampler_init(&r.rs, &cfg), 0);
    std::vector<int16_t> in(2 * 2048, 1000), out(2 * 1024);
    double owed = 0;
    uint64_t underruns_after_start = 0;
    double max_correction = 0, late_min = 1e9, late_max = 0;
    const int pulls = int(180 * 48000 / 1024);  // three simulated minutes
    for (int p = 0; p < pulls; p++) {
      owed += 1024 * 44100.0 / 48000.0 * drift;
      int k = int(owed);
      owed -= k;
      resampler_process(&r.rs, in.data(), k);
      uint64_t before = r.rs.underruns;
      resampler_rate_control(&r.rs, out.data(), 1024);
      if (r.rs.started != 0) underruns_after_start += r.rs.underruns - before;
      max_correction = std::fmax(max_correction, std::fabs(r.rs.correction));
      if (p > pulls * 2 / 3) late_min = std::fmin(late_min, r.rs.fill_ms), late_max = std::fmax(late_max, r.rs.fill_ms);
    }
    EXPECT_EQ(underruns_after_start, 0u) << drift;
    EXPECT_EQ(r.rs.overflow_drops, 0u) << drift;
    EXPECT_LE(max_correction, 0.005) << drift;
    // The proportional controller holds the 0.3 % with a standing error of
    // 0.003 / kp, 15 % of the target; the fill stays there.
    EXPECT_NEAR(r.rs.correction, drift - 1, 0.0005) << drift;
    EXPECT_NEAR((late_min + late_max) / 2, 180 * (1 + (drift - 1) / 0.02), 10) << drift;
    EXPECT_LT(late_max - late_min, 30) << drift;
  }
}

TEST(AudioResampler, UnderrunFadesOutAndBackIn) {
  Resampler r;
  AudioResamplerConfig cfg = startup_config();
  cfg.kp = 0;
  cfg.target_ms = 20;
  ASSERT_EQ(resampler_init(&r.rs, &cfg), 0);
  std::vector<int16_t> in(2 * 900, 16384), out(2 * 2000);
  resampler_process(&r.rs, in.data(), 900);  // 20 ms beyond the read position
  resampler_rate_control(&r.rs, out.data(), 800);
  EXPECT_EQ(out[2 * 799], 16384);  // faded in, full level
  // The input runs out inside the next pull: the last frame is held while
  // the gain falls to 0 over 3 ms (144 frames).
  resampler_rate_control(&r.rs, out.data(), 400);
  int first_missing = -1;
  for (int i = 0; i < 400 && first_missing < 0; i++)
    if (out[2 * i] < 16384) first_missing = i;
  ASSERT_GE(first_missing, 0);
  EXPECT_GT(r.rs.underruns, 0u);
  EXPECT_NEAR(out[2 * (first_missing + 72)], 8192, 200);
  EXPECT_EQ(out[2 * std::min(first_missing + 145, 399)], 0);
  // Input returns: back up over 3 ms.
  resampler_process(&r.rs, in.data(), 900);
  resampler_rate_control(&r.rs, out.data(), 300);
  EXPECT_LT(out[0], 200);
  EXPECT_NEAR(out[2 * 72], 8192, 200);
  EXPECT_EQ(out[2 * 299], 16384);
}

TEST(AudioResampler, OverrunDropsTheOldestInput) {
  Resampler r;
  AudioResamplerConfig cfg = startup_config();
  ASSERT_EQ(resampler_init(&r.rs, &cfg), 0);
  std::vector<int16_t> in(2 * 13000);
  for (int i = 0; i < 13000; i++) in[2 * i] = in[2 * i + 1] = int16_t(i);
  EXPECT_EQ(resampler_process(&r.rs, in.data(), 13000), 13000);
  // The ring keeps capacity - 1 frames beyond the read position.
  EXPECT_EQ(double(r.rs.write_pos) - r.rs.read_pos, double(r.rs.capacity - 1));
  EXPECT_EQ(r.rs.overflow_drops, 13000 - (r.rs.capacity + 14));  // read starts at half - 1
  EXPECT_EQ(r.rs.frames_in, 13000u);
}

}  // namespace
