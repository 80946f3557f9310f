// The host audio path: carries the SPU's output ring to the default playback
// device.  Bridge-pull (default): SDL's audio thread pulls from the output
// resampler through the stream callback and the main thread's pump feeds
// the resampler.  Legacy-push ("VANTORINE_AUDIO_LEGACY" not starting with
// 0): the pump queues 16-bit frames on the device and watches the queue.
// The pump runs on the main thread (device-event hook, frame service); the
// two threads share only the resampler, each under the stream's lock.
#pragma once
#include <cstdint>

using AudioProducer = void (*)(void* data, uint8_t* buffer, int bytes);

constexpr uint32_t kAudioFormatS16 = 0x8010;  // signed 16-bit little-endian
constexpr int32_t kAudioBufferHint = 1024;    // frames; travels with the request
constexpr int32_t kAudioPumpFrames = 2048;    // most frames one pump takes
constexpr int32_t kAudioFadeFrames = 1764;    // the frame service's 40 ms fade-in
constexpr uint32_t kAudioLegacySkipBytes = 35281;  // about 200 ms queued
constexpr uint32_t kAudioPullPiece = 0x4000;       // bytes per producer call

struct AudioStreamRequest {
  int32_t rate;
  uint32_t format;         // kAudioFormatS16
  int32_t channels;
  int32_t samples;         // kAudioBufferHint
  AudioProducer producer;  // null: legacy push
  void* producer_data;
};
struct AudioStreamObtained {
  int32_t rate;
  uint32_t format;
  int32_t channels;
  int32_t samples;
};

enum AudioMode : int32_t { kAudioModeNormal = 0, kAudioModeSilent = 1, kAudioModeDrop = 2 };

struct HostAudioState {
  uint32_t device;                // the stream's device id, 0 when none is open
  AudioProducer producer;         // what the pull callback calls
  void* producer_data;
  int32_t host_rate;              // rate the device was opened with
  uint8_t resampler_ready;        // resampler_init succeeded
  int32_t audio_mode;             // AudioMode; written by the frame service
  int32_t fade_frames;            // fade-in frames still to apply; the frame service sets 1764
  uint8_t flush_request;          // set by the save-state load path
  uint8_t underrun_rebase;        // bridge: take the resampler's underrun count as the new base
  uint64_t underrun_base;         // bridge: last resampler underrun count seen
  uint8_t primed;                 // legacy: audio has been queued at least once
  uint64_t legacy_underruns;      // legacy: queue found empty after priming
  uint64_t discarded_spu_frames;  // frames the pump discarded in drop mode
  int16_t pump_buffer[kAudioPumpFrames][2];
};
extern HostAudioState g_host_audio;

// Opens the default playback device (pulling through audio_stream_pull when
// the request has a producer).  The device id, or 0 (null request, a stream
// already open, or no device; then the producer is cleared).
[[nodiscard]] uint32_t audio_stream_open(const AudioStreamRequest* request, AudioStreamObtained* obtained);
// The device's callback: fills `bytes` in producer calls of at most 0x4000
// bytes; silence once the producer is cleared.
void audio_stream_pull(void* data, uint8_t* buffer, int bytes);
// The bridge producer: silence until the resampler is ready, else resampled
// frames, which audio tap 2 records.
void psx_audio_producer(void* data, uint8_t* buffer, int bytes);
[[nodiscard]] int psx_audio_stream_resume();
void psx_audio_stream_close();
void psx_audio_stream_clear();
uint32_t psx_audio_stream_queued();
[[nodiscard]] int psx_audio_stream_put(const int16_t* frames, uint32_t bytes);
void psx_audio_stream_lock();
void psx_audio_stream_unlock();
int psx_audio_legacy_mode();
// Low byte of flags 1 = drop mode.
void psx_audio_pump(uint64_t flags);
void psx_audio_device_event(uint64_t, uint64_t);
int psx_audio_spu_output_predicate(uint64_t elapsed, uint64_t samples, uint64_t base);
// Returns the active flag (1 with a ready resampler or an open device).
int psx_audio_host_stats(double* fill_ms, double* target_ms, uint64_t* underruns, uint64_t* overflow_drops,
                         double* correction, int* legacy, int* host_rate);
// Tests: everything closed and zero, the legacy decision forgotten.
void psx_host_audio_reset_for_tests();
