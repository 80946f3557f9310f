// SHA-256 (FIPS 180-4) and CRC-32 (reflected polynomial 0xEDB88320, the CRC of
// zlib and PNG), shared by disc fingerprints, mod packages, netplay
// agreements, save-state chunks and image files.  Whole files are hashed by
// the platform's crypto library with the runtime's own SHA-256 as fallback.
#pragma once
#include <cstddef>
#include <cstdint>

struct Sha256Context {
  uint32_t state[8];     // chaining values H0..H7
  uint64_t total_bytes;  // bytes fed so far
  uint8_t block[64];     // partial block not yet compressed
  uint64_t block_fill;   // bytes held in block (0..63 between calls)
};

void psx_sha256_init(Sha256Context* ctx);
void psx_sha256_update(Sha256Context* ctx, const void* data, uint64_t length);
// The compression function on one 64-byte block (message words big-endian).
void sha256_transform(Sha256Context* ctx, const uint8_t* block);
// Pads and writes the digest.  The context must be initialised again before reuse.
void psx_sha256_final(Sha256Context* ctx, uint8_t out[32]);
void sha256_digest(const void* data, uint64_t length, uint8_t out[32]);

// Result of psx_sha256_file.
enum : int {
  kSha256FileOk = 0,          // digest written
  kSha256FileCannotOpen = 1,  // the file cannot be opened
  kSha256FileFailed = 2,      // any other failure (read error, hashing failure)
};
// SHA-256 of a whole file in 1 MiB reads through the platform crypto, falling
// back to the own implementation when the platform path fails.
[[nodiscard]] int psx_sha256_file(const char* path, uint8_t out[32]);

// Test switch for the platform path of psx_sha256_file, so the fallback can be
// exercised.  Process-wide; tests set it back to kNone.
enum class Sha256PlatformFault : uint8_t {
  kNone,
  kProviderFails,  // the platform hash cannot be created
  kHashFails,      // the platform hash rejects data after the first piece
};
void psx_sha256_set_platform_fault(Sha256PlatformFault fault);

// The raw CRC register advanced over the bytes, not inverted on entry or
// exit, so calls chain: psx_crc32(d, n) == ~psx_crc32_update(0xFFFFFFFF, d, n).
[[nodiscard]] uint32_t psx_crc32_update(uint32_t crc, const void* data, uint64_t length);
[[nodiscard]] uint32_t psx_crc32(const void* data, uint64_t length);
