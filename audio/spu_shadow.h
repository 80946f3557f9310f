// The SPU's float shadow mix: the same voices, envelopes and volumes as the
// canonical mix, interpolated with a four-point cubic instead of the Gaussian
// table and mixed in floating point.  A monitor compares the two (level
// envelopes, cross-correlation over a search of lags) and lets the shadow
// replace the canonical chunk only while it tracks it.  Off unless switched
// on; CD audio and reverb are not part of it.  Main thread, inside the
// catch-up.
#pragma once
#include <cstdint>

#include "audio/spu.h"

// One voice of one captured frame: the four samples around the voice's
// position, the fraction, the envelope and the current volumes / 2.
struct SpuShadowVoice {
  int16_t a, b, e, f;
  float t;
  uint16_t env;
  int16_t vol_l_half, vol_r_half;
  uint8_t valid;  // the voice was active and rendered this frame; the sample
                  // fields of an entry that is not valid are not looked at
};
struct SpuShadowFrame {
  SpuShadowVoice voices[kSpuAllVoices];
  int16_t main_l_half, main_r_half;
  uint32_t spu_on;  // ctrl bit 15
  // The valid entries mixed (spu_shadow_voice_value x volume / 2 x 2^-14,
  // summed in voice order) as they are captured, so the check does not read
  // the entries back; main volume and gain are applied by the check.
  float voice_l, voice_r;
};
struct SpuShadowCapture {
  uint32_t count;   // frames captured in the current chunk
  uint32_t voices;  // voices rendered (24 or 48); entries beyond are not valid
  SpuShadowFrame frames[kSpuChunkFrames];
};

constexpr uint32_t kShadowHistory = 1024;
struct SpuShadowMonitor {
  float canon_env[2];                       // running level of |canonical|, left and right
  float shadow_env[2];                      // running level of |shadow|
  float canon_hist[kShadowHistory][2];      // decimated envelope histories
  float shadow_hist[kShadowHistory][2];
  uint32_t hist_count;                      // entries in the histories
  uint32_t decim;                           // frames since the last history entry (0-63)
  uint32_t bad;                             // bad evaluations while active
  float gain;                               // applied to the shadow output
  uint8_t calibrated;                       // gain has been calibrated
  float calib[3];                           // level-ratio samples for calibration
  uint32_t calib_count;                     // calibration samples taken
  uint8_t active;                           // the shadow output is in use
  uint32_t required;                        // good evaluations needed to become active
  uint32_t good_streak;                     // consecutive good evaluations while inactive
  uint64_t degrades;                        // times the shadow fell back
  char reason[160];                         // last fall-back, cleared once printed
  float correlation, level_ratio;           // results of the last evaluation
  uint8_t suspicious;                       // low correlation at a plausible level
};

struct SpuShadowStatus {
  uint32_t enabled, active;
  uint64_t degrades;
  float correlation, level_ratio, gain;
  char reason[160];
};

extern SpuShadowMonitor g_spu_shadow_monitor;

// A valid entry's value: the cubic (Catmull-Rom) through b and e at t,
// full scale 1.0, times the envelope x 2^-15 (single precision, Horner form).
// The cubic runs on the samples as they are and is scaled once at the end:
// scaling by a power of two commutes with every rounding here, so this is
// the same float as scaling each sample by 2^-15 first.
inline float spu_shadow_voice_value(const SpuShadowVoice& v) {
  float a = v.a, b = v.b, e = v.e, f = v.f, t = v.t;
  float c1 = 0.5f * e - 0.5f * a;
  float c2 = a - 2.5f * b + 2.0f * e - 0.5f * f;
  float c3 = 1.5f * b - 0.5f * a - 1.5f * e + 0.5f * f;
  return (b + t * (c1 + t * (c2 + t * c3))) * (float(v.env) * (1.0f / 1073741824.0f));
}

// Adds a captured valid entry to a frame's voice mix (kept in registers by
// the caller and stored in voice_l / voice_r after the last voice).
inline void spu_shadow_mix_voice(float& sum_l, float& sum_r, const SpuShadowVoice& v) {
  float y = spu_shadow_voice_value(v);
  sum_l += y * (float(v.vol_l_half) * (1.0f / 16384.0f));
  sum_r += y * (float(v.vol_r_half) * (1.0f / 16384.0f));
}

// Feeds one frame (full scale 1.0); 0, or after an evaluation 1 good / 2 bad.
int spu_shadow_monitor_frame(SpuShadowMonitor* m, float canon_l, float canon_r, float shadow_l, float shadow_r);
void psx_spu_shadow_status(SpuShadowStatus* out);
SpuShadowCapture* spu_shadow_capture();
uint32_t spu_shadow_capture_count();
