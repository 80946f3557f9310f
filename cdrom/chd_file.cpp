// CHD version 5 container: header parsing, hunk map decoding and checking,
// the metadata chain, and hunk reads.  Every offset and length from the file
// is checked against the file's size before use; a damaged file gives an
// error code, never a crash.
//
// Sections: byte helpers, open (header, map, metadata), metadata lookup,
// hunk read, close.
#include "cdrom/chd_file.h"

#include <cstring>
#include <new>
#include <unordered_set>
#include <vector>

#include "cdrom/chd_codecs.h"
#include "platform/host_fs.h"

namespace {

constexpr uint32_t kHeaderBytes = 124;
constexpr uint32_t kMapEntryBytes = 12;   // decoded compressed-map entry
constexpr uint32_t kMaxHunkBytes = 1u << 24;  // compressed lengths are 24-bit
// A CD holds at most 100 minutes: 450,000 frames of 2,448 bytes (sector
// and subchannel).  A hunk holds at least one frame, so no disc needs more
// hunks than frames; a header claiming more is no CD image and would cost
// its reader a map of hundreds of megabytes.
constexpr uint64_t kMaxCdFrames = 450000;
constexpr uint64_t kCdFrameBytes = 2448;
constexpr uint64_t kMaxHunks = kMaxCdFrames;
// One coded-map symbol covers at most 2 + 16 + (15 << 4) + 15 hunks (the
// large run) and takes at least one bit.
constexpr uint64_t kMaxHunksPerCodedBit = 2 + 16 + (15 << 4) + 15;

// Compression types of a decoded map entry and the pseudo types of the coded map.
enum : uint8_t {
  kTypeCodec0 = 0,  // 0..3: compressors[type]
  kTypeCodec3 = 3,
  kTypeNone = 4,        // stored as is
  kTypeSelf = 5,        // same data as another hunk of this file
  kTypeParent = 6,      // unit of the parent
  kTypeRleSmall = 7,    // the previous type for 3..18 hunks (one more symbol)
  kTypeRleLarge = 8,    // the previous type for 19..274 hunks (two more symbols)
  kTypeSelf0 = 9,       // self reference to the last referenced hunk
  kTypeSelf1 = 10,      // ... to the one after it
  kTypeParentSelf = 11, // parent unit at this hunk's own position
  kTypeParent0 = 12,    // the last parent unit
  kTypeParent1 = 13,    // the parent unit one hunk after it
};

uint64_t be(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

void put_be(uint8_t* p, int bytes, uint64_t v) {
  for (int i = bytes - 1; i >= 0; --i) {
    p[i] = uint8_t(v);
    v >>= 8;
  }
}

struct MetaEntry {
  uint32_t tag;
  uint32_t length;       // data bytes
  uint64_t data_offset;  // file offset of the data
};

}  // namespace

struct ChdFile {
  HostFile* file = nullptr;
  uint64_t file_bytes = 0;
  ChdHeader header{};
  bool compressed = false;      // compressors[0] != 0: 12-byte decoded map entries
  std::vector<uint8_t> map;     // 4 bytes (uncompressed) or 12 bytes per hunk
  std::vector<MetaEntry> meta;  // the chain in file order
  ChdCodecs* codecs = nullptr;
  std::vector<uint8_t> packed;  // compressed bytes of the hunk being read
  uint64_t hunks_read = 0;
};

namespace {

bool read_at(ChdFile* chd, uint64_t offset, void* dst, uint64_t n) {
  if (offset > chd->file_bytes || n > chd->file_bytes - offset) return false;
  if (!host_file_seek(chd->file, offset)) return false;
  return host_file_read(chd->file, dst, size_t(n)) == n;
}

ChdError parse_header(ChdFile* chd) {
  uint8_t raw[kHeaderBytes];
  if (!read_at(chd, 0, raw, kHeaderBytes)) return kChdErrInvalidFile;
  if (std::memcmp(raw, "MComprHD", 8) != 0) return kChdErrInvalidFile;
  ChdHeader& h = chd->header;
  h.length = uint32_t(be(raw + 8, 4));
  h.version = uint32_t(be(raw + 12, 4));
  if (h.version != 5) return kChdErrUnsupportedVersion;
  if (h.length != kHeaderBytes) return kChdErrInvalidFile;
  for (int i = 0; i < 4; ++i) h.compressors[i] = uint32_t(be(raw + 16 + 4 * i, 4));
  h.logical_bytes = be(raw + 32, 8);
  h.map_offset = be(raw + 40, 8);
  h.meta_offset = be(raw + 48, 8);
  h.hunk_bytes = uint32_t(be(raw + 56, 4));
  h.unit_bytes = uint32_t(be(raw + 60, 4));
  std::memcpy(h.raw_sha1, raw + 64, 20);
  std::memcpy(h.sha1, raw + 84, 20);
  std::memcpy(h.parent_sha1, raw + 104, 20);

  static const uint8_t kZero[20] = {};
  if (std::memcmp(h.parent_sha1, kZero, 20) != 0) return kChdErrRequiresParent;
  if (h.hunk_bytes == 0 || h.hunk_bytes > kMaxHunkBytes || h.unit_bytes == 0 ||
      h.hunk_bytes % h.unit_bytes != 0) {
    return kChdErrInvalidFile;
  }
  if (h.logical_bytes > kMaxCdFrames * kCdFrameBytes) return kChdErrInvalidFile;
  const uint64_t hunks = h.logical_bytes / h.hunk_bytes + (h.logical_bytes % h.hunk_bytes != 0);
  if (hunks > kMaxHunks) return kChdErrInvalidFile;
  h.hunk_count = uint32_t(hunks);
  h.unit_count = h.logical_bytes / h.unit_bytes + (h.logical_bytes % h.unit_bytes != 0);
  for (uint32_t tag : h.compressors) {
    if (tag != 0 && !chd_codec_known(tag)) return kChdErrUnsupportedFormat;
  }
  chd->compressed = h.compressors[0] != 0;
  return kChdErrNone;
}

ChdError read_plain_map(ChdFile* chd) {
  const uint64_t bytes = uint64_t(chd->header.hunk_count) * 4;
  const uint64_t at = chd->header.map_offset;
  if (at > chd->file_bytes || bytes > chd->file_bytes - at) return kChdErrInvalidFile;
  chd->map.resize(size_t(bytes));
  return read_at(chd, chd->header.map_offset, chd->map.data(), bytes) ? kChdErrNone
                                                                     : kChdErrReadError;
}

// Decodes the Huffman-coded map into 12-byte entries with the pseudo types
// resolved, then checks its CRC.
ChdError read_coded_map(ChdFile* chd) {
  const ChdHeader& h = chd->header;
  uint8_t head[16];
  if (!read_at(chd, h.map_offset, head, sizeof head)) return kChdErrInvalidFile;
  const uint32_t coded_bytes = uint32_t(be(head + 0, 4));
  const uint64_t first_offset = be(head + 4, 6);
  const uint16_t map_crc = uint16_t(be(head + 10, 2));
  const uint32_t length_bits = head[12];
  const uint32_t self_bits = head[13];
  const uint32_t parent_bits = head[14];
  if (length_bits > 32 || self_bits > 32 || parent_bits > 32) return kChdErrInvalidFile;

  // Sizes come from the file: check them against it before allocating.
  if (coded_bytes > chd->file_bytes - (h.map_offset + sizeof head)) return kChdErrInvalidFile;
  if (uint64_t(h.hunk_count) > uint64_t(coded_bytes) * 8 * kMaxHunksPerCodedBit) return kChdErrInvalidData;
  std::vector<uint8_t> coded(coded_bytes);
  if (!read_at(chd, h.map_offset + sizeof head, coded.data(), coded_bytes)) {
    return kChdErrInvalidFile;
  }
  ChdBitReader bits{coded.data(), coded_bytes, 0};
  ChdHuffman types;
  types.configure(16, 8);
  if (!types.import_rle(&bits)) return kChdErrInvalidData;

  // Pass 1: the type of every hunk.  The map grows as it is decoded, so a
  // damaged hunk count stops at the end of the coded bits, not in an allocation.
  std::vector<uint8_t>& map = chd->map;
  map.clear();
  uint8_t last_type = 0;
  uint32_t repeat = 0;
  for (uint32_t hunk = 0; hunk < h.hunk_count; ++hunk) {
    uint8_t type;
    if (repeat > 0) {
      type = last_type;
      --repeat;
    } else {
      uint32_t v = types.decode(&bits);
      if (v == kTypeRleSmall) {
        type = last_type;
        repeat = 2 + types.decode(&bits);
      } else if (v == kTypeRleLarge) {
        type = last_type;
        repeat = 2 + 16 + (types.decode(&bits) << 4);
        repeat += types.decode(&bits);
      } else {
        type = last_type = uint8_t(v);
      }
      if (bits.overflowed()) return kChdErrInvalidData;
    }
    map.resize(map.size() + kMapEntryBytes);
    map[size_t(hunk) * kMapEntryBytes] = type;
  }

  // Pass 2: lengths, offsets and CRCs.  Stored hunks follow one another from
  // first_offset in hunk order.
  uint64_t cur_offset = first_offset;
  uint64_t last_self = 0;
  uint64_t last_parent = 0;
  for (uint32_t hunk = 0; hunk < h.hunk_count; ++hunk) {
    uint8_t* e = &map[size_t(hunk) * kMapEntryBytes];
    uint64_t offset = cur_offset;
    uint32_t length = 0;
    uint16_t crc = 0;
    switch (e[0]) {
      case 0: case 1: case 2: case 3:
        length = bits.read(length_bits);
        cur_offset += length;
        crc = uint16_t(bits.read(16));
        break;
      case kTypeNone:
        length = h.hunk_bytes;
        cur_offset += length;
        crc = uint16_t(bits.read(16));
        break;
      case kTypeSelf:
        offset = last_self = bits.read(self_bits);
        break;
      case kTypeParent:
        offset = last_parent = bits.read(parent_bits);
        break;
      case kTypeSelf1:
        ++last_self;
        [[fallthrough]];
      case kTypeSelf0:
        e[0] = kTypeSelf;
        offset = last_self;
        break;
      case kTypeParentSelf:
        e[0] = kTypeParent;
        offset = last_parent = uint64_t(hunk) * h.hunk_bytes / h.unit_bytes;
        break;
      case kTypeParent1:
        last_parent += h.hunk_bytes / h.unit_bytes;
        [[fallthrough]];
      case kTypeParent0:
        e[0] = kTypeParent;
        offset = last_parent;
        break;
      default:
        return kChdErrInvalidData;  // run symbols never stand for a hunk
    }
    if (bits.overflowed()) return kChdErrInvalidData;
    put_be(e + 1, 3, length);
    put_be(e + 4, 6, offset);
    put_be(e + 10, 2, crc);
  }
  if (chd_crc16(map.data(), map.size()) != map_crc) return kChdErrDecompressionError;
  return kChdErrNone;
}

ChdError read_metadata_chain(ChdFile* chd) {
  std::unordered_set<uint64_t> seen;
  for (uint64_t at = chd->header.meta_offset; at != 0;) {
    uint8_t raw[16];
    if (!seen.insert(at).second || !read_at(chd, at, raw, sizeof raw)) {
      return kChdErrInvalidMetadata;
    }
    MetaEntry e{uint32_t(be(raw, 4)), uint32_t(be(raw + 5, 3)), at + 16};
    if (e.length > chd->file_bytes - e.data_offset) return kChdErrInvalidMetadata;
    chd->meta.push_back(e);
    at = be(raw + 8, 8);
  }
  return kChdErrNone;
}

ChdError open_file(ChdFile* chd, const char* path) {
  chd->file = host_file_open(path, HostOpenMode::kRead);
  if (chd->file == nullptr) return kChdErrFileNotFound;
  int64_t size = host_file_size(chd->file);
  if (size < 0) return kChdErrReadError;
  chd->file_bytes = uint64_t(size);
  ChdError err = parse_header(chd);
  if (err != kChdErrNone) return err;
  err = chd->compressed ? read_coded_map(chd) : read_plain_map(chd);
  if (err != kChdErrNone) return err;
  err = read_metadata_chain(chd);
  if (err != kChdErrNone) return err;
  chd->codecs = chd_codecs_create();
  return kChdErrNone;
}

}  // namespace

ChdError chd_file_open(const char* path, ChdFile** out) {
  if (path == nullptr || out == nullptr) return kChdErrInvalidParameter;
  *out = nullptr;
  auto* chd = new (std::nothrow) ChdFile();
  if (chd == nullptr) return kChdErrOutOfMemory;
  ChdError err;
  try {
    err = open_file(chd, path);
  } catch (const std::bad_alloc&) {
    err = kChdErrOutOfMemory;
  }
  if (err != kChdErrNone) {
    chd_file_close(chd);
    return err;
  }
  *out = chd;
  return kChdErrNone;
}

void chd_file_close(ChdFile* chd) {
  if (chd == nullptr) return;
  if (chd->file != nullptr) (void)host_file_close(chd->file);
  chd_codecs_destroy(chd->codecs);
  delete chd;
}

const ChdHeader* chd_file_header(const ChdFile* chd) {
  return chd != nullptr ? &chd->header : nullptr;
}

uint64_t chd_file_hunks_read(const ChdFile* chd) { return chd != nullptr ? chd->hunks_read : 0; }

ChdError chd_file_metadata(ChdFile* chd, uint32_t tag, uint32_t index, void* out,
                           uint32_t out_bytes, uint32_t* result_bytes) {
  if (chd == nullptr || (out == nullptr && out_bytes != 0)) return kChdErrInvalidParameter;
  for (const MetaEntry& e : chd->meta) {
    if (e.tag != tag) continue;
    if (index-- != 0) continue;
    const uint32_t n = e.length < out_bytes ? e.length : out_bytes;
    if (!read_at(chd, e.data_offset, out, n)) return kChdErrReadError;
    if (result_bytes != nullptr) *result_bytes = e.length;
    return kChdErrNone;
  }
  return kChdErrMetadataNotFound;
}

ChdError chd_file_read_hunk(ChdFile* chd, uint32_t hunk, void* buffer) {
  if (chd == nullptr || buffer == nullptr) return kChdErrInvalidParameter;
  const ChdHeader& h = chd->header;
  if (hunk >= h.hunk_count) return kChdErrHunkOutOfRange;
  uint8_t* dst = static_cast<uint8_t*>(buffer);
  chd->hunks_read++;

  if (!chd->compressed) {
    const uint64_t block = be(&chd->map[size_t(hunk) * 4], 4);
    if (block == 0) {
      std::memset(dst, 0, h.hunk_bytes);
      return kChdErrNone;
    }
    return read_at(chd, block * h.hunk_bytes, dst, h.hunk_bytes) ? kChdErrNone
                                                                 : kChdErrReadError;
  }

  // Follow self references to the hunk that holds the data; a chain longer
  // than the map has a cycle.
  const uint8_t* e = &chd->map[size_t(hunk) * kMapEntryBytes];
  for (uint32_t hops = 0; e[0] == kTypeSelf; ++hops) {
    const uint64_t target = be(e + 4, 6);
    if (target >= h.hunk_count || hops >= h.hunk_count) return kChdErrInvalidData;
    e = &chd->map[size_t(target) * kMapEntryBytes];
  }
  const uint32_t length = uint32_t(be(e + 1, 3));
  const uint64_t offset = be(e + 4, 6);
  const uint16_t crc = uint16_t(be(e + 10, 2));
  switch (e[0]) {
    case 0: case 1: case 2: case 3: {
      const uint32_t tag = h.compressors[e[0]];
      if (tag == 0) return kChdErrInvalidData;
      if (offset > chd->file_bytes || length > chd->file_bytes - offset) return kChdErrReadError;
      try {
        chd->packed.resize(length);
      } catch (const std::bad_alloc&) {
        return kChdErrOutOfMemory;
      }
      if (!read_at(chd, offset, chd->packed.data(), length)) return kChdErrReadError;
      if (!chd_codec_decompress(chd->codecs, tag, chd->packed.data(), length, dst, h.hunk_bytes)) {
        return kChdErrDecompressionError;
      }
      break;
    }
    case kTypeNone:
      if (!read_at(chd, offset, dst, h.hunk_bytes)) return kChdErrReadError;
      break;
    case kTypeParent:
      return kChdErrRequiresParent;
    default:
      return kChdErrInvalidData;
  }
  return chd_crc16(dst, h.hunk_bytes) == crc ? kChdErrNone : kChdErrDecompressionError;
}
