// CHD hunk codecs over zlib, liblzma, libzstd and libFLAC, plus the Huffman
// decoder shared with the hunk map.  Each decoder context lives as long as
// its ChdFile, so sequential hunk reads reuse their allocations.
//
// Sections: CRC-16, bit reader, Huffman, generic codecs (zlib, LZMA, zstd,
// FLAC, Huffman), CD codecs, dispatch.
#include "cdrom/chd_codecs.h"

#include <FLAC/stream_decoder.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "cdrom/cd_ecc.h"

// ---------------------------------------------------------------- CRC-16

namespace {

constexpr std::array<uint16_t, 256> make_crc16_table() {
  std::array<uint16_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i << 8;
    for (int k = 0; k < 8; ++k) c = (c & 0x8000u) != 0 ? (c << 1) ^ 0x1021u : c << 1;
    t[i] = uint16_t(c);
  }
  return t;
}
constexpr std::array<uint16_t, 256> kCrc16Table = make_crc16_table();

}  // namespace

uint16_t chd_crc16(const uint8_t* data, uint64_t length) {
  uint32_t crc = 0xFFFF;
  for (uint64_t i = 0; i < length; ++i) {
    crc = ((crc << 8) ^ kCrc16Table[((crc >> 8) ^ data[i]) & 0xFFu]) & 0xFFFFu;
  }
  return uint16_t(crc);
}

// ---------------------------------------------------------------- bit reader

uint32_t ChdBitReader::peek(uint32_t count) const {
  if (count == 0) return 0;
  const uint64_t first = bit_pos >> 3;
  const uint32_t shift = uint32_t(bit_pos & 7);
  uint64_t window = 0;  // 40 bits starting at byte `first`
  for (uint64_t i = 0; i < 5; ++i) {
    window <<= 8;
    if (first < bytes && i < bytes - first) window |= data[first + i];
  }
  return uint32_t((window >> (40 - shift - count)) & ((uint64_t(1) << count) - 1));
}

uint32_t ChdBitReader::read(uint32_t count) {
  uint32_t v = peek(count);
  bit_pos += count;
  return v;
}

// ---------------------------------------------------------------- Huffman

void ChdHuffman::configure(uint32_t codes_, uint32_t max_bits_) {
  code_count = codes_;
  max_bits = max_bits_;
  std::memset(lengths, 0, sizeof lengths);
  std::memset(codes, 0, sizeof codes);
  lookup.assign(size_t(1) << max_bits, 0);
}

bool ChdHuffman::import_rle(ChdBitReader* bits) {
  const uint32_t field = max_bits >= 16 ? 5 : max_bits >= 8 ? 4 : 3;
  uint32_t cur = 0;
  while (cur < code_count) {
    uint32_t len = bits->read(field);
    if (len != 1) {
      lengths[cur++] = uint8_t(len);
    } else {
      // 1 escapes: "1 1" is a literal 1, "1 L n" is n + 3 codes of length L.
      len = bits->read(field);
      if (len == 1) {
        lengths[cur++] = 1;
      } else {
        uint32_t repeat = bits->read(field) + 3;
        if (repeat > code_count - cur) return false;
        while (repeat-- != 0) lengths[cur++] = uint8_t(len);
      }
    }
    if (bits->overflowed()) return false;
  }
  return build() && !bits->overflowed();
}

bool ChdHuffman::import_huffman(ChdBitReader* bits) {
  // The lengths are coded with a small tree of 24 codes: symbol 0 repeats the
  // previous length, symbol v > 0 is length v - 1.  The small tree's own
  // lengths are 3-bit fields: entry 0, then the first further entry present,
  // then one per entry until a 7 ends the list.
  ChdHuffman small;
  small.configure(24, 6);
  small.lengths[0] = uint8_t(bits->read(3));
  const uint32_t start = bits->read(3) + 1;
  uint32_t field = 0;
  for (uint32_t i = 1; i < 24; ++i) {
    if (i < start || field == 7) {
      small.lengths[i] = 0;
    } else {
      field = bits->read(3);
      small.lengths[i] = field == 7 ? 0 : uint8_t(field);
    }
  }
  if (bits->overflowed() || !small.build()) return false;

  uint32_t run_bits = 0;  // bits of a long run: enough for code_count - 1
  for (uint32_t t = code_count - 1; t != 0; t >>= 1) ++run_bits;

  uint32_t last = 0;
  uint32_t cur = 0;
  while (cur < code_count) {
    uint32_t v = small.decode(bits);
    if (v != 0) {
      last = v - 1;
      lengths[cur++] = uint8_t(last);
    } else {
      uint32_t repeat = bits->read(3) + 2;
      if (repeat == 9) repeat += bits->read(run_bits);
      for (; repeat != 0 && cur < code_count; --repeat) lengths[cur++] = uint8_t(last);
    }
    if (bits->overflowed()) return false;
  }
  return build() && !bits->overflowed();
}

bool ChdHuffman::build() {
  uint32_t histogram[33] = {};
  for (uint32_t c = 0; c < code_count; ++c) {
    if (lengths[c] > max_bits) return false;
    histogram[lengths[c]]++;
  }
  // First code of each length, longest lengths first.
  uint32_t start = 0;
  for (uint32_t len = 32; len > 0; --len) {
    uint32_t next = (start + histogram[len]) >> 1;
    if (len != 1 && next * 2 != start + histogram[len]) return false;
    histogram[len] = start;
    start = next;
  }
  std::fill(lookup.begin(), lookup.end(), uint16_t(0));
  for (uint32_t c = 0; c < code_count; ++c) {
    const uint32_t len = lengths[c];
    if (len == 0) continue;
    codes[c] = histogram[len]++;
    const uint32_t shift = max_bits - len;
    const uint64_t first = uint64_t(codes[c]) << shift;
    const uint64_t end = uint64_t(codes[c] + 1) << shift;
    if (end > lookup.size()) return false;  // more length-1 codes than fit
    std::fill(lookup.begin() + ptrdiff_t(first), lookup.begin() + ptrdiff_t(end),
              uint16_t((c << 5) | len));
  }
  return true;
}

uint32_t ChdHuffman::decode(ChdBitReader* bits) const {
  uint16_t entry = lookup[bits->peek(max_bits)];
  bits->bit_pos += entry & 31u;
  return entry >> 5;
}

// ---------------------------------------------------------------- contexts

struct ChdCodecs {
  z_stream zlib{};
  bool zlib_ready = false;
  lzma_stream lzma = LZMA_STREAM_INIT;
  ZSTD_DCtx* zstd = nullptr;
  FLAC__StreamDecoder* flac = nullptr;
  std::unique_ptr<ChdHuffman> huffman;
  std::vector<uint8_t> cd_planes;  // F sectors then F subcodes of a CD hunk
};

ChdCodecs* chd_codecs_create() { return new ChdCodecs(); }

void chd_codecs_destroy(ChdCodecs* c) {
  if (c == nullptr) return;
  if (c->zlib_ready) inflateEnd(&c->zlib);
  lzma_end(&c->lzma);
  ZSTD_freeDCtx(c->zstd);
  if (c->flac != nullptr) FLAC__stream_decoder_delete(c->flac);
  delete c;
}

// ---------------------------------------------------------------- generic codecs

namespace {

bool zlib_decode(ChdCodecs* c, const uint8_t* src, uint32_t n, uint8_t* dst, uint32_t m) {
  if (!c->zlib_ready) {
    if (inflateInit2(&c->zlib, -MAX_WBITS) != Z_OK) return false;
    c->zlib_ready = true;
  } else if (inflateReset(&c->zlib) != Z_OK) {
    return false;
  }
  c->zlib.next_in = const_cast<Bytef*>(src);
  c->zlib.avail_in = n;
  c->zlib.next_out = dst;
  c->zlib.avail_out = m;
  int r = inflate(&c->zlib, Z_FINISH);
  if (r != Z_STREAM_END && r != Z_OK && r != Z_BUF_ERROR) return false;
  return c->zlib.total_out == m;
}

bool lzma_decode(ChdCodecs* c, const uint8_t* src, uint32_t n, uint8_t* dst, uint32_t m) {
  // The stream has no header: the properties are the fixed lc/lp/pb of CHD
  // and a dictionary covering the whole hunk.  The end marker is optional.
  lzma_options_lzma opt{};
  opt.dict_size = std::max<uint32_t>(m, LZMA_DICT_SIZE_MIN);
  opt.lc = 3;
  opt.lp = 0;
  opt.pb = 2;
  opt.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
  lzma_set_ext_size(opt, m);
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (lzma_raw_decoder(&c->lzma, filters) != LZMA_OK) return false;
  c->lzma.next_in = src;
  c->lzma.avail_in = n;
  c->lzma.next_out = dst;
  c->lzma.avail_out = m;
  lzma_ret r = lzma_code(&c->lzma, LZMA_FINISH);
  return r == LZMA_STREAM_END && c->lzma.total_out == m;
}

bool zstd_decode(ChdCodecs* c, const uint8_t* src, uint32_t n, uint8_t* dst, uint32_t m) {
  if (c->zstd == nullptr) {
    c->zstd = ZSTD_createDCtx();
    if (c->zstd == nullptr) return false;
  }
  size_t r = ZSTD_decompressDCtx(c->zstd, dst, m, src, n);
  return !ZSTD_isError(r) && r == m;
}

// FLAC: libFLAC reads a synthesized stream header, then the hunk's frames.
struct FlacRun {
  uint8_t header[42];
  const uint8_t* data;
  uint64_t data_bytes;
  uint64_t pos;          // bytes handed to libFLAC, header included
  uint8_t* out;          // interleaved 16-bit stereo
  uint64_t out_samples;  // sample pairs wanted
  uint64_t out_done;     // sample pairs written
  bool big_endian;
  bool failed;
};

FLAC__StreamDecoderReadStatus flac_read(const FLAC__StreamDecoder*, FLAC__byte buffer[],
                                        size_t* bytes, void* client) {
  auto* run = static_cast<FlacRun*>(client);
  const uint64_t total = sizeof run->header + run->data_bytes;
  size_t given = 0;
  while (given < *bytes && run->pos < total) {
    size_t take;
    if (run->pos < sizeof run->header) {
      take = std::min<size_t>(*bytes - given, size_t(sizeof run->header - run->pos));
      std::memcpy(buffer + given, run->header + run->pos, take);
    } else {
      uint64_t at = run->pos - sizeof run->header;
      take = size_t(std::min<uint64_t>(*bytes - given, run->data_bytes - at));
      std::memcpy(buffer + given, run->data + at, take);
    }
    given += take;
    run->pos += take;
  }
  *bytes = given;
  return given == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                    : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderTellStatus flac_tell(const FLAC__StreamDecoder*, FLAC__uint64* offset,
                                        void* client) {
  *offset = static_cast<FlacRun*>(client)->pos;
  return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderWriteStatus flac_write(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                          const FLAC__int32* const buffer[], void* client) {
  auto* run = static_cast<FlacRun*>(client);
  if (frame->header.channels != 2 || frame->header.bits_per_sample != 16) {
    run->failed = true;
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  for (uint32_t i = 0; i < frame->header.blocksize && run->out_done < run->out_samples; ++i) {
    uint8_t* at = run->out + run->out_done * 4;
    for (int ch = 0; ch < 2; ++ch) {
      uint16_t s = uint16_t(buffer[ch][i]);
      at[ch * 2 + 0] = uint8_t(run->big_endian ? s >> 8 : s);
      at[ch * 2 + 1] = uint8_t(run->big_endian ? s : s >> 8);
    }
    run->out_done++;
  }
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void flac_metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata*, void*) {}

void flac_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client) {
  static_cast<FlacRun*>(client)->failed = true;
}

// Decodes `samples` stereo pairs into dst; *consumed = bytes of src used by
// the FLAC frames (where a following payload starts).
bool flac_decode(ChdCodecs* c, const uint8_t* src, uint32_t n, uint32_t block_size, uint8_t* dst,
                 uint32_t samples, bool big_endian, uint64_t* consumed) {
  if (c->flac == nullptr) {
    c->flac = FLAC__stream_decoder_new();
    if (c->flac == nullptr) return false;
  }
  // "fLaC", a last-block STREAMINFO of 34 bytes: block sizes, unknown frame
  // sizes, 44100 Hz, 2 channels, 16 bits, unknown length, no MD5.
  static constexpr uint8_t kHeader[42] = {
      'f',  'L',  'a',  'C',  0x80, 0x00, 0x00, 0x22, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x0A, 0xC4, 0x42, 0xF0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  FlacRun run{};
  std::memcpy(run.header, kHeader, sizeof kHeader);
  run.header[8] = run.header[10] = uint8_t(block_size >> 8);
  run.header[9] = run.header[11] = uint8_t(block_size);
  run.data = src;
  run.data_bytes = n;
  run.out = dst;
  run.out_samples = samples;
  run.big_endian = big_endian;

  if (FLAC__stream_decoder_init_stream(c->flac, flac_read, nullptr, flac_tell, nullptr, nullptr,
                                       flac_write, flac_metadata, flac_error,
                                       &run) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
    return false;
  }
  bool ok = FLAC__stream_decoder_process_until_end_of_metadata(c->flac) && !run.failed;
  while (ok && run.out_done < run.out_samples) {
    uint64_t before = run.out_done;
    if (!FLAC__stream_decoder_process_single(c->flac) || run.failed) ok = false;
    // A pass without a frame means the stream ran out.
    else if (run.out_done == before &&
             FLAC__stream_decoder_get_state(c->flac) == FLAC__STREAM_DECODER_END_OF_STREAM)
      ok = false;
  }
  FLAC__uint64 position = 0;
  if (ok && consumed != nullptr) {
    ok = FLAC__stream_decoder_get_decode_position(c->flac, &position) &&
         position >= sizeof run.header && position - sizeof run.header <= n;
    *consumed = position - sizeof run.header;
  }
  FLAC__stream_decoder_finish(c->flac);
  return ok;
}

// Block size of the generic codec: a quarter of the hunk, halved down to 2048.
uint32_t flac_block_size(uint32_t bytes) {
  uint32_t b = bytes / 4;
  while (b > 2048) b /= 2;
  return b;
}

bool flac_codec_decode(ChdCodecs* c, const uint8_t* src, uint32_t n, uint8_t* dst, uint32_t m) {
  if (n < 1 || m % 4 != 0 || (src[0] != 'L' && src[0] != 'B')) return false;
  return flac_decode(c, src + 1, n - 1, flac_block_size(m), dst, m / 4, src[0] == 'B', nullptr);
}

bool huffman_decode(ChdCodecs* c, const uint8_t* src, uint32_t n, uint8_t* dst, uint32_t m) {
  if (c->huffman == nullptr) c->huffman = std::make_unique<ChdHuffman>();
  ChdHuffman& h = *c->huffman;
  h.configure(256, 16);
  ChdBitReader bits{src, n, 0};
  if (!h.import_huffman(&bits)) return false;
  for (uint32_t i = 0; i < m; ++i) dst[i] = uint8_t(h.decode(&bits));
  return !bits.overflowed();
}

// ---------------------------------------------------------------- CD codecs

// Puts the sector and subcode planes back into frames and rebuilds the sync
// and ECC of the frames the bitmap names.
void cd_interleave(const uint8_t* planes, const uint8_t* ecc_bitmap, uint32_t frames,
                   uint8_t* dst) {
  for (uint32_t f = 0; f < frames; ++f) {
    uint8_t* frame = dst + size_t(f) * kChdCdFrameBytes;
    std::memcpy(frame, planes + size_t(f) * kChdCdSectorBytes, kChdCdSectorBytes);
    std::memcpy(frame + kChdCdSectorBytes,
                planes + size_t(frames) * kChdCdSectorBytes + size_t(f) * kChdCdSubcodeBytes,
                kChdCdSubcodeBytes);
    if (ecc_bitmap != nullptr && (ecc_bitmap[f / 8] & (1u << (f % 8))) != 0) {
      std::memcpy(frame, kCdSyncPattern, sizeof kCdSyncPattern);
      psx_cd_ecc_generate(frame);
    }
  }
}

bool cd_decode(ChdCodecs* c, uint32_t sector_codec, uint32_t subcode_codec, const uint8_t* src,
               uint32_t n, uint8_t* dst, uint32_t m);

bool generic_decode(ChdCodecs* c, uint32_t tag, const uint8_t* src, uint32_t n, uint8_t* dst,
                    uint32_t m) {
  switch (tag) {
    case kChdCodecZlib: return zlib_decode(c, src, n, dst, m);
    case kChdCodecLzma: return lzma_decode(c, src, n, dst, m);
    case kChdCodecZstd: return zstd_decode(c, src, n, dst, m);
    default: return false;
  }
}

bool cd_decode(ChdCodecs* c, uint32_t sector_codec, uint32_t subcode_codec, const uint8_t* src,
               uint32_t n, uint8_t* dst, uint32_t m) {
  const uint32_t frames = m / kChdCdFrameBytes;
  if (frames == 0 || m % kChdCdFrameBytes != 0) return false;
  const uint32_t length_bytes = m < 65536 ? 2 : 3;
  const uint32_t ecc_bytes = (frames + 7) / 8;
  const uint32_t header_bytes = ecc_bytes + length_bytes;
  if (n < header_bytes) return false;
  uint32_t sector_len = (uint32_t(src[ecc_bytes]) << 8) | src[ecc_bytes + 1];
  if (length_bytes == 3) sector_len = (sector_len << 8) | src[ecc_bytes + 2];
  if (sector_len > n - header_bytes) return false;

  c->cd_planes.resize(size_t(frames) * kChdCdFrameBytes);
  uint8_t* sectors = c->cd_planes.data();
  uint8_t* subcode = sectors + size_t(frames) * kChdCdSectorBytes;
  if (!generic_decode(c, sector_codec, src + header_bytes, sector_len, sectors,
                      frames * kChdCdSectorBytes) ||
      !generic_decode(c, subcode_codec, src + header_bytes + sector_len,
                      n - header_bytes - sector_len, subcode, frames * kChdCdSubcodeBytes)) {
    return false;
  }
  cd_interleave(sectors, src, frames, dst);
  return true;
}

bool cd_flac_decode(ChdCodecs* c, const uint8_t* src, uint32_t n, uint8_t* dst, uint32_t m) {
  const uint32_t frames = m / kChdCdFrameBytes;
  if (frames == 0 || m % kChdCdFrameBytes != 0) return false;
  uint32_t block = frames * kChdCdSectorBytes / 4;
  while (block > kChdCdSectorBytes) block /= 2;
  c->cd_planes.resize(size_t(frames) * kChdCdFrameBytes);
  uint8_t* sectors = c->cd_planes.data();
  uint8_t* subcode = sectors + size_t(frames) * kChdCdSectorBytes;
  // CD audio is kept as big-endian samples inside CHD images.
  uint64_t used = 0;
  if (!flac_decode(c, src, n, block, sectors, frames * kChdCdSectorBytes / 4, true, &used) ||
      !zlib_decode(c, src + used, uint32_t(n - used), subcode, frames * kChdCdSubcodeBytes)) {
    return false;
  }
  cd_interleave(sectors, nullptr, frames, dst);
  return true;
}

}  // namespace

// ---------------------------------------------------------------- dispatch

bool chd_codec_known(uint32_t tag) {
  switch (tag) {
    case kChdCodecZlib:
    case kChdCodecLzma:
    case kChdCodecZstd:
    case kChdCodecFlac:
    case kChdCodecHuffman:
    case kChdCodecCdZlib:
    case kChdCodecCdLzma:
    case kChdCodecCdZstd:
    case kChdCodecCdFlac: return true;
    default: return false;
  }
}

bool chd_codec_decompress(ChdCodecs* c, uint32_t tag, const uint8_t* src, uint32_t src_bytes,
                          uint8_t* dst, uint32_t dst_bytes) {
  switch (tag) {
    case kChdCodecZlib:
    case kChdCodecLzma:
    case kChdCodecZstd: return generic_decode(c, tag, src, src_bytes, dst, dst_bytes);
    case kChdCodecFlac: return flac_codec_decode(c, src, src_bytes, dst, dst_bytes);
    case kChdCodecHuffman: return huffman_decode(c, src, src_bytes, dst, dst_bytes);
    case kChdCodecCdZlib:
      return cd_decode(c, kChdCodecZlib, kChdCodecZlib, src, src_bytes, dst, dst_bytes);
    case kChdCodecCdLzma:
      return cd_decode(c, kChdCodecLzma, kChdCodecZlib, src, src_bytes, dst, dst_bytes);
    case kChdCodecCdZstd:
      return cd_decode(c, kChdCodecZstd, kChdCodecZstd, src, src_bytes, dst, dst_bytes);
    case kChdCodecCdFlac: return cd_flac_decode(c, src, src_bytes, dst, dst_bytes);
    default: return false;
  }
}
