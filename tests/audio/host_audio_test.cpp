// Host audio path on SDL's real audio drivers (dummy, and disk to capture
// what the device received).  Case groups: the legacy decision; the pull
// callback's pieces; the pump's queue check, newest-2048 rule, drop mode,
// no-device path and flush after a state load; fade-in and master volume as
// the device received them; an SPU sine through the resampler at 48 kHz.
#include "audio/host_audio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "audio/audio_events.h"
#include "audio/audio_resampler.h"
#include "audio/spu.h"
#include "platform/host_env.h"
#include "tests/audio/spu_test_util.h"
#include "tests/support/machine.h"

extern int g_stub_master_volume_percent;

namespace {

using namespace spu_test;

class HostAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    host_env_set("SDL_AUDIODRIVER", "dummy");
    host_env_unset("VANTORINE_AUDIO_LEGACY");
    test_reset_machine();
  }
  void TearDown() override { psx_host_audio_reset_for_tests(); }
  // CD audio of a known level straight to the output: each SPU frame is
  // (level x 0x7FFF >> 15) x 0x7FFE >> 15.
  static void spu_cd_passthrough() {
    wr(kCtrl, 0x8001);
    wr(kMainL, 0x3FFF);
    wr(kMainR, 0x3FFF);
    wr(0x1F801DB0, 0x7FFF);
    wr(0x1F801DB2, 0x7FFF);
  }
  static void render_frames(uint32_t n, int16_t level) {
    std::vector<int16_t> cd(2 * size_t(n), level);
    psx_spu_cd_audio_push(cd.data(), int(n));
    advance(uint64_t(n) * 768);
  }
  static uint32_t open(bool pull, int rate = 44100) {
    AudioStreamRequest req{rate, kAudioFormatS16, 2, kAudioBufferHint, pull ? psx_audio_producer : nullptr,
                           nullptr};
    AudioStreamObtained got{};
    uint32_t id = audio_stream_open(&req, &got);
    g_host_audio.host_rate = got.rate;
    return id;
  }
  static std::vector<AudioEvent> audio_events(uint32_t n) {
    std::vector<AudioEvent> e(n);
    e.resize(psx_audio_events_copy(e.data(), n));
    return e;
  }
};

TEST_F(HostAudio, LegacyDecision) {
  const struct {
    const char* value;
    int legacy;
  } cases[] = {{nullptr, 0}, {"", 0}, {"0", 0}, {"00", 0}, {"1", 1}, {"yes", 1}};
  for (const auto& c : cases) {
    if (c.value != nullptr) host_env_set("VANTORINE_AUDIO_LEGACY", c.value);
    else host_env_unset("VANTORINE_AUDIO_LEGACY");
    host_env_forget_all();
    EXPECT_EQ(psx_audio_legacy_mode(), c.legacy) << (c.value ? c.value : "unset");
  }
  host_env_unset("VANTORINE_AUDIO_LEGACY");
}

TEST_F(HostAudio, PullCallsTheProducerInPieces) {
  static std::vector<int> calls;
  calls.clear();
  g_host_audio.producer = [](void*, uint8_t* buffer, int bytes) {
    calls.push_back(bytes);
    std::memset(buffer, 1, size_t(bytes));
  };
  std::vector<uint8_t> buffer(0x9000, 0xEE);
  audio_stream_pull(nullptr, buffer.data(), 0x9000);
  EXPECT_EQ(calls, (std::vector<int>{0x4000, 0x4000, 0x1000}));
  EXPECT_EQ(buffer[0x8FFF], 1);
  // A cleared producer leaves silence.
  g_host_audio.producer = nullptr;
  audio_stream_pull(nullptr, buffer.data(), 0x100);
  EXPECT_EQ(buffer[0xFF], 0);
  // The bridge producer is silent until the resampler is ready.
  std::fill(buffer.begin(), buffer.end(), 0xEE);
  psx_audio_producer(nullptr, buffer.data(), 64);
  EXPECT_EQ(buffer[63], 0);
}

TEST_F(HostAudio, LegacyQueueCheckAndTheNewestFrames) {
  host_env_set("VANTORINE_AUDIO_LEGACY", "1");
  host_env_forget_all();
  ASSERT_NE(open(false), 0u);  // paused: nothing drains the queue
  spu_cd_passthrough();
  // More than 2048 waiting: the newest 2048 are queued.
  render_frames(1000, 100);
  render_frames(2048, 2000);
  psx_audio_pump(0);
  EXPECT_EQ(psx_audio_stream_queued(), 2048u * 4);
  EXPECT_EQ(psx_spu_output_available(), 0u);
  EXPECT_EQ(g_host_audio.discarded_spu_frames, 0u);  // lost uncounted outside drop mode
  EXPECT_EQ(psx_audio_tap_frames(kAudioTapHost), 2048u);
  std::vector<AudioEvent> e = audio_events(1);
  EXPECT_EQ(e[0].kind, kAudioEvRender);
  EXPECT_EQ(e[0].a, 2048u);
  // 35,281 bytes queued: SKIP, and the frames taken are dropped.
  std::vector<int16_t> fill((35281 - 2048 * 4 + 3) / 4 * 2, 0);
  ASSERT_EQ(psx_audio_stream_put(fill.data(), 35281 - 2048 * 4), 0);
  ASSERT_EQ(psx_audio_stream_queued(), 35281u);
  render_frames(500, 100);
  psx_audio_pump(0);
  EXPECT_EQ(psx_audio_stream_queued(), 35281u);
  EXPECT_EQ(psx_spu_output_available(), 0u);
  e = audio_events(2);
  EXPECT_EQ(e[0].kind, kAudioEvSkip);
  EXPECT_EQ(e[0].a, 35281u);
  EXPECT_EQ(e[1].kind, kAudioEvRender);
  EXPECT_EQ(e[1].b, 35281u);
  // An emptied queue after priming is an underrun.
  psx_audio_stream_clear();
  render_frames(10, 100);
  psx_audio_pump(0);
  EXPECT_EQ(g_host_audio.legacy_underruns, 1u);
  AudioStatsSnapshot s;
  psx_audio_stats_snapshot(&s);
  EXPECT_EQ(s.underruns, 1u);
  EXPECT_EQ(s.pump_skips, 1u);
}

TEST_F(HostAudio, DropModeNoDeviceAndSilentMode) {
  spu_cd_passthrough();
  // No device: the pump still renders, takes and drops.
  render_frames(3000, 100);
  psx_audio_pump(0);
  EXPECT_EQ(psx_spu_output_available(), 0u);
  EXPECT_EQ(audio_events(1)[0].a, 2048u);
  // Drop mode counts everything it discards.
  render_frames(3000, 100);
  g_host_audio.audio_mode = kAudioModeDrop;
  psx_audio_device_event(0, 0);
  EXPECT_EQ(g_host_audio.discarded_spu_frames, 3000u);
  EXPECT_EQ(audio_events(1)[0].kind, kAudioEvSinkDrop);
  // Silent mode: the device event does nothing and the SPU keeps its output.
  g_host_audio.audio_mode = kAudioModeSilent;
  EXPECT_EQ(psx_audio_spu_output_predicate(0, 0, 0), 1);
  psx_spu_set_output_predicate(psx_audio_spu_output_predicate);
  uint64_t events = psx_audio_event_total();
  render_frames(100, 100);
  psx_audio_device_event(0, 0);
  EXPECT_EQ(psx_spu_output_available(), 0u);
  EXPECT_EQ(psx_audio_event_total(), events + 1);  // the CD push only
  g_host_audio.audio_mode = kAudioModeNormal;
  EXPECT_EQ(psx_audio_spu_output_predicate(0, 0, 0), 0);
}

TEST_F(HostAudio, FirstPumpAfterAStateLoad) {
  ASSERT_NE(open(true), 0u);  // paused: the callback does not run
  AudioResamplerConfig cfg;
  resampler_default_config(&cfg);
  cfg.in_rate = 44100;
  cfg.out_rate = 44100;
  ASSERT_EQ(resampler_init(&g_audio_resampler, &cfg), 0);
  g_host_audio.resampler_ready = 1;
  spu_cd_passthrough();
  g_host_audio.flush_request = 1;
  render_frames(300, 100);
  uint64_t in = g_audio_resampler.frames_in;
  psx_audio_pump(0);
  EXPECT_EQ(psx_spu_output_available(), 0u);
  EXPECT_EQ(g_audio_resampler.frames_in, in);
  EXPECT_EQ(g_host_audio.flush_request, 0);
  g_audio_resampler.underruns = 5;  // the device ran dry while the state loaded
  render_frames(300, 100);
  psx_audio_pump(0);  // takes 5 as the base without a report
  EXPECT_EQ(g_host_audio.underrun_base, 5u);
  EXPECT_EQ(g_audio_resampler.frames_in, in + 300);
  AudioStatsSnapshot s;
  psx_audio_stats_snapshot(&s);
  EXPECT_EQ(s.underruns, 0u);
  g_audio_resampler.underruns = 7;
  render_frames(10, 100);
  psx_audio_pump(0);
  std::vector<AudioEvent> e = audio_events(2);
  EXPECT_EQ(e[0].kind, kAudioEvUnderrun);
  EXPECT_EQ(e[0].a, 2u);
  EXPECT_EQ(e[0].b, 1u);
  double fill = 0, target = 0, corr = 0;
  uint64_t under = 0, drops = 0;
  int legacy = -1, rate = 0;
  EXPECT_EQ(psx_audio_host_stats(&fill, &target, &under, &drops, &corr, &legacy, &rate), 1);
  EXPECT_EQ(legacy, 0);
  EXPECT_EQ(target, 180.0);
  EXPECT_EQ(under, 7u);
  EXPECT_EQ(rate, 44100);
}

// ---- What the device received, captured by SDL's disk driver ----

class HostAudioDisk : public HostAudio {
 protected:
  void SetUp() override {
    HostAudio::SetUp();
    path_ = test_temp_dir() + "/device.raw";
    host_env_set("SDL_AUDIODRIVER", "disk");
    host_env_set("SDL_DISKAUDIOFILE", path_.c_str());
    host_env_set("SDL_DISKAUDIODELAY", "1");
  }
  // Waits until the file holds at least `bytes` after the silence that SDL
  // plays while the device is paused, then closes the device.  The result
  // starts one frame before the first non-zero sample.
  std::vector<int16_t> captured(size_t bytes) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<char> data;
    size_t start = 0;
    while (std::chrono::steady_clock::now() < until) {
      std::ifstream f(path_, std::ios::binary);
      data.assign(std::istreambuf_iterator<char>(f), {});
      start = 0;
      while (start + 4 <= data.size() && std::memcmp(data.data() + start, "\0\0\0\0", 4) == 0) start += 4;
      start = start >= 4 ? start - 4 : 0;
      if (start + 4 < data.size() && data.size() - start >= bytes) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    psx_audio_stream_close();
    std::vector<int16_t> pcm((data.size() - start) / 2);
    std::memcpy(pcm.data(), data.data() + start, pcm.size() * 2);
    return pcm;
  }
  std::string path_;
};

TEST_F(HostAudioDisk, FadeInAndMasterVolume) {
  host_env_set("VANTORINE_AUDIO_LEGACY", "1");
  host_env_forget_all();
  ASSERT_NE(open(false), 0u);
  spu_cd_passthrough();
  const int16_t full = int16_t((10000 * 0x7FFF >> 15) * 0x7FFE >> 15);
  g_host_audio.fade_frames = kAudioFadeFrames;
  std::vector<int32_t> left;
  for (int p = 0; p < 3; p++) {
    render_frames(735, 10000);
    psx_audio_pump(0);
    left.push_back(g_host_audio.fade_frames);
  }
  EXPECT_EQ(left, (std::vector<int32_t>{1029, 294, 0}));
  g_stub_master_volume_percent = 50;
  render_frames(100, 10000);
  psx_audio_pump(0);
  ASSERT_EQ(psx_audio_stream_resume(), 0);  // queued before the device runs: the file starts with it
  std::vector<int16_t> pcm = captured(2305 * 4);
  ASSERT_GE(pcm.size(), 2305u * 2);
  EXPECT_EQ(pcm[0], 0);
  for (size_t i = 1; i < 2205; i++) ASSERT_GE(pcm[2 * i], pcm[2 * (i - 1)]) << i;
  // Each pump's ramp starts where the last one ended: 1 - frames left / 1764.
  EXPECT_EQ(pcm[2 * 735], int16_t(float(full) * (1.0f - 1029.0f / 1764.0f)));
  EXPECT_EQ(pcm[2 * 1470], int16_t(float(full) * (1.0f - 294.0f / 1764.0f)));
  EXPECT_LT(pcm[2 * (1470 + 293)], full);
  EXPECT_EQ(pcm[2 * (1470 + 294)], full);
  EXPECT_EQ(pcm[2 * 2204 + 1], full);
  for (size_t i = 2205; i < 2305; i++) ASSERT_EQ(pcm[2 * i], int16_t(float(full) * 0.5f)) << i;
}

TEST_F(HostAudioDisk, SpuSineReachesTheDeviceAtItsRate) {
  ASSERT_NE(open(true, 48000), 0u);
  AudioResamplerConfig cfg;
  resampler_default_config(&cfg);
  cfg.in_rate = 44100;
  cfg.out_rate = g_host_audio.host_rate;
  cfg.target_ms = 30;
  cfg.max_ms = 1500;  // the whole second fits before the device starts
  ASSERT_EQ(resampler_init(&g_audio_resampler, &cfg), 0);
  g_host_audio.resampler_ready = 1;
  key_on_sine_voice(16000, 0x8000);
  for (int i = 0; i < 22; i++) {  // one second, 2048 frames a pump
    advance(2048ull * 768);
    psx_audio_pump(0);
  }
  ASSERT_EQ(psx_audio_stream_resume(), 0);
  std::vector<int16_t> pcm = captured(48000 * 4);
  ASSERT_GE(pcm.size(), 48000u * 2);
  EXPECT_GT(psx_audio_tap_frames(kAudioTapHost), 0u);
  // After the fade, the tone is at 441 Hz at the device's 48 kHz.
  std::vector<int16_t> window(pcm.begin() + 2 * 4800, pcm.begin() + 2 * 43200);
  double target = goertzel(window, 0, 441.0, 48000.0);
  for (double other : {400.0, 480.0, 441.0 * 48000 / 44100, 882.0})
    EXPECT_GT(target, 100 * goertzel(window, 0, other, 48000.0)) << other;
}

}  // namespace
