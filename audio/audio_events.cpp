// Audio taps and the audio event ring.  Counters are relaxed atomics because
// tap 2 is written on the host audio thread while the debug port and the
// frame service read on the main thread; readers accept values slightly
// behind.  The WAV dump keeps nothing in this build.
#include "audio/audio_events.h"

#include <atomic>
#include <cstdlib>

namespace {

struct AudioTap {
  std::atomic<uint64_t> frames;
  std::atomic<uint64_t> nonzero;  // frames with max(|L|, |R|) != 0
  std::atomic<uint64_t> audible;  // frames with max(|L|, |R|) > 256
  std::atomic<int32_t> peak;      // largest max(|L|, |R|); 32768 for -32768
  std::atomic<int32_t> rate{44100};
};

struct AudioEventRing {
  AudioEvent entries[kAudioEventEntries];  // index seq & 0x7FFFF
  std::atomic<uint64_t> events_total;
  std::atomic<uint32_t> frame;             // set by the frame service
  std::atomic<uint64_t> pump_calls;        // RENDER events
  std::atomic<uint32_t> queue_hiwater;     // largest RENDER b
  std::atomic<int32_t> queue_lowater{-1};  // smallest RENDER b; -1 none yet
  std::atomic<uint64_t> pump_skips;
  std::atomic<uint64_t> underruns;
  std::atomic<uint64_t> mutes;
  std::atomic<uint64_t> unmutes;
};

AudioTap g_taps[kAudioTaps];
AudioEventRing g_events;

constexpr auto kRelaxed = std::memory_order_relaxed;

}  // namespace

uint32_t psx_audio_taps_reset() {
  for (AudioTap& t : g_taps) {
    t.frames.exchange(0, kRelaxed);
    t.nonzero.exchange(0, kRelaxed);
    t.audible.exchange(0, kRelaxed);
    t.peak.exchange(0, kRelaxed);
  }
  g_events.events_total.exchange(0, kRelaxed);
  g_events.pump_calls.exchange(0, kRelaxed);
  g_events.queue_hiwater.exchange(0, kRelaxed);
  g_events.queue_lowater.exchange(-1, kRelaxed);
  g_events.pump_skips.exchange(0, kRelaxed);
  g_events.underruns.exchange(0, kRelaxed);
  g_events.mutes.exchange(0, kRelaxed);
  g_events.unmutes.exchange(0, kRelaxed);
  return g_events.frame.exchange(0, kRelaxed);
}

void psx_audio_tap_set_rate(uint32_t tap, int32_t rate) {
  if (tap < kAudioTaps && rate != 0) g_taps[tap].rate.store(rate, kRelaxed);
}

int32_t psx_audio_tap_rate(uint32_t tap) { return tap < kAudioTaps ? g_taps[tap].rate.load(kRelaxed) : 44100; }

void psx_audio_tap_record(uint32_t tap, const int16_t* frames, int count) {
  if (tap >= kAudioTaps || frames == nullptr || count <= 0) return;
  uint64_t nonzero = 0, audible = 0;
  int32_t peak = 0;
  for (int i = 0; i < count; i++) {
    int32_t l = std::abs(int32_t(frames[2 * i])), r = std::abs(int32_t(frames[2 * i + 1]));
    int32_t m = l > r ? l : r;
    nonzero += m != 0;
    audible += m > 256;
    peak = m > peak ? m : peak;
  }
  AudioTap& t = g_taps[tap];
  t.nonzero.fetch_add(nonzero, kRelaxed);
  t.audible.fetch_add(audible, kRelaxed);
  int32_t old = t.peak.load(kRelaxed);
  while (peak > old && !t.peak.compare_exchange_weak(old, peak, kRelaxed)) {
  }
  t.frames.fetch_add(uint64_t(count), kRelaxed);
}

uint64_t psx_audio_tap_frames(uint32_t tap) { return tap < kAudioTaps ? g_taps[tap].frames.load(kRelaxed) : 0; }

void psx_audio_set_frame(uint32_t frame) { g_events.frame.store(frame, kRelaxed); }

void psx_audio_event_record(uint16_t kind, uint32_t a, uint32_t b) {
  uint64_t seq = g_events.events_total.load(kRelaxed);
  AudioEvent& e = g_events.entries[seq & (kAudioEventEntries - 1)];
  e.seq = seq;
  e.smp = g_taps[kAudioTapSpuOut].frames.load(kRelaxed);
  e.frame = g_events.frame.load(kRelaxed);
  e.kind = kind;
  e.zero = 0;
  e.a = a;
  e.b = b;
  g_events.events_total.store(seq + 1, kRelaxed);
  switch (kind) {
    case kAudioEvRender: {
      g_events.pump_calls.fetch_add(1, kRelaxed);
      if (b > g_events.queue_hiwater.load(kRelaxed)) g_events.queue_hiwater.store(b, kRelaxed);
      int32_t low = g_events.queue_lowater.load(kRelaxed);
      if (low < 0 || b < uint32_t(low)) g_events.queue_lowater.store(int32_t(b), kRelaxed);
      break;
    }
    case kAudioEvSkip: g_events.pump_skips.fetch_add(1, kRelaxed); break;
    case kAudioEvUnderrun: g_events.underruns.fetch_add(1, kRelaxed); break;
    case kAudioEvMute: g_events.mutes.fetch_add(1, kRelaxed); break;
    case kAudioEvUnmute: g_events.unmutes.fetch_add(1, kRelaxed); break;
    default: break;
  }
}

uint64_t psx_audio_event_total() { return g_events.events_total.load(kRelaxed); }

uint32_t psx_audio_events_copy(AudioEvent* destination, uint32_t count) {
  if (destination == nullptr || count == 0) return 0;
  uint64_t total = g_events.events_total.load(kRelaxed);
  uint64_t n = count;
  if (n > total) n = total;
  if (n > kAudioEventEntries) n = kAudioEventEntries;
  for (uint64_t i = 0; i < n; i++) destination[i] = g_events.entries[(total - n + i) & (kAudioEventEntries - 1)];
  return uint32_t(n);
}

void psx_audio_stats_snapshot(AudioStatsSnapshot* out) {
  if (out == nullptr) return;
  for (uint32_t t = 0; t < kAudioTaps; t++) {
    out->frames[t] = g_taps[t].frames.load(kRelaxed);
    out->nonzero[t] = g_taps[t].nonzero.load(kRelaxed);
    out->audible[t] = g_taps[t].audible.load(kRelaxed);
    out->peak[t] = g_taps[t].peak.load(kRelaxed);
  }
  out->pump_calls = g_events.pump_calls.load(kRelaxed);
  out->pump_skips = g_events.pump_skips.load(kRelaxed);
  out->underruns = g_events.underruns.load(kRelaxed);
  out->queue_hiwater = g_events.queue_hiwater.load(kRelaxed);
  int32_t low = g_events.queue_lowater.load(kRelaxed);
  out->queue_lowater = low < 0 ? 0 : uint32_t(low);
  out->mutes = g_events.mutes.load(kRelaxed);
  out->unmutes = g_events.unmutes.load(kRelaxed);
  out->events_total = g_events.events_total.load(kRelaxed);
}

int64_t psx_audio_tap_dump_wav(uint32_t, const char*, int64_t, int64_t) { return -1; }
