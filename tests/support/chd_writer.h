// Test-only CHD version 5 writer: builds the fixtures that the CHD reader
// tests read back.  It writes plain and Huffman-coded hunk maps, every hunk
// codec of the reader (zlib, LZMA, Zstandard, FLAC, Huffman and the CD forms
// with their ECC bitmap), self references and run-length coded map types,
// and lays out CD tracks with their metadata.  Nothing here is used at run time.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Per-hunk codec choice.
inline constexpr int kChdPickBest = -1;   // smallest of the compressors, or stored
inline constexpr int kChdPickStore = -2;  // stored uncompressed (compressed files only)

struct ChdWriteMeta {
  uint32_t tag;
  uint8_t flags;
  std::vector<uint8_t> data;
};

struct ChdWriteOptions {
  uint32_t hunk_bytes = 19584;
  uint32_t unit_bytes = 2448;
  uint32_t compressors[4] = {};  // all 0: uncompressed file with a plain map
  std::function<int(uint32_t hunk)> choose;  // null: kChdPickBest for every hunk
  bool self_refs = true;       // a hunk equal to an earlier one refers to it
  bool zero_hunks = true;      // plain map: all-zero hunks get map entry 0
  bool strip_ecc = true;       // CD codecs: drop sync and ECC that can be rebuilt
  bool lzma_end_marker = false;  // LZMA streams end with the end-of-payload marker
  char flac_byte_order = 'L';  // generic FLAC codec: 'L' or 'B'
  uint8_t parent_sha1[20] = {};
  std::vector<ChdWriteMeta> metadata;
  // Compressed map only: hunk -> hunk pairs written as self references
  // whatever their data, to build damaged maps (cycles, targets out of range).
  std::vector<std::pair<uint32_t, uint64_t>> forced_self;
};

// Where things went, for tests that damage a file on purpose.
struct ChdWriteLayout {
  uint64_t map_offset = 0;
  uint64_t meta_offset = 0;
  std::vector<int> hunk_type;          // map type: 0..3, 4 stored, 5 self
  std::vector<uint64_t> hunk_offset;   // file offset of the hunk's data (or target hunk for self)
  std::vector<uint32_t> hunk_length;   // bytes of the hunk's data in the file
  uint32_t ecc_stripped_frames = 0;    // CD frames written without sync and ECC
  uint32_t rle_small = 0, rle_large = 0;   // run symbols in the coded map
  uint32_t self_explicit = 0, self_0 = 0, self_1 = 0;  // self reference forms
};

// Builds a CHD of `logical` (its length is the logical size; the last hunk
// is padded with zeros).
std::vector<uint8_t> chd_write(const std::vector<uint8_t>& logical, const ChdWriteOptions& opt,
                               ChdWriteLayout* layout = nullptr);

// One CD track: its sectors as reads should return them (audio samples
// little-endian) and its metadata fields.
struct ChdCdTrack {
  std::string type = "MODE1_RAW";
  std::string subtype = "NONE";
  uint32_t pregap = 0;
  std::string pgtype = "MODE1";
  std::string pgsub = "NONE";
  uint32_t postgap = 0;
  bool cht2 = true;                // CHT2 entry, else CHTR
  std::vector<uint8_t> sectors;    // frames x 2352
};

// CHD frames of the tracks (2448 bytes each: sector, then subcode derived from it;
// audio stored big-endian; every track padded to 4 frames) and their metadata.
void chd_cd_layout(const std::vector<ChdCdTrack>& tracks, std::vector<uint8_t>* logical,
                   std::vector<ChdWriteMeta>* metadata);

// Raw test sectors for an LBA (header MSF = LBA + 150), with user data
// derived from the LBA and the seed.  Mode 1 and Mode 2 Form 1 sectors carry
// a correct EDC and ECC (Form 1 computed with the header taken as zero, as
// the XA format has it, so CHD's Mode 1 ECC check does not match it).
// Audio sectors hold little-endian 16-bit stereo samples.
std::vector<uint8_t> chd_test_mode1_sector(uint32_t lba, uint32_t seed);
std::vector<uint8_t> chd_test_mode2_form1_sector(uint32_t lba, uint32_t seed);
std::vector<uint8_t> chd_test_audio_sector(uint32_t lba, uint32_t seed);

// Metadata text entry with its terminating NUL, as CD images carry it.
ChdWriteMeta chd_text_meta(uint32_t tag, const std::string& text);
