// Hunk codecs of CHD version 5 images and the bit-level tools they share
// with the hunk map: an MSB-first bit reader, the canonical Huffman decoder
// with its two tree forms, and CRC-16.  Generic codecs: zlib (raw deflate),
// LZMA (raw LZMA1, lc 3 lp 0 pb 2), Zstandard, FLAC (16-bit stereo) and
// Huffman (8-bit symbols).  CD codecs split each 2448-byte frame into its
// 2352-byte sector and 96-byte subcode and code both planes apart:
//   cdzl: sectors zlib, subcode zlib     cdlz: sectors LZMA, subcode zlib
//   cdzs: sectors zstd, subcode zstd     cdfl: sectors FLAC, subcode zlib
//
// cdzl/cdlz/cdzs hunk layout (F = frames in the hunk):
//   offset        size            meaning
//   0             ceil(F/8)       ECC bitmap: bit f%8 of byte f/8 set = frame f
//                                 had its sync and ECC P/Q removed; rebuild them
//   E             2 (3 if the     length L of the coded sector plane
//                 hunk >= 64 KiB)
//   E+2|3         L               coded sectors (F x 2352 bytes decoded)
//   ...           rest            coded subcode (F x 96 bytes decoded)
// cdfl: FLAC frames of the sectors read as big-endian 16-bit stereo samples,
// then the zlib-coded subcode right where the FLAC data ends.
// flac: one byte 'L' or 'B' (byte order of the decoded samples), then FLAC
// frames.  FLAC data carries no stream header: the decoder supplies it.
// huff: a Huffman tree in its coded form, then one code per byte.
#pragma once
#include <cstdint>
#include <vector>

#include "cdrom/chd_file.h"

inline constexpr uint32_t kChdCodecZlib = chd_make_tag('z', 'l', 'i', 'b');
inline constexpr uint32_t kChdCodecLzma = chd_make_tag('l', 'z', 'm', 'a');
inline constexpr uint32_t kChdCodecZstd = chd_make_tag('z', 's', 't', 'd');
inline constexpr uint32_t kChdCodecFlac = chd_make_tag('f', 'l', 'a', 'c');
inline constexpr uint32_t kChdCodecHuffman = chd_make_tag('h', 'u', 'f', 'f');
inline constexpr uint32_t kChdCodecCdZlib = chd_make_tag('c', 'd', 'z', 'l');
inline constexpr uint32_t kChdCodecCdLzma = chd_make_tag('c', 'd', 'l', 'z');
inline constexpr uint32_t kChdCodecCdZstd = chd_make_tag('c', 'd', 'z', 's');
inline constexpr uint32_t kChdCodecCdFlac = chd_make_tag('c', 'd', 'f', 'l');

inline constexpr uint32_t kChdCdFrameBytes = 2448;   // sector + subcode
inline constexpr uint32_t kChdCdSectorBytes = 2352;  // raw sector
inline constexpr uint32_t kChdCdSubcodeBytes = 96;   // subcode of one frame

// CRC-16/CCITT (polynomial 0x1021, register starting at 0xFFFF, MSB first),
// the checksum of the hunk map and of every stored hunk.
[[nodiscard]] uint16_t chd_crc16(const uint8_t* data, uint64_t length);

// Bits are taken most significant first; reads past the end yield zeros and
// mark the reader overflowed, which callers test once a unit is decoded.
struct ChdBitReader {
  const uint8_t* data;
  uint64_t bytes;
  uint64_t bit_pos;  // bits consumed

  uint32_t peek(uint32_t count) const;  // count <= 32
  uint32_t read(uint32_t count);        // count <= 32
  bool overflowed() const { return bit_pos > bytes * 8; }
};

// Canonical Huffman decoder of at most 256 codes.  Codes are assigned from the
// longest length down (the longest codes take the smallest values), and the
// table must be complete below length 1.
struct ChdHuffman {
  uint32_t code_count = 0;
  uint32_t max_bits = 0;
  uint8_t lengths[256] = {};
  uint32_t codes[256] = {};
  std::vector<uint16_t> lookup;  // (symbol << 5) | length, indexed by max_bits peeked bits

  void configure(uint32_t codes, uint32_t max_bits_);
  // Tree as code lengths of 3, 4 or 5 bits with the escape 1 for runs (the map's form).
  [[nodiscard]] bool import_rle(ChdBitReader* bits);
  // Tree whose code lengths are themselves Huffman coded (the huff codec's form).
  [[nodiscard]] bool import_huffman(ChdBitReader* bits);
  // Assigns codes from `lengths` and fills the lookup table.
  [[nodiscard]] bool build();
  uint32_t decode(ChdBitReader* bits) const;
};

struct ChdCodecs;  // decoder contexts reused from hunk to hunk
ChdCodecs* chd_codecs_create();
void chd_codecs_destroy(ChdCodecs* codecs);
[[nodiscard]] bool chd_codec_known(uint32_t tag);
// Decodes src into exactly dst_bytes bytes; false on any malformed input.
[[nodiscard]] bool chd_codec_decompress(ChdCodecs* codecs, uint32_t tag, const uint8_t* src,
                                        uint32_t src_bytes, uint8_t* dst, uint32_t dst_bytes);
