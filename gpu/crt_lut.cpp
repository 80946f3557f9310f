// CRT colour lookup table (see crt_lut.h for the layout).  A profile table
// linearises each 5-bit channel with the profile's gamma and scale, maps
// the profile's primaries to the target's through CIE XYZ (both white
// points D65, so white stays white), lifts the black level and encodes with
// the sRGB transfer curve.
#include "gpu/crt_lut.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

struct Primaries {
  double rx, ry, gx, gy, bx, by;
};

using Mat3 = double[3][3];

constexpr double kWhiteX = 0.3127, kWhiteY = 0.329;

void invert(const Mat3 m, Mat3 out) {
  double a = m[0][0], b = m[0][1], c = m[0][2];
  double d = m[1][0], e = m[1][1], f = m[1][2];
  double g = m[2][0], h = m[2][1], i = m[2][2];
  double A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  double det = a * A + b * B + c * C;
  out[0][0] = A / det;
  out[1][0] = B / det;
  out[2][0] = C / det;
  out[0][1] = -(b * i - c * h) / det;
  out[1][1] = (a * i - c * g) / det;
  out[2][1] = -(a * h - b * g) / det;
  out[0][2] = (b * f - c * e) / det;
  out[1][2] = -(a * f - c * d) / det;
  out[2][2] = (a * e - b * d) / det;
}

// Linear RGB -> XYZ: columns are the primaries' XYZ (Y = 1) scaled so that
// RGB (1, 1, 1) gives the white point.
void rgb_to_xyz(const Primaries& p, Mat3 out) {
  const double xs[3] = {p.rx, p.gx, p.bx}, ys[3] = {p.ry, p.gy, p.by};
  Mat3 m;
  for (int k = 0; k < 3; ++k) {
    m[0][k] = xs[k] / ys[k];
    m[1][k] = 1.0;
    m[2][k] = (1.0 - xs[k] - ys[k]) / ys[k];
  }
  const double white[3] = {kWhiteX / kWhiteY, 1.0, (1.0 - kWhiteX - kWhiteY) / kWhiteY};
  Mat3 inv;
  invert(m, inv);
  double scale[3];
  for (int r = 0; r < 3; ++r) scale[r] = inv[r][0] * white[0] + inv[r][1] * white[1] + inv[r][2] * white[2];
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) out[r][k] = m[r][k] * scale[k];
}

uint8_t encode(double v, double lift) {
  v = v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
  v = v * (1.0 - lift) + lift;
  v = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
  if (v < 0.0) return 0;
  return static_cast<uint8_t>(static_cast<int>((v < 1.0 ? v : 1.0) * 255.0 + 0.5));
}

void build_identity(uint8_t* t) {
  for (int i = 0; i < kCrtLutEntries; ++i) {
    int r = i & 31, g = (i >> 5) & 31, b = (i >> 10) & 31;
    t[3 * i] = static_cast<uint8_t>((r << 3) | (r >> 2));
    t[3 * i + 1] = static_cast<uint8_t>((g << 3) | (g >> 2));
    t[3 * i + 2] = static_cast<uint8_t>((b << 3) | (b >> 2));
  }
  t[kCrtLutFlagOffset] = 1;
}

void build_profile(uint8_t* t, const CrtLutConfig& cfg) {
  Primaries src;
  double gamma, a, lift;
  double tweak = cfg.gamma_tweak;
  switch (cfg.profile) {
    case kCrtComposite:
      src = {0.63, 0.34, 0.31, 0.595, 0.155, 0.07};
      if (tweak < 0.0) tweak = 0.25;
      gamma = 2.4 + 0.4 * std::fmin(tweak, 1.0);
      a = 0.90;
      lift = 0.012;
      break;
    case kCrtTrinitron:
      src = {0.625, 0.34, 0.28, 0.595, 0.155, 0.07};
      gamma = 2.35;
      a = 0.95;
      lift = 0.002;
      break;
    default:  // kCrtCrt
      src = {0.63, 0.34, 0.31, 0.595, 0.155, 0.07};
      if (tweak < 0.0) tweak = 0.0;
      gamma = 2.4 + 0.4 * std::fmin(tweak, 1.0);
      a = 0.92;
      lift = 0.004;
      break;
  }
  const Primaries dst = cfg.wide_gamut == 1 ? Primaries{0.68, 0.32, 0.265, 0.69, 0.15, 0.06}
                                            : Primaries{0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
  Mat3 s, tm, tinv, m;
  rgb_to_xyz(src, s);
  rgb_to_xyz(dst, tm);
  invert(tm, tinv);
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) m[r][k] = tinv[r][0] * s[0][k] + tinv[r][1] * s[1][k] + tinv[r][2] * s[2][k];
  double lin[32];
  for (int c = 0; c < 32; ++c) lin[c] = std::fmin(1.0, std::pow(c / 31.0, gamma) * a);
  for (int i = 0; i < kCrtLutEntries; ++i) {
    const double rgb[3] = {lin[i & 31], lin[(i >> 5) & 31], lin[(i >> 10) & 31]};
    for (int ch = 0; ch < 3; ++ch) {
      double v = m[ch][0] * rgb[0] + m[ch][1] * rgb[1] + m[ch][2] * rgb[2];
      t[3 * i + ch] = encode(v, lift);
    }
  }
}

}  // namespace

int psx_crt_profile_parse(const char* name, int32_t* code) {
  if (name == nullptr || code == nullptr) return 0;
  static const char* const kNames[] = {"raw", "crt", "composite", "trinitron"};
  for (int32_t i = 0; i < 4; ++i) {
    if (std::strcmp(name, kNames[i]) == 0) {
      *code = i;
      return 1;
    }
  }
  return 0;
}

uint8_t* psx_crt_lut_build(const CrtLutConfig* config) {
  uint8_t* t = static_cast<uint8_t*>(std::calloc(kCrtLutBytes, 1));
  if (t == nullptr) return nullptr;
  if (config == nullptr || config->profile == kCrtRaw) {
    build_identity(t);
  } else {
    build_profile(t, *config);
  }
  return t;
}

void psx_crt_lut_free(uint8_t* table) { std::free(table); }

int psx_crt_lut_is_identity(const uint8_t* table) { return table != nullptr ? table[kCrtLutFlagOffset] : 0; }

void psx_crt_lut_lookup(const uint8_t* table, uint16_t colour, uint8_t* r, uint8_t* g, uint8_t* b) {
  const uint8_t* e = table + 3 * (colour & 0x7FFF);
  *r = e[0];
  *g = e[1];
  *b = e[2];
}
