// ISO 9660 file access on an opened disc image: enough to fetch files such as
// SYSTEM.CNF or the boot executable from the root or one folder below it.
// All reads go through psx_disc_image_read_data_sector.
//
// Primary volume descriptor (LBA 16, 2048 bytes):
//   offset  size  meaning
//        0     1  type (1 = primary)
//        1     5  "CD001"
//       40    32  volume identifier
//      156    34  root directory record
// Directory record (records never cross a 2048-byte sector):
//   offset  size  meaning
//        0     1  record length (0 = no further record in this sector)
//        2     4  extent LBA, little-endian
//       10     4  data length in bytes, little-endian
//       25     1  flags; bit 1 = directory
//       32     1  name length
//       33     n  name; a one-byte 0x00 is ".", 0x01 is ".."
// Names compare after upper-casing both sides; the ";1" version is dropped.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cdrom/disc_image.h"

struct IsoDirEntry {
  std::string name;  // record name without the ";1" version suffix
  uint32_t lba;      // extent LBA
  uint32_t size;     // data length in bytes
  uint8_t is_dir;    // 1 for a directory
};

// Fills volume_label, root_dir_lba and root_dir_size from the descriptor.
[[nodiscard]] bool psx_disc_image_read_volume_descriptor(DiscImage* image);
// Parses one record of `length` bytes (its own length byte must fit).
[[nodiscard]] bool psx_iso_parse_record(const uint8_t* record, size_t length, IsoDirEntry* out);
std::vector<IsoDirEntry> psx_iso_list_extent(DiscImage* image, uint32_t lba, uint32_t size);
// The root for an empty name, else the root folder of that name.
std::vector<IsoDirEntry> psx_iso_list_directory(DiscImage* image, const std::string& folder);
// "NAME", "/NAME", "\NAME" or "FOLDER/NAME" (either separator).
[[nodiscard]] bool psx_iso_find(DiscImage* image, const std::string& path, IsoDirEntry* out);
// Copies at most min(maximum, file size) bytes of the file; 0 when absent.
uint64_t psx_iso_read_file(DiscImage* image, const std::string& path, void* dest, uint64_t maximum);
uint32_t psx_iso_file_size(DiscImage* image, const std::string& path);
