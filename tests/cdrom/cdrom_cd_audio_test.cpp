// The drive's sound through the real controller, disc layer and SPU: XA
// sectors read by ReadS decode to a model of the ADPCM formula and its
// resampler, keep or reset their history by stream, fall back to data when
// muted or not decodable, pass the volume matrix and record silence; Play
// streams an audio track at its frequency, reports the position, ends or
// runs on at the track's end and drops a backlog beyond 16 sectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "audio/audio_events.h"
#include "audio/spu.h"
#include "cdrom/cdrom_controller.h"
#include "core/scheduler.h"
#include "tests/audio/spu_test_util.h"
#include "tests/support/cdrom_bus.h"
#include "tests/support/disc_builder.h"
#include "tests/support/machine.h"

namespace {

using Frames = std::vector<std::pair<int32_t, int32_t>>;

// ---- Test-side model of the XA decoder ----

struct XaModel {
  int32_t hist[4] = {};  // left current, previous, right current, previous
};

int32_t model_sample(int32_t n, uint8_t param, int32_t* h) {
  static const int32_t k0[4] = {0, 60, 115, 98}, k1[4] = {0, 0, -52, -55};
  int32_t shift = 12 - (param & 15);
  if (shift < 0) shift = 0;
  int32_t s = n * (1 << shift) + ((h[0] * k0[(param >> 4) & 3] + h[1] * k1[(param >> 4) & 3] + 32) >> 6);
  s = std::clamp(s, -32768, 32767);
  h[1] = h[0];
  h[0] = s;
  return s;
}

Frames model_decode(const std::vector<uint8_t>& groups, bool stereo, XaModel& m) {
  Frames out;
  for (int g = 0; g < 18; g++) {
    const uint8_t* gr = groups.data() + 128 * g;
    for (int j = 0; j < 4; j++) {
      auto nib = [&](int k, bool high) {
        const int v = high ? gr[16 + j + 4 * k] >> 4 : gr[16 + j + 4 * k] & 15;
        return v >= 8 ? v - 16 : v;
      };
      if (stereo) {
        for (int k = 0; k < 28; k++) {
          const int32_t l = model_sample(nib(k, false), gr[4 + 2 * j], &m.hist[0]);
          const int32_t r = model_sample(nib(k, true), gr[5 + 2 * j], &m.hist[2]);
          out.push_back({l, r});
        }
      } else {
        for (int half = 0; half < 2; half++)
          for (int k = 0; k < 28; k++) {
            const int32_t s = model_sample(nib(k, half == 1), gr[4 + 2 * j + half], &m.hist[0]);
            out.push_back({s, s});
          }
      }
    }
  }
  return out;
}

Frames model_resample(const Frames& x, int32_t rate) {
  Frames out;
  int64_t p = 0;
  for (size_t i = 0; i < x.size() && out.size() < 9408;) {
    const auto& a = x[i];
    const auto& b = i + 1 < x.size() ? x[i + 1] : x[i];
    out.push_back({int32_t(a.first + (b.first - a.first) * p / 44100),
                   int32_t(a.second + (b.second - a.second) * p / 44100)});
    for (p += rate; p >= 44100; p -= 44100) i++;
  }
  return out;
}

// 18 groups with random nibbles and parameter bytes (every range 0-15 and
// filter 0-3 occur).
std::vector<uint8_t> random_groups(uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> g(2304);
  for (size_t i = 0; i < g.size(); i++) g[i] = uint8_t(rng());
  for (int k = 0; k < 18; k++)
    for (int b = 4; b < 12; b++) g[128 * k + b] &= 0x3F;
  return g;
}

Frames ring_frames() {
  Frames f;
  const CdAudioRing& cd = g_spu.cd;
  for (uint32_t i = 0; i < cd.count; i++) {
    const auto* fr = cd.frames[(cd.read + i) % kSpuCdRingFrames];
    f.push_back({fr[0], fr[1]});
  }
  return f;
}

Frames concat(Frames a, const Frames& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct CdAudio : ::testing::Test {
  std::string dir;
  int int1_count = 0;
  std::vector<std::vector<uint8_t>> int1_responses;
  void SetUp() override {
    test_reset_machine();
    dir = test_temp_dir();
  }
  void mount(const std::string& path) {
    psx_cdrom_init(path.c_str());
    ASSERT_EQ(psx_cdrom_has_disc(), 1);
  }
  void command(uint8_t cmd, std::vector<uint8_t> params = {}) {
    cd_command(cmd, std::move(params));
    cd_ack();
  }
  // One step to the controller's next event; every INT1 is counted,
  // its response kept and acknowledged at once.
  void step() {
    const uint32_t d = psx_cdrom_cycles_to_next_event(0xFFFFFFFFu);
    ASSERT_NE(d, 0xFFFFFFFFu);
    cd_step(d == 0 ? 1 : d);
    if (cd_flag() == 1) {
      int1_count++;
      int1_responses.push_back(cd_response());
      cd_ack();
    }
  }
  // Setmode, Setloc, ReadS; steps until the sector at last is read.
  void read_xa(uint8_t mode, int32_t first, int32_t last) {
    command(0x0E, {mode});
    cd_setloc(first);
    cd_ack();
    command(0x1B);
    for (int n = 0; n < 200 && g_cdrom.last_lba != last; n++) step();
    ASSERT_EQ(g_cdrom.last_lba, last);
  }
  void volumes(uint8_t ll, uint8_t lr, uint8_t rl, uint8_t rr) {
    psx_cdrom_write_register(0x1F801800, 2);
    psx_cdrom_write_register(0x1F801802, ll);
    psx_cdrom_write_register(0x1F801803, lr);
    psx_cdrom_write_register(0x1F801800, 3);
    psx_cdrom_write_register(0x1F801801, rr);
    psx_cdrom_write_register(0x1F801802, rl);
    psx_cdrom_write_register(0x1F801803, 0x20);
    psx_cdrom_write_register(0x1F801800, 0);
  }
};

// ============================================================================
// XA
// ============================================================================

TEST_F(CdAudio, XaSectorsDecodeAndResampleToTheFormula) {
  struct Case {
    uint8_t coding;
    int32_t rate;
    size_t decoded, out;
  };
  for (const Case c : {Case{0x01, 37800, 2016, 2352}, Case{0x04, 18900, 4032, 9408}}) {
    SCOPED_TRACE(c.coding);
    SetUp();
    const auto g0 = random_groups(1), g1 = random_groups(2);
    std::vector<uint8_t> raw = test_xa_sector(0, 1, 0, 0x64, c.coding, g0);
    const auto s1 = test_xa_sector(1, 1, 0, 0x64, c.coding, g1);
    raw.insert(raw.end(), s1.begin(), s1.end());
    mount(cd_write_raw_disc(dir, raw, "xa"));
    read_xa(0xC0, 0, 1);
    XaModel m;
    const Frames d0 = model_decode(g0, c.coding & 1, m);
    const Frames d1 = model_decode(g1, c.coding & 1, m);  // the history carries across the stream
    ASSERT_EQ(d0.size(), c.decoded);
    const Frames o0 = model_resample(d0, c.rate), o1 = model_resample(d1, c.rate);
    ASSERT_EQ(o0.size(), c.out);
    const Frames got = ring_frames(), want = concat(o0, o1);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++) ASSERT_EQ(got[i], want[i]) << "frame " << i;
    EXPECT_EQ(int1_count, 0) << "decoded sectors are not data";
    EXPECT_EQ(psx_cdrom_xa_stream_active(), 1);
  }
}

TEST_F(CdAudio, InterleavedChannelsResetTheHistoryAtEveryChange) {
  std::vector<uint8_t> raw;
  Frames expected;
  for (uint32_t i = 0; i < 4; i++) {
    const auto g = random_groups(10 + i);
    const auto s = test_xa_sector(i, 1, uint8_t(i & 1), 0x64, 0x01, g);
    raw.insert(raw.end(), s.begin(), s.end());
    XaModel fresh;
    expected = concat(expected, model_resample(model_decode(g, true, fresh), 37800));
  }
  mount(cd_write_raw_disc(dir, raw, "xa"));
  read_xa(0xC0, 0, 3);
  EXPECT_EQ(ring_frames(), expected);
}

TEST_F(CdAudio, UndecodedXaSectorsAndTheFilter) {
  struct Case {
    const char* name;
    uint8_t mode, coding, channel;
    bool mute;
    int data_sectors;  // INT1s for the two sectors
  };
  const Case cases[] = {
      {"muted: data", 0xC0, 0x01, 0, true, 2},
      {"8-bit without the filter: data", 0xC0, 0x11, 0, false, 2},
      {"reserved rate without the filter: data", 0xC0, 0x09, 0, false, 2},
      {"8-bit with the filter: dropped", 0xC8, 0x11, 0, false, 0},
      {"another channel under the filter: dropped", 0xC8, 0x01, 1, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    int1_count = 0;
    std::vector<uint8_t> raw = test_xa_sector(0, 1, c.channel, 0x64, c.coding, random_groups(3));
    const auto s1 = test_xa_sector(1, 1, c.channel, 0x64, c.coding, random_groups(4));
    raw.insert(raw.end(), s1.begin(), s1.end());
    mount(cd_write_raw_disc(dir, raw, "xa"));
    command(0x0D, {1, 0});  // Setfilter file 1, channel 0
    if (c.mute) command(0x0B);
    read_xa(c.mode, 0, 1);
    EXPECT_EQ(int1_count, c.data_sectors);
    EXPECT_EQ(g_spu.cd.count, 0u);
    EXPECT_EQ(psx_cdrom_xa_stream_active(), 0);
  }
}

TEST_F(CdAudio, VolumeMatrixSwapsTheChannels) {
  const auto g = random_groups(5);
  mount(cd_write_raw_disc(dir, test_xa_sector(0, 1, 0, 0x64, 0x01, g), "xa"));
  volumes(0, 0x80, 0x80, 0);
  read_xa(0xC0, 0, 0);
  XaModel m;
  Frames expected = model_resample(model_decode(g, true, m), 37800);
  for (auto& f : expected) std::swap(f.first, f.second);
  EXPECT_EQ(ring_frames(), expected);
}

TEST_F(CdAudio, SilenceRunsRecordEvents) {
  std::vector<uint8_t> g(2304, 0);
  // Group 0 sounds in its first unit's first sample only; the rest is silent.
  g[16] = 0x07;
  mount(cd_write_raw_disc(dir, test_xa_sector(0, 1, 0, 0x64, 0x01, g), "xa"));
  const uint64_t before = psx_audio_event_total();
  read_xa(0xC0, 0, 0);
  std::vector<AudioEvent> ev(64);
  ev.resize(psx_audio_events_copy(ev.data(), uint32_t(ev.size())));
  std::vector<uint32_t> zero;
  for (const AudioEvent& e : ev)
    if (e.seq >= before && e.kind == kAudioEvXaZero) {
      EXPECT_EQ(e.a, 0u);
      zero.push_back(e.b);
    }
  // Decoded: frame 0 sounds (shift 12, filter 0: 7 << 12), frames 1-2015
  // are silent.  Resampled: frames 0 and 1 carry the slope, 2-2351 silent.
  EXPECT_EQ(zero, (std::vector<uint32_t>{2015u | 1u << 14, 0x10000000u + (2350u | 2u << 14)}));
}

TEST_F(CdAudio, ReadSThroughTheRegistersReachesTheSpuOutput) {
  const auto g = random_groups(6);
  mount(cd_write_raw_disc(dir, test_xa_sector(0, 1, 0, 0x64, 0x01, g), "xa"));
  read_xa(0xC0, 0, 0);
  XaModel m;
  const Frames in = model_resample(model_decode(g, true, m), 37800);
  spu_test::wr(0x1F801DB0, 0x7FFF);
  spu_test::wr(0x1F801DB2, 0x7FFF);
  spu_test::wr(spu_test::kMainL, 0x3FFF);
  spu_test::wr(spu_test::kMainR, 0x3FFF);
  spu_test::wr(spu_test::kCtrl, 0x8001);
  const std::vector<int16_t> pcm = spu_test::render(64);
  for (size_t i = 0; i < 64; i++) {
    EXPECT_EQ(pcm[2 * i], int16_t((in[i].first * 0x7FFF >> 15) * 0x7FFE >> 15)) << i;
    EXPECT_EQ(pcm[2 * i + 1], int16_t((in[i].second * 0x7FFF >> 15) * 0x7FFE >> 15)) << i;
  }
}

// ============================================================================
// CD-DA
// ============================================================================

struct CdPlay : CdAudio {
  // Track 1: 16 data sectors; then audio tracks of the given lengths.
  void mount_tracks(std::vector<uint32_t> lengths, double hz = 1000, double amplitude = 8000) {
    std::vector<std::vector<uint8_t>> t{test_raw_sectors(test_pattern_sectors(16, 1))};
    for (uint32_t n : lengths) t.push_back(test_sine_audio_sectors(n, hz, amplitude));
    mount(cd_write_tracks(dir, t, "cdda"));
  }
  void play(uint8_t mode, uint8_t track) {
    command(0x0E, {mode});
    command(0x03, {track});
    spu_catch_up();
  }
};

TEST_F(CdPlay, SineArrivesAtItsFrequencyAndTheCdVolume) {
  mount_tracks({40}, 1000, 8000);
  volumes(0x40, 0, 0, 0x40);
  spu_test::wr(0x1F801DB0, 0x7FFF);
  spu_test::wr(0x1F801DB2, 0x7FFF);
  spu_test::wr(spu_test::kMainL, 0x3FFF);
  spu_test::wr(spu_test::kMainR, 0x3FFF);
  spu_test::wr(spu_test::kCtrl, 0x8001);
  play(0, 2);
  psx_spu_output_clear();
  std::vector<int16_t> pcm;
  int16_t buf[2 * 1024];
  for (int n = 0; n < 20; n++) {
    step();
    spu_catch_up();
    const uint32_t got = psx_spu_output_read(buf, 1024);
    pcm.insert(pcm.end(), buf, buf + 2 * got);
  }
  ASSERT_GE(pcm.size(), 2u * 588 * 19);
  EXPECT_GT(spu_test::goertzel(pcm, 0, 1000), 100 * spu_test::goertzel(pcm, 0, 1300));
  int peak = 0;
  for (int16_t v : pcm) peak = std::max(peak, std::abs(int(v)));
  EXPECT_NEAR(peak, 4000 * 0x7FFE / 0x8000, 4) << "half of the track's amplitude";
  EXPECT_EQ(g_cdrom.play_sectors, 20u);
}

TEST_F(CdPlay, ReportsAlternateAbsoluteAndRelativeTimes) {
  mount_tracks({80});
  play(0x04, 2);
  while (g_cdrom.play_sectors < 59) step();  // LBA 16-74
  // Track 2 starts at LBA 16, frame 166 = 00:02:16; reports at frames
  // whose number within the second ends in 0.
  std::vector<std::vector<uint8_t>> heads;
  for (const auto& r : int1_responses) {
    ASSERT_EQ(r.size(), 8u);
    heads.push_back(std::vector<uint8_t>(r.begin() + 1, r.begin() + 6));
  }
  const std::vector<std::vector<uint8_t>> expected = {
      {0x02, 1, 0x00, 0x02, 0x20},         // 00:02:20 absolute (t = 2)
      {0x02, 1, 0x00, 0x80 + 0x00, 0x14},  // 00:02:30: 14 sectors in, relative (t = 3)
      {0x02, 1, 0x00, 0x02, 0x40},
      {0x02, 1, 0x00, 0x80 + 0x00, 0x34},
      {0x02, 1, 0x00, 0x02, 0x60},
      {0x02, 1, 0x00, 0x80 + 0x00, 0x54},  // 00:02:70: t = 7
  };
  EXPECT_EQ(heads, expected);
  EXPECT_EQ(int1_responses[0][0] & 0x80, 0x80);
}

TEST_F(CdPlay, TrackEndStopsOrRunsOn) {
  struct Case {
    const char* name;
    std::vector<uint32_t> tracks;
    uint8_t mode;
    int32_t stop_lba;  // -1: runs on into track 3
  };
  const Case cases[] = {
      {"last track ends", {5}, 0, 21},
      {"auto-pause at the next track's start", {5, 5}, 0x02, 21},
      {"runs on into the next audio track", {5, 5}, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    mount_tracks(c.tracks);
    play(c.mode, 2);
    int int4 = -1;
    for (int n = 0; n < 7 && int4 < 0; n++) {
      const uint32_t d = psx_cdrom_cycles_to_next_event(0xFFFFFFFFu);
      cd_step(d == 0 ? 1 : d);
      if (cd_flag() == 4) int4 = n;
    }
    if (c.stop_lba < 0) {
      EXPECT_EQ(int4, -1);
      EXPECT_EQ(g_cdrom.play_track, 3);
      EXPECT_EQ(g_cdrom.play_active, 1);
      continue;
    }
    EXPECT_EQ(int4, 4) << "after the fifth sector";
    EXPECT_EQ(g_cdrom.play_lba, c.stop_lba);
    EXPECT_EQ(g_cdrom.play_active, 0);
    const std::vector<uint8_t> r = cd_response();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0] & 0x80, 0);
  }
}

TEST_F(CdPlay, ALateEventPlaysSixteenSectorsAndDropsTheRest) {
  mount_tracks({60});
  play(0, 2);
  cd_step(20 * 451584);
  EXPECT_EQ(g_cdrom.play_sectors, 16u);
  EXPECT_EQ(g_cdrom.play_lba, 16 + 16);
  EXPECT_EQ(psx_cdrom_cycles_to_next_event(0xFFFFFFFFu), 451584u);
}

}  // namespace
