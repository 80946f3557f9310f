// CHD disc images: turns the CD track metadata of a CHD file into a track
// list and an LBA map, and reads raw 2352-byte sectors out of decompressed
// hunks, keeping the last hunk.  The disc image opens ".chd" paths through
// the open step and reads their sectors through psx_chd_read_frame.
//
// A CHD frame is 2448 bytes: the raw sector and 96 bytes of subcode (unused).
// Every track starts on a multiple of 4 frames inside the CHD.  Track
// metadata (one text entry per track, numbered from 0):
//   "CHT2": TRACK:%d TYPE:%s SUBTYPE:%s FRAMES:%d PREGAP:%d PGTYPE:%s PGSUB:%s POSTGAP:%d
//   "CHTR": TRACK:%d TYPE:%s SUBTYPE:%s FRAMES:%d
// CD audio is stored with big-endian samples; reads return little-endian.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "cdrom/chd_file.h"

inline constexpr uint32_t kChdFrameBytes = 2448;

// The track TYPE words, by index.
enum ChdTrackType : uint32_t {
  kChdMode1 = 0,
  kChdMode1Raw = 1,
  kChdMode2 = 2,
  kChdMode2Form1 = 3,
  kChdMode2Form2 = 4,
  kChdMode2FormMix = 5,
  kChdMode2Raw = 6,
  kChdAudio = 7,
  kChdTrackTypeCount = 8,
};

struct ChdTrackTypeInfo {
  const char* name;          // TYPE word, compared exactly
  uint8_t audio;             // 1 for CD audio
  uint32_t user_data_offset;  // first byte of the 2048 user-data bytes in the frame
};
extern const ChdTrackTypeInfo kChdTrackTypes[kChdTrackTypeCount];

struct DiscTrack;  // the disc image's 16-byte track record (cdrom/disc_image.h)

struct ChdSegment {
  uint32_t start_lba;   // first LBA of the range
  uint32_t count;       // sectors in the range
  uint64_t chd_frame;   // CHD frame holding start_lba (0 when not stored)
  uint32_t track_type;  // ChdTrackType of the track
  uint8_t stored;       // 1 = read from the CHD, 0 = reads as zeros
};

struct ChdState {
  ChdFile* chd = nullptr;        // the open file, closed by the destructor
  uint32_t hunk_bytes = 0;       // bytes per hunk, from the header
  uint32_t frames_per_hunk = 0;  // hunk_bytes / 2448
  int32_t cached_hunk = -1;      // hunk now in `hunk`, -1 = none
  uint32_t total_frames = 0;     // sectors of the whole disc: its lead-out LBA
  std::vector<uint8_t> hunk;     // the last decompressed hunk
  std::vector<ChdSegment> segments;  // in LBA order

  ChdState() = default;
  ChdState(const ChdState&) = delete;
  ChdState& operator=(const ChdState&) = delete;
  ~ChdState() { chd_file_close(chd); }
};

// The open step: opens the CHD at path and builds its segments and tracks.
// Returns the state (owning the open file; free it with psx_chd_destroy) and
// fills *tracks in disc order, or returns null, leaving *tracks untouched
// and the file closed again.
[[nodiscard]] ChdState* psx_chd_open(const std::string& path, std::vector<DiscTrack>* tracks);

// The open step on behalf of a disc image: on success the (reset) image owns
// the state in its `chd` field and has the tracks.  Defined beside DiscImage,
// whose fields it fills.
struct DiscImage;
[[nodiscard]] bool psx_chd_open_tracks(DiscImage* image, const std::string& path);

// Reads the raw sector at lba into dst (2352 bytes) and reports its track
// type.  Sectors of a pregap that the CHD does not store read as zeros.
[[nodiscard]] bool psx_chd_read_frame(ChdState* state, uint32_t lba, uint8_t* dst,
                                      uint32_t* track_type);

// Sectors of the whole disc: its lead-out LBA.
uint32_t psx_chd_total_frames(const ChdState* state);

// Closes the CHD and frees the state (null is allowed).
void psx_chd_destroy(ChdState* state);
