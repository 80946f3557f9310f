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
  uint8_t valid;  // the voice was active and rendered this frame
};
struct SpuShadowFrame {
  SpuShadowVoice voices[kSpuAllVoices];
  int16_t main_l_half, main_r_half;
  uint32_t spu_on;  // ctrl bit 15
};
struct SpuShadowCapture {
  uint32_t count;  // frames captured in the current chunk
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

// Feeds one frame (full scale 1.0); 0, or after an evaluation 1 good / 2 bad.
int spu_shadow_monitor_frame(SpuShadowMonitor* m, float canon_l, float canon_r, float shadow_l, float shadow_r);
void psx_spu_shadow_status(SpuShadowStatus* out);
SpuShadowCapture* spu_shadow_capture();
uint32_t spu_shadow_capture_count();
