// The SPU's float shadow mix and its monitor (see spu_shadow.h).  The
// catch-up fills the capture for each chunk; audio_shadow_check mixes it,
// feeds the monitor and, while the monitor is active, replaces the chunk.
// An evaluation covers 65,536 frames (1024 history entries, one per 64).
#include "audio/spu_shadow.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/host_env.h"

SpuShadowMonitor g_spu_shadow_monitor;

namespace {

int g_configured;           // start-up's high-quality SPU switch
int g_decision = -1;        // cached decision; -1 not yet decided
SpuShadowStatus g_status;
SpuShadowCapture g_capture;
float g_shadow[kSpuChunkFrames][2];  // the shadow mix of the current chunk

constexpr uint32_t kDecimation = 64;
constexpr uint32_t kSearchLags = 28;   // lags 0, 2, ..., 54 entries
constexpr uint32_t kLagSkip = 56;      // canonical entries 56..1023 are compared

// Pearson coefficient of two series of n points; false when either variance
// is at most 1e-12.
bool pearson(const float (*x)[2], const float (*y)[2], uint32_t n, int ch, double* out) {
  double mx = 0, my = 0;
  for (uint32_t i = 0; i < n; i++) mx += x[i][ch], my += y[i][ch];
  mx /= n;
  my /= n;
  double sxy = 0, sxx = 0, syy = 0;
  for (uint32_t i = 0; i < n; i++) {
    double dx = x[i][ch] - mx, dy = y[i][ch] - my;
    sxy += dx * dy;
    sxx += dx * dx;
    syy += dy * dy;
  }
  if (sxx / n <= 1e-12 || syy / n <= 1e-12) return false;
  *out = sxy / std::sqrt(sxx * syy);
  return true;
}

int evaluate(SpuShadowMonitor* m) {
  double cl = 0, cr = 0, sl = 0, sr = 0;
  for (uint32_t i = 0; i < kShadowHistory; i++) {
    cl += m->canon_hist[i][0], cr += m->canon_hist[i][1];
    sl += m->shadow_hist[i][0], sr += m->shadow_hist[i][1];
  }
  cl /= kShadowHistory, cr /= kShadowHistory, sl /= kShadowHistory, sr /= kShadowHistory;
  double mc = (cl + cr) / 2;
  if (float(mc) < 0.002f) {  // too quiet to judge
    m->hist_count = 0;
    return 0;
  }
  float level_ratio = float(((sl + sr) / 2) / mc);
  double var = 0;
  for (uint32_t i = 0; i < kShadowHistory; i++) {
    double dl = m->canon_hist[i][0] - cl, dr = m->canon_hist[i][1] - cr;
    var += dl * dl + dr * dr;
  }
  var /= kShadowHistory;
  float correlation;
  if (var <= 1e-10) {
    correlation = 1.0f;
  } else {
    double best = 0;
    bool any = false;
    for (uint32_t lag = 0; lag < 2 * kSearchLags; lag += 2) {
      const uint32_t n = kShadowHistory - kLagSkip;
      double sum = 0;
      int counted = 0;
      for (int ch = 0; ch < 2; ch++) {
        double r;
        if (pearson(m->canon_hist + kLagSkip, m->shadow_hist + kLagSkip - lag, n, ch, &r)) sum += r, counted++;
      }
      if (counted == 0) continue;
      double value = sum / counted;
      if (!any || value > best) best = value;
      any = true;
    }
    correlation = any ? float(best) : 0.0f;
  }
  m->hist_count = 0;
  m->correlation = correlation;
  m->level_ratio = level_ratio;
  // Calibration: a shadow steadily louder or quieter than the canonical mix
  // is corrected once, from three agreeing level ratios.
  if (m->calibrated == 0 && correlation >= 0.7f && level_ratio >= 0.2f && level_ratio <= 5.0f &&
      (level_ratio < 0.85f || level_ratio > 1.15f) && m->calib_count <= 5) {
    m->calib[m->calib_count < 3 ? m->calib_count : m->calib_count - 3] = level_ratio;
    m->calib_count++;
    if (m->calib_count >= 3) {
      float q = (m->calib[0] + m->calib[1] + m->calib[2]) / 3;
      bool agree = true;
      for (float c : m->calib) agree = agree && std::fabs(c / q - 1) < 0.1f;
      if (agree) {
        float g = m->gain / q;
        m->gain = g < 0.25f ? 0.25f : (g > 4.0f ? 4.0f : g);
        m->calibrated = 1;
        m->bad = 0;
      }
    }
    return 0;
  }
  bool in_range = level_ratio >= 0.55f && level_ratio <= 1.6f;
  bool good = correlation >= 0.5f && in_range;
  if (m->active != 0) {
    if (!good) {
      if (++m->bad > 2) {
        std::snprintf(m->reason, sizeof m->reason,
                      "shadow/canon correlation %.2f, level ratio %.2f (driver variant or unsupported feature)",
                      double(correlation), double(level_ratio));
        m->active = 0;
        m->good_streak = 0;
        m->bad = 0;
        m->required = m->required * 2 < 16 ? m->required * 2 : 16;
        m->degrades++;
      }
    } else if (m->bad > 0) {
      m->bad--;
    }
  } else if (!good) {
    m->good_streak = 0;
  } else if (++m->good_streak >= m->required) {
    m->active = 1;
    m->bad = 0;
  }
  m->suspicious = correlation < 0.5f && in_range;
  return good ? 1 : 2;
}

}  // namespace

int spu_shadow_monitor_frame(SpuShadowMonitor* m, float canon_l, float canon_r, float shadow_l, float shadow_r) {
  m->canon_env[0] += (std::fabs(canon_l) - m->canon_env[0]) * 0.0075f;
  m->canon_env[1] += (std::fabs(canon_r) - m->canon_env[1]) * 0.0075f;
  m->shadow_env[0] += (std::fabs(shadow_l) - m->shadow_env[0]) * 0.0075f;
  m->shadow_env[1] += (std::fabs(shadow_r) - m->shadow_env[1]) * 0.0075f;
  if (++m->decim < kDecimation) return 0;
  m->decim = 0;
  m->canon_hist[m->hist_count][0] = m->canon_env[0];
  m->canon_hist[m->hist_count][1] = m->canon_env[1];
  m->shadow_hist[m->hist_count][0] = m->shadow_env[0];
  m->shadow_hist[m->hist_count][1] = m->shadow_env[1];
  if (++m->hist_count < kShadowHistory) return 0;
  return evaluate(m);
}

void psx_spu_shadow_configure(int flag) {
  g_configured = flag != 0;
  g_decision = -1;
}

int psx_spu_shadow_enabled() {
  if (g_decision >= 0) return g_decision;
  const char* v = host_env_get("PSX_AUDIO_SHADOW");
  if (v != nullptr) g_decision = v[0] != '\0' && std::strchr("OTYoty1", v[0]) != nullptr ? 1 : 0;
  else g_decision = g_configured;
  return g_decision;
}

void spu_shadow_reset() {
  std::memset(&g_spu_shadow_monitor, 0, sizeof g_spu_shadow_monitor);
  g_spu_shadow_monitor.gain = 1.0f;
  g_spu_shadow_monitor.required = 1;
  g_status = SpuShadowStatus{};
  g_status.enabled = uint32_t(psx_spu_shadow_enabled());
  g_status.gain = 1.0f;
  g_capture.count = 0;
}

SpuShadowCapture* spu_shadow_capture() { return &g_capture; }
uint32_t spu_shadow_capture_count() { return g_capture.count; }

void psx_spu_shadow_status(SpuShadowStatus* out) {
  if (out != nullptr) *out = g_status;
}

void audio_shadow_check(int16_t* frames, uint32_t count) {
  if (psx_spu_shadow_enabled() == 0 || count == 0 || g_capture.count == 0) return;
  SpuShadowMonitor* m = &g_spu_shadow_monitor;
  const uint32_t n = g_capture.count < count ? g_capture.count : count;
  const float gain = m->gain;  // a calibration in this chunk applies from the next
  for (uint32_t i = 0; i < n; i++) {
    const SpuShadowFrame& fr = g_capture.frames[i];
    float acc_l = 0, acc_r = 0;
    if (fr.spu_on != 0) {  // the valid entries were mixed as they were captured
      acc_l = fr.voice_l * (fr.main_l_half * (1.0f / 16384.0f));
      acc_r = fr.voice_r * (fr.main_r_half * (1.0f / 16384.0f));
    }
    g_shadow[i][0] = gain * acc_l;
    g_shadow[i][1] = gain * acc_r;
  }
  const bool was_active = m->active != 0;
  for (uint32_t i = 0; i < n; i++)
    spu_shadow_monitor_frame(m, frames[2 * i] * (1.0f / 32768.0f), frames[2 * i + 1] * (1.0f / 32768.0f),
                             g_shadow[i][0], g_shadow[i][1]);
  g_status.enabled = 1;
  g_status.active = m->active;
  g_status.degrades = m->degrades;
  g_status.correlation = m->correlation;
  g_status.level_ratio = m->level_ratio;
  g_status.gain = m->gain;
  if (was_active && m->active == 0 && m->reason[0] != '\0') {
    std::memcpy(g_status.reason, m->reason, sizeof g_status.reason);
    std::fprintf(stderr, "[spu_shadow] DEGRADED: reverting to canon SPU mix — %s\n", m->reason);
    m->reason[0] = '\0';
  }
  if (m->active == 0) return;
  for (uint32_t i = 0; i < n; i++) {
    for (int c = 0; c < 2; c++) {
      float v = g_shadow[i][c] * 32768.0f;
      v = v < -32768.0f ? -32768.0f : (v > 32767.0f ? 32767.0f : v);
      frames[2 * i + c] = int16_t(v);  // truncated toward zero
    }
  }
}
