// The audio output resampler (see audio_resampler.h): a Blackman-windowed
// sinc table of `phases` fractional positions (nearest lower phase, no
// interpolation between phases), a ring of float input frames, and the fill
// controller that nudges the read step by at most max_adjust.
#include "audio/audio_resampler.h"

#include <cmath>
#include <cstdlib>

AudioResampler g_audio_resampler;

void resampler_default_config(AudioResamplerConfig* cfg) {
  if (cfg != nullptr) *cfg = AudioResamplerConfig{};
}

int resampler_init(AudioResampler* rs, const AudioResamplerConfig* cfg) {
  if (rs == nullptr || cfg == nullptr) return kResamplerNull;
  if (cfg->channels != 1 && cfg->channels != 2) return kResamplerBadChannels;
  if (cfg->taps < 4 || cfg->taps % 2 != 0) return kResamplerBadTaps;
  if (cfg->phases < 16) return kResamplerFewPhases;
  if (!(cfg->in_rate > 0) || !(cfg->out_rate > 0)) return kResamplerBadRate;
  *rs = AudioResampler{};
  rs->cfg = *cfg;
  const int32_t taps = cfg->taps, phases = cfg->phases;
  rs->half = taps / 2;
  rs->table = static_cast<float*>(std::malloc(sizeof(float) * size_t(taps) * size_t(phases)));
  if (rs->table == nullptr) return kResamplerNoTable;
  const double fc = 0.92 * std::fmin(1.0, cfg->out_rate / cfg->in_rate);
  auto coefficient = [&](int32_t i, int32_t j) {
    double x = double(j - rs->half + 1) - double(i) / phases;
    double t = x / rs->half;  // Blackman window over |t| < 1
    double w = std::fabs(t) < 1 ? 0.42 - 0.5 * std::cos(M_PI * (t + 1)) + 0.08 * std::cos(2 * M_PI * (t + 1)) : 0;
    double u = x * fc;
    double sinc = std::fabs(u) < 1e-9 ? 1.0 : std::sin(M_PI * u) / (M_PI * u);
    return w * fc * sinc;
  };
  for (int32_t i = 0; i < phases; i++) {
    double sum = 0;
    for (int32_t j = 0; j < taps; j++) sum += coefficient(i, j);
    // Each phase sums to 1, so a constant input comes out unchanged.
    double scale = sum > 1e-12 ? 1 / sum : 1;
    for (int32_t j = 0; j < taps; j++) rs->table[size_t(i) * taps + j] = float(coefficient(i, j) * scale);
  }
  double ms = std::fmax(cfg->target_ms + 40, cfg->max_ms);
  rs->capacity = uint64_t(std::floor(ms * cfg->in_rate / 1000)) + uint64_t(taps) + 2;
  rs->ring = static_cast<float*>(std::calloc(size_t(rs->capacity) * size_t(cfg->channels), sizeof(float)));
  if (rs->ring == nullptr) {
    std::free(rs->table);
    rs->table = nullptr;
    return kResamplerNoRing;
  }
  rs->read_pos = rs->half - 1;
  rs->step = cfg->in_rate / cfg->out_rate;
  return kResamplerOk;
}

void resampler_free(AudioResampler* rs) {
  if (rs == nullptr) return;
  std::free(rs->table);
  std::free(rs->ring);
  rs->table = nullptr;
  rs->ring = nullptr;
}

int resampler_process(AudioResampler* rs, const int16_t* frames, int count) {
  if (rs == nullptr || rs->ring == nullptr || frames == nullptr || count <= 0) return 0;
  const int32_t ch = rs->cfg.channels;
  for (int i = 0; i < count; i++) {
    if (double(rs->write_pos) - rs->read_pos >= double(rs->capacity - 1)) {
      rs->read_pos += 1;  // overrun: the oldest input goes
      rs->overflow_drops++;
    }
    float* slot = rs->ring + (rs->write_pos % rs->capacity) * ch;
    for (int32_t c = 0; c < ch; c++) slot[c] = float(frames[i * ch + c] * (1.0 / 32768.0));
    rs->write_pos++;
  }
  rs->frames_in += uint64_t(count);
  return count;
}

namespace {

// The controller: steers the read step so that the fill stays near target_ms.
void steer(AudioResampler* rs, int n) {
  const AudioResamplerConfig& c = rs->cfg;
  double fill = double(rs->write_pos) - rs->read_pos;
  rs->fill_ms = (fill > 0 ? fill : 0) * 1000 / c.in_rate;
  if (rs->started == 0 && rs->fill_ms >= c.target_ms) rs->started = 1;
  double dt = n * 1000 / c.out_rate;
  dt = dt < 0.1 ? 0.1 : (dt > 100 ? 100 : dt);
  double e = (rs->fill_ms - c.target_ms) / c.target_ms;
  if (rs->fill_ms > c.target_ms - c.deadband_ms && rs->fill_ms < c.target_ms + c.deadband_ms) e = 0;
  rs->err_filt += (e - rs->err_filt) * dt / (c.smooth_ms + dt);
  double u = c.kp * rs->err_filt + rs->integ;
  // Anti-windup: integrate only while the output is inside the limit or the
  // error pulls it back in.
  if ((u >= -c.max_adjust && u <= c.max_adjust) || (u > c.max_adjust && rs->err_filt < 0) ||
      (u < -c.max_adjust && rs->err_filt > 0)) {
    rs->integ += rs->err_filt * c.ki * dt / 1000;
    rs->integ = rs->integ < -c.max_adjust ? -c.max_adjust : (rs->integ > c.max_adjust ? c.max_adjust : rs->integ);
  }
  double target = u < -c.max_adjust ? -c.max_adjust : (u > c.max_adjust ? c.max_adjust : u);
  double slew = (c.slew_pct_per_s / 100) * dt / 1000;
  double delta = target - rs->adjust;
  rs->adjust += delta < -slew ? -slew : (delta > slew ? slew : delta);
  rs->step = (1 + rs->adjust) * c.in_rate / c.out_rate;
  rs->correction = rs->adjust;
}

int16_t to_s16(double v) {
  v *= 32768.0;
  v = v < -32768.0 ? -32768.0 : (v > 32767.0 ? 32767.0 : v);
  return int16_t(std::lround(v));
}

}  // namespace

void resampler_rate_control(AudioResampler* rs, int16_t* out, int n) {
  if (rs == nullptr || out == nullptr || n <= 0) return;
  const int32_t ch = rs->cfg.channels;
  if (rs->ring == nullptr) {
    for (int i = 0; i < n * ch; i++) out[i] = 0;
    return;
  }
  steer(rs, n);
  const int32_t taps = rs->cfg.taps, phases = rs->cfg.phases, half = rs->half;
  const double ramp = 1.0 / (rs->cfg.out_rate * 0.003);
  for (int i = 0; i < n; i++) {
    int64_t r = int64_t(std::floor(rs->read_pos));
    bool missing = rs->started == 0 || int64_t(rs->write_pos) <= r + half || r - half < -1;
    if (missing) {
      if (rs->started != 0) rs->underruns++;
      rs->gain = rs->gain - ramp < 0 ? 0 : rs->gain - ramp;
    } else {
      int32_t phase = int32_t(std::floor(phases * (rs->read_pos - double(r))));
      if (phase > phases - 1) phase = phases - 1;
      const float* row = rs->table + size_t(phase) * taps;
      uint64_t first = uint64_t(r - half + 1) % rs->capacity;
      for (int32_t c = 0; c < ch; c++) {
        float acc = 0;
        if (first + uint64_t(taps) <= rs->capacity) {  // no wrap inside the window
          const float* in = rs->ring + first * ch + c;
          for (int32_t j = 0; j < taps; j++) acc += row[j] * in[size_t(j) * ch];
        } else {
          for (int32_t j = 0; j < taps; j++) acc += row[j] * rs->ring[((first + j) % rs->capacity) * ch + c];
        }
        rs->last[c] = acc;
      }
      rs->read_pos += rs->step;
      rs->gain = rs->gain + ramp > 1 ? 1 : rs->gain + ramp;
    }
    for (int32_t c = 0; c < ch; c++) out[i * ch + c] = to_s16(double(rs->last[c]) * rs->gain);
  }
  rs->frames_out += uint64_t(n);
}

double resampler_buffered_ms(const AudioResampler* rs) {
  if (rs == nullptr) return 0;
  double fill = double(rs->write_pos) - rs->read_pos;
  return (fill > 0 ? fill : 0) * 1000 / rs->cfg.in_rate;
}

void resampler_stats(const AudioResampler* rs, AudioResamplerStats* out) {
  if (rs == nullptr || out == nullptr) return;
  out->frames_in = rs->frames_in;
  out->frames_out = rs->frames_out;
  out->underruns = rs->underruns;
  out->overflow_drops = rs->overflow_drops;
  out->fill_ms = rs->fill_ms;
  out->correction = rs->correction;
}
