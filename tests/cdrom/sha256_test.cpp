// SHA-256 and CRC-32: standard vectors, piecewise feeding, the own SHA-256
// against libcrypto on random data, whole-file hashing on both paths, the
// platform-failure fallback and read errors, CRC-32 chaining.
#include "cdrom/sha256.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/host_fs.h"
#include "tests/support/machine.h"

namespace {

std::string hex(const uint8_t* d, size_t n = 32) {
  std::string s;
  char b[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", d[i]);
    s += b;
  }
  return s;
}

std::string own_digest(const std::string& text) {
  uint8_t out[32];
  sha256_digest(text.data(), text.size(), out);
  return hex(out);
}

std::vector<uint8_t> random_bytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = uint8_t(rng());
  return v;
}

std::string libcrypto_digest(const std::vector<uint8_t>& data) {
  uint8_t out[32];
  unsigned int len = 0;
  EXPECT_EQ(EVP_Digest(data.data(), data.size(), out, &len, EVP_sha256(), nullptr), 1);
  return hex(out);
}

// Restores the platform path when a test ends.
struct PlatformFaultScope {
  explicit PlatformFaultScope(Sha256PlatformFault f) { psx_sha256_set_platform_fault(f); }
  ~PlatformFaultScope() { psx_sha256_set_platform_fault(Sha256PlatformFault::kNone); }
};

TEST(Sha256, StandardVectors) {
  EXPECT_EQ(own_digest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(own_digest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(own_digest("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(own_digest(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, PiecewiseFeedingMatchesOneShot) {
  std::vector<uint8_t> data = random_bytes(1000, 7);
  uint8_t whole[32];
  sha256_digest(data.data(), data.size(), whole);
  for (size_t piece : {1, 55, 56, 63, 64, 65}) {
    Sha256Context ctx;
    psx_sha256_init(&ctx);
    for (size_t at = 0; at < data.size(); at += piece)
      psx_sha256_update(&ctx, data.data() + at, std::min(piece, data.size() - at));
    uint8_t out[32];
    psx_sha256_final(&ctx, out);
    EXPECT_EQ(hex(out), hex(whole)) << "pieces of " << piece;
  }
}

TEST(Sha256, OwnMatchesLibcryptoOnRandomData) {
  // Every length around the padding boundaries, then some larger ones.
  for (size_t n = 0; n < 300; ++n) {
    std::vector<uint8_t> data = random_bytes(n, uint32_t(n));
    uint8_t out[32];
    sha256_digest(data.data(), n, out);
    ASSERT_EQ(hex(out), libcrypto_digest(data)) << "length " << n;
  }
  for (size_t n : {4095u, 65536u, 1000003u}) {
    std::vector<uint8_t> data = random_bytes(n, uint32_t(n));
    uint8_t out[32];
    sha256_digest(data.data(), n, out);
    EXPECT_EQ(hex(out), libcrypto_digest(data)) << "length " << n;
  }
}

struct FileCase {
  size_t size;
  Sha256PlatformFault fault;
};

TEST(Sha256File, BothPathsGiveTheDigestOfTheContents) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  // Sizes below, at and across the 1 MiB read piece; a failure after the first
  // piece makes the fallback start again from the beginning.
  const FileCase cases[] = {
      {0, Sha256PlatformFault::kNone},
      {0, Sha256PlatformFault::kProviderFails},
      {1 << 20, Sha256PlatformFault::kNone},
      {(1 << 20) + 17, Sha256PlatformFault::kProviderFails},
      {(3 << 20) + 5, Sha256PlatformFault::kNone},
      {(3 << 20) + 5, Sha256PlatformFault::kProviderFails},
      {(3 << 20) + 5, Sha256PlatformFault::kHashFails},
  };
  for (const FileCase& c : cases) {
    std::vector<uint8_t> data = random_bytes(c.size, uint32_t(c.size + 1));
    std::string path = dir + "/f" + std::to_string(c.size);
    test_write_file(path, data.data(), data.size());
    PlatformFaultScope scope(c.fault);
    uint8_t out[32] = {};
    ASSERT_EQ(psx_sha256_file(path.c_str(), out), kSha256FileOk) << c.size << " " << int(c.fault);
    EXPECT_EQ(hex(out), libcrypto_digest(data)) << c.size << " " << int(c.fault);
  }
}

TEST(Sha256File, MissingFileAndReadErrors) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  uint8_t out[32];
  EXPECT_EQ(psx_sha256_file((dir + "/absent").c_str(), out), kSha256FileCannotOpen);

  std::vector<uint8_t> data = random_bytes((2 << 20) + 3, 5);
  std::string path = dir + "/short";
  test_write_file(path, data.data(), data.size());
  // Reads that stop before the end are a hard error on either path, never a
  // digest of a prefix.
  host_fs_inject_fault({HostFsFault::kShortRead, "short", (1 << 20) + 100});
  for (Sha256PlatformFault f : {Sha256PlatformFault::kNone, Sha256PlatformFault::kProviderFails}) {
    PlatformFaultScope scope(f);
    EXPECT_EQ(psx_sha256_file(path.c_str(), out), kSha256FileFailed) << int(f);
  }
  host_fs_clear_faults();
  host_fs_inject_fault({HostFsFault::kOpenFails, "short", 0});
  EXPECT_EQ(psx_sha256_file(path.c_str(), out), kSha256FileCannotOpen);
}

TEST(Crc32, VectorsAndChaining) {
  EXPECT_EQ(psx_crc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(psx_crc32(nullptr, 0), 0u);
  EXPECT_EQ(psx_crc32_update(0x12345678u, nullptr, 0), 0x12345678u);
  for (size_t n : {24u, 29u}) {  // a multiple of 8 and not
    std::vector<uint8_t> data = random_bytes(n, uint32_t(n));
    uint32_t whole = psx_crc32(data.data(), n);
    for (size_t split = 0; split <= n; ++split) {
      uint32_t c = psx_crc32_update(0xFFFFFFFFu, data.data(), split);
      c = psx_crc32_update(c, data.data() + split, n - split);
      EXPECT_EQ(~c, whole) << n << " split " << split;
    }
  }
}

}  // namespace
