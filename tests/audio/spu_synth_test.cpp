// SPU voice synthesis and catch-up.  Case groups: ADPCM decoding of
// hand-made blocks (shift limit, filter byte, clamping); loop flags and the
// events they record; pitch masking; the rate rule per envelope phase and
// per volume sweep; the noise generator; lazy rendering between two writes;
// the CD-audio ring and the output ring; measured sound (a sine sample's
// frequency and envelope); a frozen CRC of a fixed register script's PCM.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/audio_events.h"
#include "audio/spu.h"
#include "audio/spu_internal.h"
#include "cdrom/sha256.h"
#include "tests/audio/spu_test_util.h"
#include "tests/support/machine.h"

namespace {

using namespace spu_test;

class SpuSynth : public ::testing::Test {
 protected:
  void SetUp() override {
    test_reset_machine();
    wr(kCtrl, 0x8000);
    wr(kMainL, 0x3FFF);
    wr(kMainR, 0x3FFF);
  }
  // Voice v at full volume, pitch 0x1000, playing from byte address addr.
  void voice(uint32_t v, uint32_t addr, uint16_t adsr_lo = 0x000F, uint16_t adsr_hi = 0x1FC0,
             uint16_t pitch = 0x1000) {
    wr(voice_reg(v, 0), 0x3FFF);
    wr(voice_reg(v, 1), 0x3FFF);
    wr(voice_reg(v, 2), pitch);
    wr(voice_reg(v, 3), addr / 8);
    wr(voice_reg(v, 4), adsr_lo);
    wr(voice_reg(v, 5), adsr_hi);
  }
  void key_on(uint32_t v) { wr(v < 16 ? kKonLo : kKonLo + 2, 1u << (v & 15)); }
  std::vector<SpuEvent> events() {
    std::vector<SpuEvent> e(64);
    e.resize(psx_spu_events_copy(e.data(), 64));
    return e;
  }
};

// A block that loops on itself forever (loop start + end + repeat).
std::vector<uint8_t> self_loop(uint8_t nibble) { return block(0x00, 0x07, std::vector<uint8_t>(28, nibble)); }

TEST_F(SpuSynth, AdpcmDecoding) {
  const struct {
    const char* name;
    uint8_t header_a, nibble_a, header_b, nibble_b;
    int16_t a0, b0, b1;
  } cases[] = {
      {"shift 13 acts as 12", 0x0D, 1, 0x00, 0, 1, 0, 0},
      {"filter byte 0x50 means filter 0", 0x00, 7, 0x50, 0, 28672, 0, 0},
      {"filter 4 with history", 0x00, 7, 0x4C, 0, 28672, 27776, 26068},
      {"clamps high", 0x00, 7, 0x10, 7, 28672, 32767, 32767},
      {"clamps low", 0x00, 8, 0x10, 8, -32768, -32768, -32768},
      {"shift 12 of nibble 8", 0x0C, 8, 0x0C, 0xF, -8, -1, -1},
  };
  for (const auto& c : cases) {
    test_reset_machine();
    SetUp();
    std::vector<uint8_t> a = block(c.header_a, 0, std::vector<uint8_t>(28, c.nibble_a));
    std::vector<uint8_t> b = block(c.header_b, 0, std::vector<uint8_t>(28, c.nibble_b));
    put_ram(0x1000, a);
    put_ram(0x1010, b);
    voice(0, 0x1000);
    key_on(0);
    advance(768);
    EXPECT_EQ(g_spu.voices[0].block[0], c.a0) << c.name;
    advance(28 * 768);
    EXPECT_EQ(g_spu.voices[0].block[0], c.b0) << c.name;
    EXPECT_EQ(g_spu.voices[0].block[1], c.b1) << c.name;
    EXPECT_EQ(g_spu.voices[0].prev[2], c.a0) << c.name;
  }
}

TEST_F(SpuSynth, GaussianWeights) {
  for (int i = 0; i < 16; i++) EXPECT_EQ(kSpuGauss[i], -1) << i;
  const struct {
    int index, weight;
  } known[] = {{0x80, 424}, {0xFF, 4807}, {0x100, 4871}, {0x180, 15948}, {0x1FF, 22963}};
  for (const auto& k : known) EXPECT_EQ(kSpuGauss[k.index], k.weight) << k.index;
  for (int i = 0; i < 256; i++) {
    int sum = kSpuGauss[0xFF - i] + kSpuGauss[0x1FF - i] + kSpuGauss[0x100 + i] + kSpuGauss[i];
    EXPECT_TRUE(sum == 32639 || sum == 32640) << i << " " << sum;
    const int at[4] = {0xFF - i, 0x1FF - i, 0x100 + i, i};
    for (int k = 0; k < 4; k++) EXPECT_EQ(kSpuGaussQuad.w[i][k], kSpuGauss[at[k]]);
  }
  for (int i = 1; i < 512; i++) EXPECT_GE(kSpuGauss[i], kSpuGauss[i - 1]) << i;
}

TEST_F(SpuSynth, LoopFlags) {
  // 0x01: end without repeat.  The next fetch jumps to the repeat address,
  // records END_STOP and releases at level 0: inactive after that sample.
  put_ram(0x1000, block(0x00, 0x01, std::vector<uint8_t>(28, 1)));
  voice(0, 0x1000);
  wr(voice_reg(0, 7), 0x2000 / 8);
  key_on(0);
  advance(28 * 768);
  EXPECT_EQ(g_spu.voices[0].active, 1u);
  EXPECT_EQ(g_spu.endx, 1u);
  advance(768);
  EXPECT_EQ(g_spu.voices[0].active, 0u);
  EXPECT_EQ(g_spu.voices[0].cur_addr, 0x2010u);
  // 0x03: loop end with repeat.  Voice 1 keeps playing.
  put_ram(0x3000, block(0x00, 0x03, std::vector<uint8_t>(28, 1)));
  voice(1, 0x3000);
  wr(voice_reg(1, 7), 0x3000 / 8);
  key_on(1);
  advance(29 * 768);
  EXPECT_EQ(g_spu.voices[1].active, 1u);
  EXPECT_EQ(g_spu.endx, 3u);
  std::vector<SpuEvent> e = events();
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[1].kind, kSpuEvEndStop);
  EXPECT_EQ(e[1].v, 0);
  EXPECT_EQ(e[1].addr, 0x2000u);
  EXPECT_EQ(e[3].kind, kSpuEvEndLoop);
  EXPECT_EQ(e[3].addr, 0x3000u);
  // The loop-start flag writes the block's address back to the loop register.
  put_ram(0x4000, block(0x00, 0x04, std::vector<uint8_t>(28, 1)));
  voice(2, 0x4000);
  key_on(2);
  advance(768);
  EXPECT_EQ(rd(voice_reg(2, 7)), 0x4000u / 8);
  EXPECT_EQ(g_spu.voices[2].repeat_addr, 0x4000u);
}

TEST_F(SpuSynth, PitchBitsAboveThirteenAreIgnored) {
  put_ram(0x1000, self_loop(1));
  voice(0, 0x1000, 0x000F, 0x1FC0, 0x4000);
  key_on(0);
  advance(100 * 768);
  EXPECT_EQ(g_spu.voices[0].sample_idx, 0);
  EXPECT_EQ(g_spu.voices[0].phase, 0u);
  EXPECT_EQ(g_spu.voices[0].active, 1u);
  // At 0x3FFF the voice still moves at most to the end of one block per sample.
  wr(voice_reg(0, 2), 0x3FFF);
  advance(8 * 768);
  EXPECT_EQ(g_spu.voices[0].sample_idx, 28);
  EXPECT_GT(g_spu.voices[0].phase, 0x1000u);
}

TEST_F(SpuSynth, EnvelopeRateRulePerPhase) {
  const struct {
    const char* name;
    uint16_t adsr_lo, adsr_hi;
    uint8_t phase;  // set right after key on
    uint16_t env;
    uint32_t samples;
    uint16_t want_env;
    uint8_t want_phase;
  } cases[] = {
      {"attack rate 0x7F never rises", 0x7F0F, 0x1FC0, kEnvAttack, 0, 1000, 0, kEnvAttack},
      {"attack linear rate 0x20: +56 a sample", 0x200F, 0x1FC0, kEnvAttack, 0, 10, 560, kEnvAttack},
      {"attack rate 0x30: +7 every second sample", 0x300F, 0x1FC0, kEnvAttack, 0, 10, 35, kEnvAttack},
      {"attack saturates at 0x7FFF", 0x000F, 0x1FC0, kEnvAttack, 0x7000, 1, 0x7FFF, kEnvAttack},
      {"exponential attack above 0x6000 quarters the step", 0xA00F, 0x1FC0, kEnvAttack, 0x6000, 1, 0x6000 + 14,
       kEnvAttack},
      {"exponential attack rate 0x29 above 0x6000 halves", 0xA90F, 0x1FC0, kEnvAttack, 0x6000, 2, 0x6000 + 6,
       kEnvAttack},
      {"full level moves to decay in the same sample", 0x0040, 0x1FC0, kEnvAttack, 0x7FFF, 1, 0x7FFF - 1024,
       kEnvDecay},
      {"decay below the sustain level moves to sustain", 0x004F, 0x1FC0, kEnvDecay, 0x7FFF, 1, 0x7FFF - 1024,
       kEnvSustain},
      {"sustain linear decrease", 0x000F, 0x4800, kEnvSustain, 0x4000, 10, 0x4000 - 640, kEnvSustain},
      {"sustain exponential decrease", 0x000F, 0xC800, kEnvSustain, 0x4000, 1, 0x4000 - 32, kEnvSustain},
      {"sustain linear increase clamps", 0x000F, 0x0000, kEnvSustain, 0x7000, 1, 0x7FFF, kEnvSustain},
      {"release linear field 5", 0x000F, 0x0005, kEnvRelease, 0x4000, 4, 0x4000 - 4 * 512, kEnvRelease},
      {"release exponential field 5", 0x000F, 0x0025, kEnvRelease, 0x4000, 1, 0x4000 - 256, kEnvRelease},
      {"release field 31 never falls", 0x000F, 0x001F, kEnvRelease, 0x4000, 1000, 0x4000, kEnvRelease},
  };
  for (const auto& c : cases) {
    test_reset_machine();
    SetUp();
    put_ram(0x1000, self_loop(1));
    voice(0, 0x1000, c.adsr_lo, c.adsr_hi);
    key_on(0);
    g_spu.voices[0].env_phase = c.phase;
    g_spu.voices[0].env = c.env;
    advance(uint64_t(c.samples) * 768);
    EXPECT_EQ(g_spu.voices[0].env, c.want_env) << c.name;
    EXPECT_EQ(g_spu.voices[0].env_phase, c.want_phase) << c.name;
    EXPECT_EQ(g_spu.voices[0].active, 1u) << c.name;
  }
}

TEST_F(SpuSynth, ReleaseToZeroEndsTheVoice) {
  put_ram(0x1000, self_loop(1));
  voice(0, 0x1000, 0x00FF, 0x0000);  // full sustain; release field 0: -0x4000 a sample
  key_on(0);
  advance(10 * 768);
  wr(kKoffLo, 1);
  advance(768);
  EXPECT_EQ(g_spu.voices[0].active, 1u);
  advance(768);
  EXPECT_EQ(g_spu.voices[0].env, 0u);
  EXPECT_EQ(g_spu.voices[0].active, 0u);
}

TEST_F(SpuSynth, VolumeSweeps) {
  const struct {
    const char* name;
    uint16_t fixed;  // written first (sets the level to fixed x 2)
    uint16_t sweep;
    uint32_t samples;
    int16_t want;
  } cases[] = {
      {"linear increase", 0, 0x8020, 10, 560},
      {"linear decrease", 0x3FFF, 0xA020, 10, 0x7FFE - 640},
      {"exponential decrease", 0x2000, 0xE020, 1, 0x4000 - 32},
      {"exponential increase above 0x6000", 0x3000, 0xC020, 1, 0x6000 + 14},
      {"inverted phase", 0, 0x9020, 10, -560},
      {"rate 0x7F holds", 0x1000, 0x807F, 100, 0x2000},
      {"clamps at 0x7FFF", 0x3000, 0x8000, 3, 0x7FFF},
      {"decrease clamps at 0", 0x0010, 0xA000, 2, 0},
  };
  for (const auto& c : cases) {
    test_reset_machine();
    SetUp();
    wr(kMainL, c.fixed);
    wr(kMainL, c.sweep);
    advance(uint64_t(c.samples) * 768);
    EXPECT_EQ(int16_t(rd(kMainL)), c.want) << c.name;
    EXPECT_EQ(int16_t(rd(0x1F801DB8)), c.want) << c.name;
  }
  // Voice sweeps step only while some voice plays.
  wr(voice_reg(5, 0), 0x8020);
  advance(10 * 768);
  EXPECT_EQ(rd(voice_reg(5, 0)), 0u);
  put_ram(0x1000, self_loop(0));
  voice(0, 0x1000);
  key_on(0);
  advance(10 * 768);
  EXPECT_EQ(rd(voice_reg(5, 0)), 560u);
  EXPECT_EQ(rd(0x1F801E00 + 5 * 4), 560u);
}

TEST_F(SpuSynth, NoiseGenerator) {
  // Shift 15, step 3: the timer falls by 7 and refills by 4 twice, so the
  // generator moves once per sample.
  wr(kCtrl, 0x8000 | 0xF << 10 | 3 << 8);
  std::vector<uint16_t> seen;
  for (int i = 0; i < 5; i++) {
    advance(768);
    seen.push_back(g_spu.noise_lfsr);
  }
  EXPECT_EQ(seen, (std::vector<uint16_t>{1, 3, 7, 0xF, 0x1F}));
  // Its period is 65,535 samples.
  uint16_t start = g_spu.noise_lfsr;
  advance(65534ull * 768);
  EXPECT_NE(g_spu.noise_lfsr, start);
  advance(768);
  EXPECT_EQ(g_spu.noise_lfsr, start);
  // Shift 13, step 0: period 16, 4 a sample: one move every 4 samples.
  test_reset_machine();
  wr(kCtrl, 0x8000 | 0xD << 10);
  advance(8 * 768);
  EXPECT_EQ(g_spu.noise_lfsr, 3u);
  // A noise voice plays the generator's value from before this sample's step.
  test_reset_machine();
  SetUp();
  wr(kCtrl, 0x8000 | 0xF << 10 | 3 << 8);
  wr(0x1F801D94, 1);
  put_ram(0x1000, self_loop(0));
  voice(0, 0x1000, 0x000F, 0x1FC0);
  wr(voice_reg(0, 0), 0x3FFF);
  key_on(0);
  g_spu.voices[0].env = 0x7FFF;
  g_spu.voices[0].env_phase = kEnvSustain;
  g_spu.noise_lfsr = 0x4000;
  advance(768);
  std::vector<int16_t> pcm(2);
  ASSERT_EQ(psx_spu_output_read(pcm.data(), 1), 1u);
  int32_t s = 0x4000 * 0x7FFF >> 15;
  EXPECT_EQ(pcm[0], int16_t((s * 0x7FFE >> 15) * 0x7FFE >> 15));
}

TEST_F(SpuSynth, TwoWritesApartRenderNothingBetween) {
  put_ram(0x1000, self_loop(3));
  voice(0, 0x1000, 0x000F, 0x1FC0, 0x0800);
  g_sched.counter += 800;
  key_on(0);  // renders sample 0 first, then keys on
  uint64_t frames = g_spu.render_frames;
  g_sched.counter += 100;
  wr(voice_reg(0, 2), 0x2000);  // within the same sample: nothing rendered
  EXPECT_EQ(g_spu.render_frames, frames);
  EXPECT_EQ(g_spu.voices[0].phase, 0u);
  advance(768 - 132);  // the next boundary: both writes apply to this sample
  EXPECT_EQ(g_spu.render_frames, frames + 1);
  EXPECT_EQ(g_spu.voices[0].sample_idx, 2);
}

TEST_F(SpuSynth, CdAudioRing) {
  std::vector<int16_t> frames(2 * 400000);
  for (size_t i = 0; i < 400000; i++) frames[2 * i] = frames[2 * i + 1] = int16_t(i);
  psx_spu_cd_audio_push(frames.data(), 400000);
  EXPECT_EQ(g_spu.cd.count, 352800u);
  EXPECT_EQ(g_spu.cd.cd_overflow_frames, 47200u);
  EXPECT_EQ(g_spu.cd.frames[g_spu.cd.read][0], int16_t(47200));
  EXPECT_EQ(psx_audio_tap_frames(kAudioTapCdIn), 352800u);
  psx_spu_cd_audio_push(frames.data(), 10);  // the oldest queued make room
  EXPECT_EQ(g_spu.cd.cd_overflow_frames, 47210u);
  EXPECT_EQ(g_spu.cd.frames[g_spu.cd.read][0], int16_t(47210));
  psx_spu_cd_audio_push(nullptr, 10);
  psx_spu_cd_audio_push(frames.data(), 0);
  EXPECT_EQ(g_spu.cd.cd_push_frames, 352810u);
  AudioEvent ev[4];
  ASSERT_EQ(psx_audio_events_copy(ev, 1), 1u);
  EXPECT_EQ(ev[0].kind, kAudioEvCdPush);
  EXPECT_EQ(ev[0].b, 352800u);
  psx_spu_cd_ring_reset();
  EXPECT_EQ(g_spu.cd.count, 0u);
  EXPECT_EQ(g_spu.cd.cd_overflow_frames, 0u);
}

TEST_F(SpuSynth, CdAudioConsumptionAndCapture) {
  wr(0x1F801DB0, 0x7FFF);
  wr(0x1F801DB2, 0x7FFF);
  const int16_t in[4] = {1000, -1000, 2000, -2000};
  // SPU off: nothing consumed, the capture position does not move.
  wr(kCtrl, 0x0001);
  psx_spu_cd_audio_push(in, 2);
  advance(4 * 768);
  EXPECT_EQ(g_spu.cd.count, 2u);
  EXPECT_EQ(g_spu.capture_pos, 0u);
  // On with CD audio disabled: consumed silently, still captured.
  wr(kCtrl, 0x8000);
  std::vector<int16_t> pcm = render(2);
  EXPECT_EQ(pcm, (std::vector<int16_t>{0, 0, 0, 0}));
  EXPECT_EQ(g_spu.cd.count, 0u);
  EXPECT_EQ(g_spu.capture_pos, 4u);
  EXPECT_EQ(int16_t(psx_spu_ram()[2] | psx_spu_ram()[3] << 8), 2000);
  EXPECT_EQ(int16_t(psx_spu_ram()[0x402] | psx_spu_ram()[0x403] << 8), -2000);
  // Enabled: mixed at its volume; an empty ring counts underflows.
  wr(kCtrl, 0x8001);
  psx_spu_cd_audio_push(in, 2);
  pcm = render(3);
  EXPECT_EQ(pcm[0], int16_t((1000 * 0x7FFF >> 15) * 0x7FFE >> 15));
  EXPECT_EQ(pcm[3], int16_t((-2000 * 0x7FFF >> 15) * 0x7FFE >> 15));
  EXPECT_EQ(g_spu.cd.cd_underflow_frames, 1u);
}

TEST_F(SpuSynth, OutputRingAndPredicate) {
  render(0);
  advance(uint64_t(kSpuOutputRingFrames + 100) * 768);
  EXPECT_EQ(psx_spu_output_available(), kSpuOutputRingFrames);
  EXPECT_EQ(psx_spu_output_drops(), 100u);
  psx_spu_output_skip(kSpuOutputRingFrames - 10);
  int16_t buf[2 * 20];
  EXPECT_EQ(psx_spu_output_read(buf, 20), 10u);
  EXPECT_EQ(psx_spu_output_available(), 0u);
  // While the predicate answers non-zero the samples are rendered, counted
  // and tapped, but the ring does not grow.
  static uint64_t seen_samples;
  psx_spu_set_output_predicate([](uint64_t elapsed, uint64_t samples, uint64_t) {
    seen_samples = samples;
    return elapsed >= 768 ? 1 : 0;
  });
  uint64_t frames = g_spu.render_frames, tapped = psx_audio_tap_frames(kAudioTapSpuOut);
  advance(5000 * 768);
  EXPECT_EQ(seen_samples, 5000u);
  EXPECT_EQ(g_spu.render_frames, frames + 5000);
  EXPECT_EQ(psx_audio_tap_frames(kAudioTapSpuOut), tapped + 5000);
  EXPECT_EQ(psx_audio_tap_frames(kAudioTapDry), tapped + 5000);
  EXPECT_EQ(psx_spu_output_available(), 0u);
}

// ---- Measured sound ----

std::vector<uint8_t> sine_sample() {
  // 441 Hz at 44,100 Hz: 100 samples a period, 700 samples = 25 blocks.
  std::vector<int16_t> pcm(700);
  for (size_t i = 0; i < pcm.size(); i++) pcm[i] = int16_t(std::lround(20000.0 * std::sin(2 * M_PI * double(i) / 100.0)));
  return encode_adpcm(pcm, true);
}

double rms(const std::vector<int16_t>& pcm, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; i++) sum += double(pcm[2 * i]) * pcm[2 * i];
  return std::sqrt(sum / double(to - from));
}

TEST_F(SpuSynth, SineSampleKeepsItsFrequencyAndEnvelope) {
  put_ram(0x1000, sine_sample());
  for (const auto& [pitch, hz] : {std::pair{0x1000, 441.0}, std::pair{0x0800, 220.5}}) {
    test_reset_machine();
    SetUp();
    put_ram(0x1000, sine_sample());
    // Attack linear rate 0x20 (+56 a sample, full after 586 samples), the
    // slowest decay (one step of -8 to 0x7FF7, below sustain level 0x8000),
    // then sustain at that level forever.
    voice(0, 0x1000, 0x20FF, 0x1FC0, uint16_t(pitch));
    key_on(0);
    std::vector<int16_t> pcm = render(44100);
    double target = goertzel(pcm, 0, hz);
    for (double other : {hz * 0.8, hz * 0.9, hz * 1.1, hz * 1.25, hz * 2, hz * 3})
      EXPECT_GT(target, 1000 * goertzel(pcm, 0, other)) << pitch << " " << other;
    EXPECT_GT(target, 0.0);
    // Linear attack: the level doubles from one window to the next, then holds.
    double w1 = rms(pcm, 100, 200), w2 = rms(pcm, 200, 400), full = rms(pcm, 1000, 1200);
    EXPECT_NEAR(w2 / w1, (300.0 / 150.0), 0.1) << pitch;
    EXPECT_NEAR(rms(pcm, 40000, 40200) / full, 1.0, 0.01) << pitch;
    EXPECT_NEAR(full, 20000 / std::sqrt(2.0) * 0x7FF7 / 0x8000 * 0x7FFE / 0x8000 * 0x7FFE / 0x8000, 100) << pitch;
  }
}

TEST_F(SpuSynth, FixedScriptPcmIsFrozen) {
  put_ram(0x1000, sine_sample());
  put_ram(0x4000, self_loop(5));
  wr(0x1F801DA2, 0xC000);  // reverb work area 0x60000-0x7FFFF
  const uint16_t reverb[32] = {0x00E3, 0x00A9, 0x6F60, 0x4FA8, 0xBCE0, 0x4510, 0xBEF0, 0xB4C0,
                               0x5280, 0x4EC0, 0x0904, 0x0876, 0x0D0A, 0x0C06, 0x0B7C, 0x0A62,
                               0x0C68, 0x0A1C, 0x08D2, 0x0860, 0x07E6, 0x06EE, 0x063C, 0x0544,
                               0x0A48, 0x0A04, 0x0370, 0x02A8, 0x01BE, 0x0154, 0x8000, 0x8000};
  for (uint32_t i = 0; i < 32; i++) wr(0x1F801DC0 + 2 * i, reverb[i]);
  wr(0x1F801D84, 0x3000);
  wr(0x1F801D86, 0x3000);
  wr(0x1F801DB0, 0x4000);
  wr(0x1F801DB2, 0x4000);
  wr(kCtrl, 0x8000 | 0xA << 10 | 1 << 8 | 0x85);
  voice(0, 0x1000, 0x3A0A, 0x4CC5, 0x1000);
  voice(1, 0x1000, 0x8F00 | 0x40 | 0x8, 0xC6D0, 0x0C00);
  voice(2, 0x4000, 0x200F, 0x1FC0, 0x1000);
  wr(voice_reg(1, 0), 0x8000 | 0x2000 | 0x30);  // left sweeps down
  wr(voice_reg(2, 0), 0x1000);
  wr(0x1F801D94, 1u << 2);  // voice 2 plays noise
  wr(0x1F801D98, 3);        // voices 0 and 1 to reverb
  std::vector<int16_t> cd(2 * 4000);
  for (size_t i = 0; i < 4000; i++) cd[2 * i] = cd[2 * i + 1] = int16_t(((i * 37) % 200) * 50 - 5000);
  psx_spu_cd_audio_push(cd.data(), 4000);
  wr(kKonLo, 0x7);
  std::vector<int16_t> pcm = render(3000);
  wr(kKoffLo, 0x3);
  std::vector<int16_t> rest = render(5000);
  pcm.insert(pcm.end(), rest.begin(), rest.end());
  EXPECT_EQ(g_spu.nonzero_frames, 8000u);
  // Frozen from this implementation: any change to decoding, interpolation,
  // envelopes, sweeps, noise, CD mixing or reverb shows here.
  EXPECT_EQ(psx_crc32(pcm.data(), pcm.size() * 2), 0xEF7F3057u);
}

}  // namespace
