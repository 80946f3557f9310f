// Diagnostics of the sound path, always on: four audio taps that count what
// passes four points (0 SPU output, 1 CD-audio input, 2 host device, 3 the
// SPU's dry voice mix) and the audio event ring in which each stage notes
// what it did.  Tap 2 is written on the host audio thread, so every counter
// is a relaxed atomic; the ring itself is main-thread only.
#pragma once
#include <cstdint>

constexpr uint32_t kAudioTaps = 4;
constexpr uint32_t kAudioTapSpuOut = 0;
constexpr uint32_t kAudioTapCdIn = 1;
constexpr uint32_t kAudioTapHost = 2;
constexpr uint32_t kAudioTapDry = 3;
constexpr uint32_t kAudioEventEntries = 0x80000;

enum AudioEventKind : uint16_t {
  kAudioEvReg = 1,        // SPU register write: address, value
  kAudioEvRender = 2,     // host pump took frames: frames, queue level
  kAudioEvSkip = 3,       // legacy pump found too much queued: queued bytes
  kAudioEvUnderrun = 4,
  kAudioEvMute = 5,
  kAudioEvUnmute = 6,
  kAudioEvCdPush = 7,     // guest cycle (low 32 bits), CD-audio ring fill after the push
  kAudioEvDma = 8,
  kAudioEvXaZero = 9,
  kAudioEvSinkDrop = 10,  // frames discarded in drop mode
};

struct AudioEvent {
  uint64_t seq;   // events_total before the append
  uint64_t smp;   // tap 0's frames at the time
  uint32_t frame; // frame set by the frame service
  uint16_t kind;  // AudioEventKind
  uint16_t zero;
  uint32_t a, b;
};
static_assert(sizeof(AudioEvent) == 32);

struct AudioStatsSnapshot {
  uint64_t frames[kAudioTaps];
  uint64_t nonzero[kAudioTaps];
  uint64_t audible[kAudioTaps];
  int32_t peak[kAudioTaps];
  uint64_t pump_calls, pump_skips, underruns;
  uint32_t queue_hiwater, queue_lowater;  // lowater 0 while no RENDER was seen
  uint64_t mutes, unmutes, events_total;
};

// Zeroes the counters and the ring total; the rates stay.  Returns the
// previous frame.
uint32_t psx_audio_taps_reset();
void psx_audio_tap_set_rate(uint32_t tap, int32_t rate);
int32_t psx_audio_tap_rate(uint32_t tap);
void psx_audio_tap_record(uint32_t tap, const int16_t* frames, int count);
uint64_t psx_audio_tap_frames(uint32_t tap);
void psx_audio_set_frame(uint32_t frame);
void psx_audio_event_record(uint16_t kind, uint32_t a, uint32_t b);
uint64_t psx_audio_event_total();
uint32_t psx_audio_events_copy(AudioEvent* destination, uint32_t count);
void psx_audio_stats_snapshot(AudioStatsSnapshot* out);
// No tap keeps its samples: always -1 (the caller reports the failure).
int64_t psx_audio_tap_dump_wav(uint32_t tap, const char* path, int64_t start_frame, int64_t count);
