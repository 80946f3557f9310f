// CD sector EDC and ECC: the table-driven EDC against a bit-by-bit division
// by the ECMA-130 polynomial, and generated P/Q parity checked against the
// code's parity-check equations with an independent GF(2^8) multiply.
#include "cdrom/cd_ecc.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

uint32_t edc_bitwise(const uint8_t* d, size_t n) {
  // x^32 + x^31 + x^16 + x^15 + x^4 + x^3 + x + 1, least significant bit first.
  const uint32_t poly =
      (1u << 31) | (1u << 16) | (1u << 15) | (1u << 4) | (1u << 3) | (1u << 1) | 1u;
  uint32_t reflected = 0;
  for (int i = 0; i < 32; ++i)
    if ((poly >> i) & 1u) reflected |= 1u << (31 - i);
  uint32_t r = 0;
  for (size_t i = 0; i < n; ++i) {
    for (int b = 0; b < 8; ++b) {
      uint32_t bit = (d[i] >> b) & 1u;
      uint32_t top = (r ^ bit) & 1u;
      r >>= 1;
      if (top) r ^= reflected;
    }
  }
  return r;
}

uint8_t gf_mul(uint8_t a, uint8_t b) {
  uint8_t p = 0;
  while (b != 0) {
    if (b & 1) p ^= a;
    a = uint8_t((a << 1) ^ ((a & 0x80) ? 0x1D : 0));
    b >>= 1;
  }
  return p;
}

uint8_t gf_pow_alpha(int e) {
  uint8_t v = 1;
  for (int i = 0; i < e; ++i) v = gf_mul(v, 2);
  return v;
}

// Checks both syndromes of one code word given as word numbers (of the
// 1170 words from byte 12) in code order.
bool codeword_ok(const uint8_t* sector, const std::vector<int>& words, int plane) {
  const int n = int(words.size());
  uint8_t s0 = 0, s1 = 0;
  for (int k = 0; k < n; ++k) {
    uint8_t c = sector[12 + 2 * words[size_t(k)] + plane];
    s0 ^= c;
    s1 ^= gf_mul(c, gf_pow_alpha(n - 1 - k));
  }
  return s0 == 0 && s1 == 0;
}

TEST(CdEcc, EdcMatchesBitwiseDivisionAndLeavesZeroResidue) {
  std::mt19937 rng(7);
  for (size_t n : {size_t(0), size_t(1), size_t(3), size_t(2064), size_t(2056)}) {
    std::vector<uint8_t> d(n + 4);
    for (auto& b : d) b = uint8_t(rng());
    uint32_t edc = psx_cd_edc(d.data(), n);
    EXPECT_EQ(edc, edc_bitwise(d.data(), n)) << n;
    for (int i = 0; i < 4; ++i) d[n + size_t(i)] = uint8_t(edc >> (8 * i));
    EXPECT_EQ(psx_cd_edc(d.data(), n + 4), 0u) << n;
  }
}

TEST(CdEcc, GeneratedParitySatisfiesEveryPAndQCodeWord) {
  std::mt19937 rng(11);
  for (int round = 0; round < 3; ++round) {
    uint8_t s[kCdSectorBytes];
    for (auto& b : s) b = uint8_t(rng());
    psx_cd_ecc_generate(s);
    for (int plane = 0; plane < 2; ++plane) {
      for (int col = 0; col < 43; ++col) {
        std::vector<int> w;
        for (int k = 0; k < 26; ++k) w.push_back(43 * k + col);  // rows 24, 25 are P
        ASSERT_TRUE(codeword_ok(s, w, plane)) << "P " << col;
      }
      for (int d = 0; d < 26; ++d) {
        std::vector<int> w;
        for (int k = 0; k < 43; ++k) w.push_back((44 * k + 43 * d) % 1118);
        w.push_back(1118 + d);
        w.push_back(1144 + d);
        ASSERT_TRUE(codeword_ok(s, w, plane)) << "Q " << d;
      }
    }
    // Only the parity bytes are written.
    uint8_t again[kCdSectorBytes];
    std::copy(s, s + kCdSectorBytes, again);
    for (size_t i = kCdEccPOffset; i < kCdSectorBytes; ++i) again[i] ^= 0x5A;
    psx_cd_ecc_generate(again);
    EXPECT_TRUE(std::equal(s, s + kCdSectorBytes, again));
  }
}

}  // namespace
