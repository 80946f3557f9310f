// Audio taps and the audio event ring.  Case groups: tap counting and its
// argument checks; the ring's wrap and copy; the per-kind counters and the
// statistics snapshot; the reset.
#include "audio/audio_events.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/machine.h"

namespace {

class AudioEvents : public ::testing::Test {
 protected:
  void SetUp() override { test_reset_machine(); }
};

TEST_F(AudioEvents, TapsCountFramesMagnitudesAndPeak) {
  const int16_t frames[] = {-32768, 0, 0, 0, 256, -256, 0, 257, 1, 0};
  psx_audio_tap_record(2, frames, 5);
  psx_audio_tap_record(2, nullptr, 5);
  psx_audio_tap_record(2, frames, 0);
  psx_audio_tap_record(4, frames, 5);
  AudioStatsSnapshot s;
  psx_audio_stats_snapshot(&s);
  EXPECT_EQ(s.frames[2], 5u);
  EXPECT_EQ(s.nonzero[2], 4u);
  EXPECT_EQ(s.audible[2], 2u);  // -32768 and 257; 256 is not audible
  EXPECT_EQ(s.peak[2], 32768);
  EXPECT_EQ(s.frames[0] + s.frames[1] + s.frames[3], 0u);
  EXPECT_EQ(psx_audio_tap_frames(4), 0u);
  psx_audio_tap_set_rate(2, 48000);
  psx_audio_tap_set_rate(2, 0);
  psx_audio_tap_set_rate(4, 22050);
  EXPECT_EQ(psx_audio_tap_rate(2), 48000);
  EXPECT_EQ(psx_audio_tap_rate(4), 44100);
  EXPECT_EQ(psx_audio_tap_dump_wav(0, "/tmp/x.wav", 0, 10), -1);
}

TEST_F(AudioEvents, RingKeepsTheNewestEntries) {
  const int16_t frame[2] = {1, 1};
  psx_audio_tap_record(0, frame, 1);
  psx_audio_set_frame(77);
  for (uint32_t i = 0; i < kAudioEventEntries + 5; i++) psx_audio_event_record(kAudioEvReg, i, 2 * i);
  EXPECT_EQ(psx_audio_event_total(), kAudioEventEntries + 5u);
  std::vector<AudioEvent> e(1000000);
  ASSERT_EQ(psx_audio_events_copy(e.data(), 1000000), kAudioEventEntries);
  EXPECT_EQ(e[0].seq, 5u);
  EXPECT_EQ(e[0].a, 5u);
  EXPECT_EQ(e.back().seq, 0u);  // untouched beyond the copy
  const AudioEvent& last = e[kAudioEventEntries - 1];
  EXPECT_EQ(last.seq, kAudioEventEntries + 4u);
  EXPECT_EQ(last.b, 2u * (kAudioEventEntries + 4));
  EXPECT_EQ(last.smp, 1u);
  EXPECT_EQ(last.frame, 77u);
  EXPECT_EQ(last.kind, kAudioEvReg);
  ASSERT_EQ(psx_audio_events_copy(e.data(), 2), 2u);
  EXPECT_EQ(e[1].seq, kAudioEventEntries + 4u);
  EXPECT_EQ(psx_audio_events_copy(nullptr, 2), 0u);
  EXPECT_EQ(psx_audio_events_copy(e.data(), 0), 0u);
}

TEST_F(AudioEvents, KindCountersSnapshotAndReset) {
  AudioStatsSnapshot s;
  psx_audio_event_record(kAudioEvCdPush, 1, 2);
  psx_audio_stats_snapshot(&s);
  EXPECT_EQ(s.queue_lowater, 0u);  // none yet
  EXPECT_EQ(s.pump_calls, 0u);
  for (uint32_t level : {10u, 4u, 7u}) psx_audio_event_record(kAudioEvRender, 735, level);
  psx_audio_event_record(kAudioEvSkip, 40000, 0);
  psx_audio_event_record(kAudioEvUnderrun, 3, 1);
  psx_audio_event_record(kAudioEvMute, 0, 0);
  psx_audio_event_record(kAudioEvUnmute, 1764, 0);
  psx_audio_event_record(kAudioEvUnmute, 1764, 0);
  psx_audio_stats_snapshot(&s);
  EXPECT_EQ(s.pump_calls, 3u);
  EXPECT_EQ(s.queue_hiwater, 10u);
  EXPECT_EQ(s.queue_lowater, 4u);
  EXPECT_EQ(s.pump_skips, 1u);
  EXPECT_EQ(s.underruns, 1u);
  EXPECT_EQ(s.mutes, 1u);
  EXPECT_EQ(s.unmutes, 2u);
  EXPECT_EQ(s.events_total, 9u);
  psx_audio_tap_set_rate(2, 48000);
  psx_audio_set_frame(12);
  EXPECT_EQ(psx_audio_taps_reset(), 12u);
  psx_audio_stats_snapshot(&s);
  EXPECT_EQ(s.events_total, 0u);
  EXPECT_EQ(s.pump_calls, 0u);
  EXPECT_EQ(s.queue_hiwater, 0u);
  EXPECT_EQ(s.queue_lowater, 0u);
  EXPECT_EQ(psx_audio_tap_rate(2), 48000);  // rates stay
}

}  // namespace
