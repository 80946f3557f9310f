// CHD (MAME "Compressed Hunks of Data") version 5 container, read-only and
// without parent files: header, hunk map (plain or Huffman-coded), metadata
// chain and hunk reads through the codecs of cdrom/chd_codecs.h.  The shape
// is deliberately small: open, header, metadata by tag and index, read one
// hunk, close.  All integers in the file are big-endian.
//
// Header (124 bytes at offset 0):
//   offset  size  field
//   0       8     tag "MComprHD"
//   8       4     length (124)
//   12      4     version (5)
//   16      16    compressors[4]: codec tags, 0 = slot unused; all 0 = uncompressed file
//   32      8     logical_bytes: bytes of the whole uncompressed image
//   40      8     map_offset
//   48      8     meta_offset: first metadata entry, 0 = none
//   56      4     hunk_bytes
//   60      4     unit_bytes
//   64      20    raw SHA-1 (data only; not checked here)
//   84      20    SHA-1 (data and metadata; not checked here)
//   104     20    parent SHA-1; not all zero = the file needs a parent
//
// Uncompressed map (compressors[0] == 0): one u32 per hunk at map_offset;
// the hunk is at entry x hunk_bytes, an entry of 0 is a hunk of zeros.
//
// Compressed map: a 16-byte header at map_offset, then the coded map:
//   0   4   length of the coded map in bytes
//   4   6   file offset of the first stored hunk
//   10  2   CRC-16 of the decoded map
//   12  1   bits of a compressed length
//   13  1   bits of a self reference (hunk number)
//   14  1   bits of a parent reference (unit number)
//   15  1   reserved
// The coded map is an MSB-first bit stream: a Huffman tree (16 codes, at
// most 8 bits, lengths run-length coded), the compression type of every hunk
// (with run-length symbols), then per hunk its fields.  Decoded, each hunk has
// a 12-byte entry: type (1), compressed length (3), offset (6), CRC-16 of the
// hunk's data (2); the map CRC is over these entries.
//
// Metadata entry (a chain from meta_offset):
//   0   4   tag
//   4   1   flags
//   5   3   data length
//   8   8   offset of the next entry, 0 = last
//   16  ..  data
#pragma once
#include <cstdint>

// Error codes, numbered as in the CHD reference library so that callers can
// test them by number (19 ends a metadata walk).
enum ChdError : int {
  kChdErrNone = 0,
  kChdErrOutOfMemory = 2,
  kChdErrInvalidFile = 3,
  kChdErrInvalidParameter = 4,
  kChdErrInvalidData = 5,
  kChdErrFileNotFound = 6,
  kChdErrRequiresParent = 7,
  kChdErrReadError = 9,
  kChdErrCodecError = 11,
  kChdErrHunkOutOfRange = 13,
  kChdErrDecompressionError = 14,
  kChdErrMetadataNotFound = 19,
  kChdErrUnsupportedVersion = 21,
  kChdErrInvalidMetadata = 23,
  kChdErrUnsupportedFormat = 27,
};

constexpr uint32_t chd_make_tag(char a, char b, char c, char d) {
  return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) |
         (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d));
}

struct ChdHeader {
  uint32_t length;          // header length in bytes (124)
  uint32_t version;         // 5
  uint32_t compressors[4];  // codec tags of the compressed types 0..3
  uint64_t logical_bytes;   // uncompressed size of the image
  uint64_t map_offset;      // file offset of the hunk map
  uint64_t meta_offset;     // file offset of the first metadata entry, 0 = none
  uint32_t hunk_bytes;      // bytes per hunk
  uint32_t unit_bytes;      // bytes per unit (2448 for CD images)
  uint32_t hunk_count;      // ceil(logical_bytes / hunk_bytes)
  uint64_t unit_count;      // ceil(logical_bytes / unit_bytes)
  uint8_t raw_sha1[20];
  uint8_t sha1[20];
  uint8_t parent_sha1[20];
};

struct ChdFile;  // an open CHD; owned by the opener until chd_file_close

// Opens read-only without a parent.  On success *out owns the file.
[[nodiscard]] ChdError chd_file_open(const char* path, ChdFile** out);
void chd_file_close(ChdFile* chd);
const ChdHeader* chd_file_header(const ChdFile* chd);

// Copies at most out_bytes of the data of the index-th entry with the tag
// (counting only entries with that tag) and reports its full length.
[[nodiscard]] ChdError chd_file_metadata(ChdFile* chd, uint32_t tag, uint32_t index, void* out,
                                         uint32_t out_bytes, uint32_t* result_bytes);

// Decompresses one hunk into buffer (hunk_bytes bytes).  The buffer's contents
// are unspecified after a failure.
[[nodiscard]] ChdError chd_file_read_hunk(ChdFile* chd, uint32_t hunk, void* buffer);

// Hunks decoded by chd_file_read_hunk since the open (counts every call that
// reached a codec or the file), so callers can check their caching.
uint64_t chd_file_hunks_read(const ChdFile* chd);
