// PNG writer with stored deflate blocks: signature, IHDR, one IDAT holding
// the whole zlib stream, IEND.  The CRC comes from the project's CRC-32.
#include "debug/png_writer.h"

#include <cstdlib>
#include <cstring>

#include "cdrom/sha256.h"

namespace {

constexpr uint32_t kStoredBlockMax = 65535;
// PNG chunk lengths are limited to 2^31 - 1.
constexpr uint64_t kChunkMax = 0x7FFFFFFFu;

void put_be32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

uint32_t adler32(const uint8_t* data, size_t n) {
  uint32_t a = 1, b = 0;
  while (n > 0) {
    const size_t k = n < 5552 ? n : 5552;  // the sums cannot overflow within 5552 bytes
    for (size_t i = 0; i < k; i++) {
      a += data[i];
      b += a;
    }
    a %= 65521;
    b %= 65521;
    data += k;
    n -= k;
  }
  return (b << 16) | a;
}

}  // namespace

void screenshot_png_write_chunk(std::FILE* file, const char type[4], const uint8_t* data, uint32_t length) {
  uint8_t head[8];
  put_be32(head, length);
  std::memcpy(head + 4, type, 4);
  std::fwrite(head, 1, 8, file);
  uint32_t crc = psx_crc32_update(0xFFFFFFFFu, type, 4);
  if (length != 0 && data != nullptr) {
    std::fwrite(data, 1, length, file);
    crc = psx_crc32_update(crc, data, length);
  }
  uint8_t tail[4];
  put_be32(tail, ~crc);
  std::fwrite(tail, 1, 4, file);
}

bool screenshot_png_write(std::FILE* file, const uint8_t* rgb, uint32_t width, uint32_t height) {
  if (file == nullptr || (rgb == nullptr && uint64_t(width) * height != 0)) return false;
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::fwrite(kSignature, 1, 8, file);
  uint8_t ihdr[13] = {};
  put_be32(ihdr, width);
  put_be32(ihdr + 4, height);
  ihdr[8] = 8;  // bit depth
  ihdr[9] = 2;  // RGB
  screenshot_png_write_chunk(file, "IHDR", ihdr, 13);

  // Sizes in 64 bits: 3 x width + 1 times height overflows 32 bits long
  // before a picture is absurd.
  const uint64_t row = uint64_t(width) * 3;
  const uint64_t s = uint64_t(height) * (row + 1);
  const uint64_t blocks = s == 0 ? 1 : (s + kStoredBlockMax - 1) / kStoredBlockMax;
  const uint64_t z = 2 + s + 5 * blocks + 4;
  if (z > kChunkMax) return false;

  uint8_t* filtered = static_cast<uint8_t*>(std::malloc(s != 0 ? size_t(s) : 1));
  if (filtered == nullptr) return false;
  for (uint64_t y = 0; y < height; y++) {
    uint8_t* out = filtered + y * (row + 1);
    out[0] = 0;  // filter type None
    std::memcpy(out + 1, rgb + y * row, size_t(row));
  }
  uint8_t* zs = static_cast<uint8_t*>(std::malloc(size_t(z)));
  if (zs == nullptr) {
    std::free(filtered);
    return false;
  }
  size_t pos = 0;
  zs[pos++] = 0x78;
  zs[pos++] = 0x01;
  uint64_t done = 0;
  do {
    const uint32_t len = uint32_t(s - done < kStoredBlockMax ? s - done : kStoredBlockMax);
    const bool last = done + len == s;
    zs[pos++] = last ? 1 : 0;
    zs[pos++] = uint8_t(len);
    zs[pos++] = uint8_t(len >> 8);
    zs[pos++] = uint8_t(~len);
    zs[pos++] = uint8_t(~len >> 8);
    std::memcpy(zs + pos, filtered + done, len);
    pos += len;
    done += len;
  } while (done < s);
  put_be32(zs + pos, adler32(filtered, size_t(s)));
  pos += 4;
  std::free(filtered);
  screenshot_png_write_chunk(file, "IDAT", zs, uint32_t(pos));
  std::free(zs);
  screenshot_png_write_chunk(file, "IEND", nullptr, 0);
  return std::ferror(file) == 0;
}
