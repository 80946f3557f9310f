// ECMA-130 EDC and P/Q parity.  The parity words are pairs of bytes, and the
// two byte planes (even and odd offsets) are independent codes; each P or Q
// code word over GF(2^8) (x^8 + x^4 + x^3 + x^2 + 1) satisfies
//   sum c_i = 0   and   sum alpha^(n-1-i) c_i = 0,
// which fixes its two parity symbols once the data symbols are known.
#include "cdrom/cd_ecc.h"

#include <array>

const uint8_t kCdSyncPattern[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

namespace {

constexpr uint32_t kEdcPolyReflected = 0xD8018001u;  // 0x8001801B bit-reversed

constexpr std::array<uint32_t, 256> make_edc_table() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i;
    for (int k = 0; k < 8; ++k) r = (r >> 1) ^ ((r & 1u) != 0 ? kEdcPolyReflected : 0u);
    t[i] = r;
  }
  return t;
}
constexpr std::array<uint32_t, 256> kEdcTable = make_edc_table();

constexpr uint8_t gf_times_alpha(uint8_t v) {
  return uint8_t((v << 1) ^ ((v & 0x80) != 0 ? 0x1D : 0x00));
}

struct GfTables {
  std::array<uint8_t, 256> times_alpha;       // v * alpha
  std::array<uint8_t, 256> div_one_plus_alpha;  // v / (1 + alpha)
};

constexpr GfTables make_gf_tables() {
  GfTables g{};
  for (int v = 0; v < 256; ++v) {
    uint8_t a = gf_times_alpha(uint8_t(v));
    g.times_alpha[size_t(v)] = a;
    // v * (1 + alpha) = v ^ v*alpha; invert that map.
    g.div_one_plus_alpha[size_t(uint8_t(v) ^ a)] = uint8_t(v);
  }
  return g;
}
constexpr GfTables kGf = make_gf_tables();

// One family of code words over the 2340-byte region starting at the
// header: `words` code words of `length` data bytes each; code word w starts
// at byte (w / 2) * start_step + (w & 1) and walks by `step` bytes modulo the
// region it covers (length * words bytes).  Its two parity bytes go to
// parity[w] and parity[words + w].
void compute_parity(const uint8_t* region, size_t words, size_t length, size_t start_step,
                    size_t step, uint8_t* parity) {
  const size_t span = words * length;
  for (size_t w = 0; w < words; ++w) {
    size_t at = (w >> 1) * start_step + (w & 1);
    uint8_t sum = 0;       // sum c_i
    uint8_t weighted = 0;  // sum c_i alpha^(length - i), by Horner
    for (size_t i = 0; i < length; ++i) {
      uint8_t c = region[at];
      sum ^= c;
      weighted = kGf.times_alpha[weighted ^ c];
      at += step;
      if (at >= span) at -= span;
    }
    // With parity p0 (weight alpha) and p1 (weight 1):
    // p0 + p1 = sum and alpha p0 + p1 = alpha * weighted.
    uint8_t p0 = kGf.div_one_plus_alpha[kGf.times_alpha[weighted] ^ sum];
    parity[w] = p0;
    parity[words + w] = uint8_t(p0 ^ sum);
  }
}

}  // namespace

uint32_t psx_cd_edc(const uint8_t* data, size_t length) {
  uint32_t r = 0;
  for (size_t i = 0; i < length; ++i) r = (r >> 8) ^ kEdcTable[(r ^ data[i]) & 0xFFu];
  return r;
}

void psx_cd_ecc_generate(uint8_t sector[kCdSectorBytes]) {
  uint8_t* region = sector + 12;
  // P: 43 columns x 24 rows of words, two planes -> 86 code words; word
  // (row, col) is at byte 2 * (43 row + col).
  compute_parity(region, 86, 24, 2, 86, sector + kCdEccPOffset);
  // Q: 26 diagonals of 43 words over data and P (1118 words); element k of
  // diagonal d is word (44 k + 43 d) mod 1118.
  compute_parity(region, 52, 43, 86, 88, sector + kCdEccQOffset);
}
