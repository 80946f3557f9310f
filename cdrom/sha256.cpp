// SHA-256 and CRC-32.  The own SHA-256 is a plain FIPS 180-4 implementation;
// psx_sha256_file prefers OpenSSL's libcrypto (EVP) and falls back to it.
// CRC-32 is zlib's, which already runs several bytes per step.
#include "cdrom/sha256.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <atomic>
#include <cstring>
#include <memory>

#include "platform/host_fs.h"

namespace {

constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
    0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
    0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
    0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
    0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
    0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
    0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
    0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
    0xc67178f2};

constexpr uint32_t kInitialState[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

constexpr size_t kFilePieceBytes = 1u << 20;

std::atomic<Sha256PlatformFault> g_platform_fault{Sha256PlatformFault::kNone};

inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

inline uint32_t load_be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

inline void store_be32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// How reading a file in pieces ended.  Reads stopping short of the size the
// file reports count as a hard read error (the host layer reports end of file
// and errors alike as a short read).
enum class ReadEnd : uint8_t { kEndOfFile, kReadError, kAborted };

// Reads the rest of an open file into fn in 1 MiB pieces; fn returns false to abort.

template <typename Fn>
ReadEnd read_pieces(HostFile* f, uint8_t* buffer, Fn&& fn) {
  int64_t size = host_file_size(f);
  if (size < 0) return ReadEnd::kReadError;
  uint64_t total = 0;
  for (;;) {
    size_t got = host_file_read(f, buffer, kFilePieceBytes);
    total += got;
    if (got > 0 && !fn(buffer, got)) return ReadEnd::kAborted;
    if (got < kFilePieceBytes) {
      return total >= uint64_t(size) ? ReadEnd::kEndOfFile : ReadEnd::kReadError;
    }
  }
}

struct EvpDeleter {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// The platform path: 0 digest written, 1 the platform hash failed (fallback
// may run), 2 a hard read error.
int platform_sha256_file(HostFile* f, uint8_t* buffer, uint8_t out[32]) {
  Sha256PlatformFault fault = g_platform_fault.load(std::memory_order_relaxed);
  if (fault == Sha256PlatformFault::kProviderFails) return 1;
  std::unique_ptr<EVP_MD_CTX, EvpDeleter> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return 1;
  int pieces = 0;
  ReadEnd end = read_pieces(f, buffer, [&](const uint8_t* data, size_t n) {
    if (fault == Sha256PlatformFault::kHashFails && pieces++ > 0) return false;
    return EVP_DigestUpdate(ctx.get(), data, n) == 1;
  });
  if (end == ReadEnd::kReadError) return 2;
  if (end == ReadEnd::kAborted) return 1;
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), out, &len) != 1 || len != 32) return 1;
  return 0;
}

}  // namespace

void psx_sha256_set_platform_fault(Sha256PlatformFault fault) {
  g_platform_fault.store(fault, std::memory_order_relaxed);
}

void psx_sha256_init(Sha256Context* ctx) {
  std::memcpy(ctx->state, kInitialState, sizeof kInitialState);
  ctx->total_bytes = 0;
  ctx->block_fill = 0;
}

void sha256_transform(Sha256Context* ctx, const uint8_t* block) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) w[i] = load_be32(block + 4 * i);
  for (int i = 16; i < 64; ++i) {
    uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = ctx->state[0], b = ctx->state[1], c = ctx->state[2], d = ctx->state[3];
  uint32_t e = ctx->state[4], f = ctx->state[5], g = ctx->state[6], h = ctx->state[7];
  for (int i = 0; i < 64; ++i) {
    uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) +
                  kRoundConstants[i] + w[i];
    uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  ctx->state[0] += a;
  ctx->state[1] += b;
  ctx->state[2] += c;
  ctx->state[3] += d;
  ctx->state[4] += e;
  ctx->state[5] += f;
  ctx->state[6] += g;
  ctx->state[7] += h;
}

void psx_sha256_update(Sha256Context* ctx, const void* data, uint64_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  ctx->total_bytes += length;
  if (ctx->block_fill > 0) {
    uint64_t take = 64 - ctx->block_fill;
    if (take > length) take = length;
    std::memcpy(ctx->block + ctx->block_fill, p, size_t(take));
    ctx->block_fill += take;
    p += take;
    length -= take;
    if (ctx->block_fill < 64) return;
    sha256_transform(ctx, ctx->block);
    ctx->block_fill = 0;
  }
  // Whole blocks are compressed straight from the caller's buffer.
  for (; length >= 64; p += 64, length -= 64) sha256_transform(ctx, p);
  if (length > 0) std::memcpy(ctx->block, p, size_t(length));
  ctx->block_fill = length;
}

void psx_sha256_final(Sha256Context* ctx, uint8_t out[32]) {
  uint8_t tail[128] = {};
  uint64_t fill = ctx->block_fill;
  std::memcpy(tail, ctx->block, size_t(fill));
  tail[fill] = 0x80;
  size_t tail_len = fill > 55 ? 128 : 64;
  uint64_t bits = ctx->total_bytes * 8;
  for (int i = 0; i < 8; ++i) tail[tail_len - 1 - i] = uint8_t(bits >> (8 * i));
  sha256_transform(ctx, tail);
  if (tail_len == 128) sha256_transform(ctx, tail + 64);
  for (int i = 0; i < 8; ++i) store_be32(out + 4 * i, ctx->state[i]);
}

void sha256_digest(const void* data, uint64_t length, uint8_t out[32]) {
  Sha256Context ctx;
  psx_sha256_init(&ctx);
  psx_sha256_update(&ctx, data, length);
  psx_sha256_final(&ctx, out);
}

int psx_sha256_file(const char* path, uint8_t out[32]) {
  HostFile* f = host_file_open(path, HostOpenMode::kRead);
  if (f == nullptr) return kSha256FileCannotOpen;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kFilePieceBytes]);
  int result = kSha256FileFailed;
  if (buffer) {
    int platform = platform_sha256_file(f, buffer.get(), out);
    if (platform == 0) {
      result = kSha256FileOk;
    } else if (platform == 1 && host_file_seek(f, 0)) {
      // The platform hash failed without a read error: hash again from the start.
      Sha256Context ctx;
      psx_sha256_init(&ctx);
      ReadEnd end = read_pieces(f, buffer.get(), [&](const uint8_t* data, size_t n) {
        psx_sha256_update(&ctx, data, n);
        return true;
      });
      if (end == ReadEnd::kEndOfFile) {
        psx_sha256_final(&ctx, out);
        result = kSha256FileOk;
      }
    }
  }
  host_file_close(f);
  return result;
}

uint32_t psx_crc32_update(uint32_t crc, const void* data, uint64_t length) {
  // zlib inverts the register on entry and exit; undo both so calls chain raw.
  // (zlib answers 0 for a null buffer, so an empty update must not reach it.)
  if (length == 0) return crc;
  return ~uint32_t(crc32_z(~crc & 0xFFFFFFFFu, static_cast<const Bytef*>(data), z_size_t(length)));
}

uint32_t psx_crc32(const void* data, uint64_t length) {
  return ~psx_crc32_update(0xFFFFFFFFu, data, length);
}
