// The audio output resampler: converts the SPU's 44,100 Hz frames to the
// host device's rate through a windowed-sinc polyphase filter, and absorbs
// the drift between the emulation's pace and the device's clock with a
// proportional-integral controller on the ring's fill level.  The main
// thread pushes and the host audio thread pulls, each holding the audio
// stream's lock; no allocation happens after resampler_init.
#pragma once
#include <cstdint>

struct AudioResamplerConfig {
  int32_t channels = 2;           // 1 or 2
  double in_rate = 48000;         // input frames per second (start-up: 44,100)
  double out_rate = 48000;        // device frames per second
  int32_t taps = 32;              // filter length, even, at least 4
  int32_t phases = 32;            // sub-sample positions of the table, at least 16
  double target_ms = 180;         // fill the controller steers to; output starts once reached
  double max_ms = 280;            // the ring holds max(target_ms + 40, max_ms) ms of input
  double kp = 0.02;               // proportional gain on the relative fill error
  double ki = 0;                  // integral gain, per second
  double max_adjust = 0.005;      // limit of the rate adjustment
  double smooth_ms = 75;          // time constant of the error filter
  double slew_pct_per_s = 0.75;   // largest change of the adjustment, percent per second
  double deadband_ms = 1.0;       // fill errors this close to the target count as 0
};

struct AudioResampler {
  AudioResamplerConfig cfg;
  int32_t half;             // taps / 2
  float* table;             // phases x taps, each phase summing to 1; owned
  float* ring;              // capacity x channels input samples (x 2^-15); owned
  uint64_t capacity;        // ring frames
  uint64_t write_pos;       // frames written since init
  double read_pos;          // fractional input position of the next output frame
  double step;              // input frames per output frame
  double err_filt;          // smoothed relative fill error
  double adjust;            // applied (slewed) rate adjustment
  double integ;             // integral term
  double gain;              // output fade, 0-1
  int32_t started;          // the fill reached target_ms once
  float last[2];            // last output frame
  uint64_t frames_in, frames_out, underruns, overflow_drops;
  double fill_ms;           // fill at the last pull
  double correction;        // adjustment applied at the last pull
};

struct AudioResamplerStats {
  uint64_t frames_in, frames_out, underruns, overflow_drops;
  double fill_ms, correction;
};

// Error codes of resampler_init.
enum : int {
  kResamplerOk = 0,
  kResamplerNull = 1,
  kResamplerBadChannels = 2,
  kResamplerBadTaps = 3,
  kResamplerFewPhases = 4,
  kResamplerBadRate = 5,
  kResamplerNoTable = 6,
  kResamplerNoRing = 7,
};

extern AudioResampler g_audio_resampler;  // the one the host audio path uses

void resampler_default_config(AudioResamplerConfig* cfg);
[[nodiscard]] int resampler_init(AudioResampler* rs, const AudioResamplerConfig* cfg);
void resampler_free(AudioResampler* rs);
// Pushes interleaved s16 frames; an overrun drops the oldest input.  Returns count.
int resampler_process(AudioResampler* rs, const int16_t* frames, int count);
// Fills all n interleaved s16 output frames (silence, held or faded frames
// where input is missing).
void resampler_rate_control(AudioResampler* rs, int16_t* out, int n);
double resampler_buffered_ms(const AudioResampler* rs);
void resampler_stats(const AudioResampler* rs, AudioResamplerStats* out);
