// Test-side helpers for the SPU tests: guest-time advance, register access
// by address, an ADPCM encoder that makes samples from PCM (by trying every
// filter and shift against an exact model of the decoder), and a Goertzel
// power measure.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/spu.h"
#include "core/scheduler.h"

namespace spu_test {

constexpr uint32_t kCtrl = 0x1F801DAA;
constexpr uint32_t kMainL = 0x1F801D80, kMainR = 0x1F801D82;
constexpr uint32_t kKonLo = 0x1F801D88, kKoffLo = 0x1F801D8C;
constexpr uint32_t kIrqAddr = 0x1F801DA4, kTransferAddr = 0x1F801DA6, kFifo = 0x1F801DA8;
constexpr uint32_t kStatus = 0x1F801DAE;

inline uint32_t voice_reg(uint32_t v, uint32_t k) { return 0x1F801C00 + 16 * v + 2 * k; }
inline void wr(uint32_t address, uint32_t value) { psx_spu_write_register(address, value); }
inline uint32_t rd(uint32_t address) { return psx_spu_read_register(address); }

// Moves guest time on by the given cycles and lets the SPU catch up.
inline void advance(uint64_t cycles) {
  g_sched.counter += cycles;
  spu_catch_up();
}

// Renders n samples and drains them from the output ring (emptied first).
inline std::vector<int16_t> render(uint32_t n) {
  psx_spu_output_clear();
  std::vector<int16_t> pcm;
  pcm.reserve(2 * size_t(n));
  int16_t buf[2 * 1024];
  for (uint32_t done = 0; done < n;) {
    uint32_t k = n - done < 1024 ? n - done : 1024;
    advance(uint64_t(k) * 768);
    uint32_t got = psx_spu_output_read(buf, k);
    pcm.insert(pcm.end(), buf, buf + 2 * got);
    done += k;
  }
  return pcm;
}

// One ADPCM block: header (shift | filter << 4), flags, 28 nibbles.
inline std::vector<uint8_t> block(uint8_t header, uint8_t flags, const std::vector<uint8_t>& nibbles) {
  std::vector<uint8_t> b(16, 0);
  b[0] = header;
  b[1] = flags;
  for (size_t k = 0; k < nibbles.size() && k < 28; k++) b[2 + k / 2] |= uint8_t((nibbles[k] & 0xF) << (4 * (k & 1)));
  return b;
}

// Encodes PCM (a multiple of 28 samples) into ADPCM blocks.  The first
// block carries loop start, the last loop end (+ repeat when looping).
inline std::vector<uint8_t> encode_adpcm(const std::vector<int16_t>& pcm, bool loop) {
  static const int pos[5] = {0, 60, 115, 98, 122}, neg[5] = {0, 0, -52, -55, -60};
  std::vector<uint8_t> out;
  int h1 = 0, h2 = 0;
  size_t blocks = pcm.size() / 28;
  for (size_t bi = 0; bi < blocks; bi++) {
    double best_err = 1e300;
    std::vector<uint8_t> best;
    int best_h1 = 0, best_h2 = 0;
    for (int f = 0; f < 5; f++) {
      for (int shift = 0; shift <= 12; shift++) {
        std::vector<uint8_t> nib(28);
        int a = h1, b = h2;
        double err = 0;
        for (int k = 0; k < 28; k++) {
          int predicted = (pos[f] * a + neg[f] * b + 32) >> 6;
          int want = pcm[bi * 28 + k];
          // Choose the nibble whose decoded sample lands nearest.
          int best_n = 0;
          int best_s = 0;
          long best_d = -1;
          for (int n = -8; n < 8; n++) {
            int d = int(int16_t(uint16_t((n & 0xF) << 12))) >> shift;
            int s = predicted + d;
            s = s < -32768 ? -32768 : (s > 32767 ? 32767 : s);
            long dist = std::labs(long(s) - want);
            if (best_d < 0 || dist < best_d) best_d = dist, best_n = n, best_s = s;
          }
          nib[k] = uint8_t(best_n & 0xF);
          err += double(best_d) * double(best_d);
          b = a;
          a = best_s;
        }
        if (err < best_err) {
          best_err = err;
          best = block(uint8_t(shift | f << 4), 0, nib);
          best_h1 = a;
          best_h2 = b;
        }
      }
    }
    h1 = best_h1;
    h2 = best_h2;
    if (bi == 0) best[1] |= 0x04;
    if (bi + 1 == blocks) best[1] |= loop ? 0x03 : 0x01;
    out.insert(out.end(), best.begin(), best.end());
  }
  return out;
}

inline void put_ram(uint32_t address, const std::vector<uint8_t>& bytes) {
  std::memcpy(psx_spu_ram() + address, bytes.data(), bytes.size());
}

// Power of one channel of interleaved stereo PCM at frequency f.
// Voice 0 looping a 441 Hz sine of the given amplitude at full sustain,
// keyed on with the SPU enabled (control holds ctrl, 0x8000 or more).
inline void key_on_sine_voice(int amplitude, uint32_t ctrl) {
  std::vector<int16_t> sine(700);
  for (size_t i = 0; i < sine.size(); i++)
    sine[i] = int16_t(std::lround(amplitude * std::sin(2 * M_PI * double(i) / 100)));
  put_ram(0x1000, encode_adpcm(sine, true));
  wr(kCtrl, ctrl);
  wr(kMainL, 0x3FFF);
  wr(kMainR, 0x3FFF);
  wr(voice_reg(0, 0), 0x3FFF);
  wr(voice_reg(0, 1), 0x3FFF);
  wr(voice_reg(0, 2), 0x1000);
  wr(voice_reg(0, 3), 0x1000 / 8);
  wr(voice_reg(0, 4), 0x00FF);
  wr(voice_reg(0, 5), 0x1FC0);
  wr(kKonLo, 1);
}

inline double goertzel(const std::vector<int16_t>& stereo, int channel, double f, double rate = 44100.0) {
  double w = 2.0 * M_PI * f / rate, c = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (size_t i = channel; i < stereo.size(); i += 2) {
    double s0 = stereo[i] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

}  // namespace spu_test
