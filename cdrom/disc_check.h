// Disc check before boot: does the image mount, its table of contents and the
// SHA-256 fingerprint of that table, its ISO 9660 volume label, serial and
// region, whether the serial is the expected one, an optional CRC-32 of the
// whole image, and whether a netplay disc policy admits it.  Opens its own
// image objects; never touches the drive's mounted image.
#pragma once
#include <cstdint>
#include <string>

struct DiscImage;

// The first line of the TOC text, naming the fingerprint scheme and its
// version: 16 characters and a line feed.  Every peer and every configured
// required fingerprint depends on it byte for byte; never change it without
// changing the version.
inline constexpr char kDiscTocTagLine[] = "vantorine-toc-v1\n";
static_assert(sizeof kDiscTocTagLine - 1 == 17, "tag line is 16 characters and a line feed");

struct DiscCheckResult {
  uint8_t image_opened = 0;     // phase 2 opened the image (CHD or the data file)
  uint8_t iso_header = 0;       // phase 2 found a primary volume descriptor
  std::string volume_label;     // its volume identifier, trailing spaces/tabs removed
  std::string serial;           // ABCD-12345 or empty
  std::string region;           // "NTSC-U", "PAL", "NTSC-J" or empty
  uint8_t serial_expected = 0;  // the caller passed an expected serial
  uint8_t serial_matches = 0;   // it was found
  uint8_t crc_done = 0;         // the CRC-32 of the image was computed
  uint32_t crc32 = 0;
  uint8_t crc_compare = 0;  // the caller's compare flag
  uint8_t crc_matches = 0;  // computed CRC equals the expected one
  uint8_t is_cue = 0;       // from the mount choice
  uint8_t fell_back = 0;
  uint8_t switched_to_cue = 0;
  uint8_t toc_read = 0;     // phase 1 mounted the image; the TOC fields are valid
  int32_t track_count = 0;  // at least 1 when toc_read
  uint32_t leadout_lba = 0;
  std::string toc_fingerprint;  // 64 lower-case hex digits, empty without a TOC
  uint8_t netplay_ok = 1;
  std::string netplay_error;
  std::string error;  // the last problem met, empty when none
};

struct NetplayDiscPolicy {
  uint8_t require_cue = 0;      // must be mounted through a complete cue sheet
  int32_t required_tracks = 0;  // <= 0: no requirement
  uint8_t has_required_leadout = 0;
  uint32_t required_leadout_lba = 0;
  std::string required_disc_fp;  // 64 hex digits; empty: no requirement
};

// Never fails as a call: every problem is a field of the result.  policy may be null.
void build_disc_toc_fingerprint(DiscCheckResult* out, const std::string& image_path,
                                const std::string& expected_serial, uint32_t expected_crc,
                                bool compare_crc, bool compute_crc,
                                const NetplayDiscPolicy* policy);
void check_disc_netplay_policy(DiscCheckResult* result, const NetplayDiscPolicy& policy);

// The TOC text of an open image (tag line, track count, lead-out, one line
// per track number 1..count), the input of the fingerprint.
std::string psx_disc_toc_text(const DiscImage* image);
// SHA-256 of the TOC text as 64 lower-case hex digits.
std::string psx_disc_toc_fingerprint(const DiscImage* image);
