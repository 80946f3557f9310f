// Disc images: one opened disc (a cue sheet of BINARY track files, a single
// track file of 2352-byte raw or 2048-byte user-data sectors, or a CHD image)
// presented as one linear sector space addressed by LBA (LBA 0 = MSF 00:02:00),
// with a track list, a lead-out and raw / user-data sector reads.  Sectors the
// source describes but does not store (PREGAP, POSTGAP) read as zeros.
// ISO 9660 file access on an image is in cdrom/iso9660.h.
//
// Raw sector (2352 bytes, Mode 2 as this console writes it):
//   offset  size  meaning
//        0    12  sync: 00, FF x 10, 00
//       12     4  header: minute, second, frame (BCD), mode
//       16     8  subheader (file, channel, submode, coding; twice)
//       24  2048  user data of a Form 1 sector
//     2072   280  EDC and ECC
// A 2048-byte track file holds only the user data of each sector.
//
// The disc code reports failure as a false result and prints nothing.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct HostFile;
struct ChdState;

struct DiscTrack {
  uint32_t number;      // TRACK number from the cue sheet (or CHD track 1..99)
  uint8_t audio;        // 1 audio, 0 data
  uint32_t start_lba;   // LBA of INDEX 01
  uint32_t pregap_lba;  // LBA of the track's first sector (== start_lba without pregap)
};

struct DiscTrackFile {
  std::string path;
  HostFile* stream;       // open for the life of the image
  uint32_t first_lba;     // LBA at which the file's contents begin
  uint32_t sector_count;  // whole sectors in the file (a partial last one is ignored)
  uint8_t raw;            // 1: 2352-byte sectors, 0: 2048-byte sectors
  // Read-ahead window, so sequential sector reads cost one host read per
  // window rather than one per sector.
  std::vector<uint8_t> window;  // bytes of the file at window_offset
  uint64_t window_offset;       // file offset of window[0]
  uint64_t window_fills;        // host reads made to fill the window (diagnostics, tests)
};

struct DiscSegment {
  uint32_t start_lba;  // LBA range [start_lba, start_lba + count)
  uint32_t count;
  int32_t file_index;    // index into files, -1 for a gap that reads as zeros
  uint32_t file_sector;  // sector of the file that start_lba maps to (0 for a gap)
};

struct DiscImage {
  // The image owns its open files: it moves, it is never copied.
  DiscImage() = default;
  DiscImage(const DiscImage&) = delete;
  DiscImage& operator=(const DiscImage&) = delete;
  // Not movable either: the image owns its CHD state and track streams
  // through raw pointers, and a moved-from copy would release them twice.
  DiscImage(DiscImage&&) = delete;
  DiscImage& operator=(DiscImage&&) = delete;

  uint8_t is_open = 0;         // a successful open; reads and queries (not tracks) test it
  std::string volume_label;    // ISO 9660 volume identifier without spaces and NULs
  std::string data_path;       // first track file, or the .chd
  uint32_t root_dir_lba = 0;   // ISO 9660 root directory extent, 0 when none
  uint32_t root_dir_size = 0;  //   and its length in bytes
  std::vector<DiscTrack> tracks;
  std::vector<DiscTrackFile> files;
  std::vector<DiscSegment> segments;
  uint32_t leadout = 0;     // sectors of a file-based image (LBA after the last segment)
  ChdState* chd = nullptr;  // owned CHD state of a .chd image, null otherwise
};

void psx_disc_image_init(DiscImage* image);
// Opens an image; on failure the object is left reset and closed.
[[nodiscard]] bool disc_image_open(DiscImage* image, const std::string& path);
// Closes every file and forgets the image; it can be opened again.
void psx_disc_image_reset(DiscImage* image);
// Resets and releases all storage; the last call before the object is freed.
void psx_disc_image_close(DiscImage* image);

[[nodiscard]] bool psx_disc_image_read_data_sector(DiscImage* image, uint32_t lba, uint8_t* dst);
[[nodiscard]] bool psx_disc_image_read_raw_sector(DiscImage* image, uint32_t lba, uint8_t* dst);

int psx_disc_image_track_count(const DiscImage* image);
uint32_t psx_disc_image_track_start(const DiscImage* image, int track_number);
int psx_disc_image_track_type(const DiscImage* image, int track_number);
uint32_t psx_disc_image_track_pregap(const DiscImage* image, int track_number);
uint32_t psx_disc_image_leadout(const DiscImage* image);

// Whether a track file (or the first FILE of a cue sheet) holds raw sectors,
// without opening an image.
[[nodiscard]] bool psx_disc_image_probe_raw(const std::string& path, uint8_t* raw);

// Sheet sector size of a track file: 0 unknown, -1 the sheet's tracks disagree.
// True when the geometry is supported; *raw tells which.
[[nodiscard]] bool psx_disc_image_sector_geometry(HostFile* stream, uint64_t size,
                                                  int32_t sheet_sector_size, uint8_t* raw);

// The segment holding lba, null when none.
const DiscSegment* psx_disc_image_find_segment(const DiscImage* image, uint32_t lba);

// Read accessors.
inline bool psx_disc_image_is_open(const DiscImage* image) { return image->is_open != 0; }
inline const std::string& psx_disc_image_volume_label(const DiscImage* image) {
  return image->volume_label;
}
inline const std::string& psx_disc_image_data_path(const DiscImage* image) {
  return image->data_path;
}
inline uint32_t psx_disc_image_root_dir_lba(const DiscImage* image) { return image->root_dir_lba; }
inline uint32_t psx_disc_image_root_dir_size(const DiscImage* image) {
  return image->root_dir_size;
}
