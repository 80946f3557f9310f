// Disc images: the object the code-text guard and the CD-ROM drive open, and
// ISO 9660 file access on it.
#pragma once
#include <cstdint>
#include <string>

struct DiscImage {
  bool open;  // stand-in: the disc layer fills in the real fields
};

struct IsoDirEntry {
  std::string name;  // record name without the ";1" version suffix
  uint32_t lba;      // extent LBA
  uint32_t size;     // data length in bytes
  uint8_t is_dir;    // 1 for a directory
};

void psx_disc_image_init(DiscImage* image);
[[nodiscard]] bool disc_image_open(DiscImage* image, const std::string& path);
void psx_disc_image_close(DiscImage* image);

[[nodiscard]] bool psx_iso_find(DiscImage* image, const std::string& path, IsoDirEntry* out);
// Copies at most min(maximum, file size) bytes of the file; 0 when absent.
uint64_t psx_iso_read_file(DiscImage* image, const std::string& path, void* dest, uint64_t maximum);
