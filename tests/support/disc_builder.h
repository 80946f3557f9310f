// Disc images for tests, made in code: a small ISO 9660 volume of 2048-byte
// sectors (root plus one folder level), raw 2352-byte Mode 2 Form 1 sectors
// with sync, header, subheader and EDC (ECC left zero), and audio sectors.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct IsoTestFile {
  std::string path;            // "NAME.EXT" or "FOLDER/NAME.EXT"; stored with ";1"
  std::vector<uint8_t> data;   // contents
  uint32_t recorded_size = 0;  // size written in the record; 0 = data.size()
};

struct BuiltIso {
  std::vector<uint8_t> image;               // 2048-byte sectors
  std::map<std::string, uint32_t> lba;      // path (and folder name) -> extent LBA
  std::map<std::string, size_t> record_at;  // path (and folder name) -> byte offset of its record
  uint32_t root_lba = 0;
};

// Builds the volume.  Root entries are laid out in the order given; pad
// records (names "PAD0000;1"...) are added when root_records asks for more,
// so the root directory spans several sectors.  At least min_sectors sectors.
BuiltIso test_build_iso(const std::vector<IsoTestFile>& files, const std::string& volume_id,
                        uint32_t min_sectors = 0, uint32_t root_records = 0);

// Raw Mode 2 Form 1 sectors for 2048-byte user data, addressed from first_lba.
std::vector<uint8_t> test_raw_sectors(const std::vector<uint8_t>& user_data,
                                      uint32_t first_lba = 0);
// count raw audio sectors whose bytes derive from seed.
std::vector<uint8_t> test_audio_sectors(uint32_t count, uint32_t seed);
// One raw Mode 2 Form 2 XA sector at lba: subheader (file, channel,
// submode, coding, twice) and the 18 sound groups of 128 bytes (2304 bytes,
// zero-padded when shorter).
std::vector<uint8_t> test_xa_sector(uint32_t lba, uint8_t file, uint8_t channel, uint8_t submode, uint8_t coding,
                                    const std::vector<uint8_t>& groups);
// count raw audio sectors of a stereo sine (amplitude, cycles per second at
// 44,100 frames a second), continuous across sectors.
std::vector<uint8_t> test_sine_audio_sectors(uint32_t count, double hz, double amplitude);
// count sectors of recognisable user data (each sector's bytes differ).
std::vector<uint8_t> test_pattern_sectors(uint32_t count, uint32_t seed);

// EDC of raw sector bytes (the CD-ROM CRC, reflected polynomial 0xD8018001).
uint32_t test_edc(const uint8_t* data, size_t length);
