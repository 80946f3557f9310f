// Disc image builder for tests: ISO 9660 volumes and raw sectors.
#include "tests/support/disc_builder.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <random>

namespace {

constexpr uint32_t kSector = 2048;

void put_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void put_be32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[3 - i] = uint8_t(v >> (8 * i));
}
void put_both32(uint8_t* p, uint32_t v) {
  put_le32(p, v);
  put_be32(p + 4, v);
}
void put_both16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

size_t record_length(const std::string& name) {
  size_t n = 33 + name.size();
  return n + (n & 1);
}

// Writes one directory record; returns its length.
size_t write_record(uint8_t* p, const std::string& name, uint32_t lba, uint32_t size, bool dir) {
  size_t len = record_length(name);
  std::memset(p, 0, len);
  p[0] = uint8_t(len);
  put_both32(p + 2, lba);
  put_both32(p + 10, size);
  p[18] = 100;  // 2000-01-01
  p[19] = 1;
  p[20] = 1;
  p[25] = dir ? 2 : 0;
  put_both16(p + 28, 1);
  p[32] = uint8_t(name.size());
  std::memcpy(p + 33, name.data(), name.size());
  return len;
}

struct DirEntry {
  std::string record_name;  // with ";1" for files
  std::string key;          // path key for the maps
  uint32_t lba;
  uint32_t size;
  bool dir;
};

// Lays records into whole sectors (records never cross a sector); returns bytes.
std::vector<uint8_t> lay_directory(uint32_t self_lba, uint32_t self_size, uint32_t parent_lba,
                                   uint32_t parent_size, const std::vector<DirEntry>& entries,
                                   std::map<std::string, size_t>* offsets, size_t base) {
  std::vector<uint8_t> out(kSector, 0);
  size_t at = 0;
  auto add = [&](const std::string& name, uint32_t lba, uint32_t size, bool dir,
                 const std::string& key) {
    size_t len = record_length(name);
    if (at % kSector + len > kSector) at += kSector - at % kSector;
    if (at + len > out.size()) out.resize(out.size() + kSector, 0);
    write_record(out.data() + at, name, lba, size, dir);
    if (!key.empty() && offsets != nullptr) (*offsets)[key] = base + at;
    at += len;
  };
  add(std::string(1, '\0'), self_lba, self_size, true, "");
  add(std::string(1, '\1'), parent_lba, parent_size, true, "");
  for (const DirEntry& e : entries) add(e.record_name, e.lba, e.size, e.dir, e.key);
  return out;
}

uint8_t bcd(uint32_t v) { return uint8_t((v / 10) << 4 | (v % 10)); }

}  // namespace

uint32_t test_edc(const uint8_t* data, size_t length) {
  static uint32_t table[256];
  static bool built = false;
  if (!built) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t e = i;
      for (int k = 0; k < 8; ++k) e = (e >> 1) ^ ((e & 1) ? 0xD8018001u : 0);
      table[i] = e;
    }
    built = true;
  }
  uint32_t edc = 0;
  for (size_t i = 0; i < length; ++i) edc = (edc >> 8) ^ table[(edc ^ data[i]) & 0xFF];
  return edc;
}

BuiltIso test_build_iso(const std::vector<IsoTestFile>& files, const std::string& volume_id,
                        uint32_t min_sectors, uint32_t root_records) {
  BuiltIso out;
  // Folders in first-seen order, files per folder.
  std::vector<std::string> folders;
  std::map<std::string, std::vector<const IsoTestFile*>> by_folder;
  std::vector<const IsoTestFile*> root_files;
  for (const IsoTestFile& f : files) {
    size_t slash = f.path.find('/');
    if (slash == std::string::npos) {
      root_files.push_back(&f);
      continue;
    }
    std::string folder = f.path.substr(0, slash);
    if (!by_folder.count(folder)) folders.push_back(folder);
    by_folder[folder].push_back(&f);
  }
  // Sizes first: the root directory's length depends on its record count.
  uint32_t pads = root_records > files.size() ? root_records - uint32_t(files.size()) : 0;
  std::vector<DirEntry> root_entries;
  for (const std::string& folder : folders)
    root_entries.push_back({folder, folder, 0, kSector, true});
  for (const IsoTestFile* f : root_files)
    root_entries.push_back({f->path + ";1", f->path, 0, 0, false});
  for (uint32_t i = 0; i < pads; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "PAD%04u;1", i);
    root_entries.push_back({name, "", 0, 0, false});
  }
  uint32_t root_sectors =
      uint32_t(lay_directory(0, 0, 0, 0, root_entries, nullptr, 0).size() / kSector);
  uint32_t next = 18;
  out.root_lba = next;
  next += root_sectors;
  std::map<std::string, uint32_t> folder_lba;
  for (const std::string& folder : folders) folder_lba[folder] = next++;
  std::map<const IsoTestFile*, uint32_t> file_lba;
  for (const IsoTestFile& f : files) {
    file_lba[&f] = next;
    next += uint32_t((f.data.size() + kSector - 1) / kSector);
  }
  uint32_t total = std::max(next, min_sectors);
  out.image.assign(size_t(total) * kSector, 0);

  // Volume descriptors.
  uint8_t* pvd = out.image.data() + 16 * kSector;
  pvd[0] = 1;
  std::memcpy(pvd + 1, "CD001", 5);
  pvd[6] = 1;
  std::memset(pvd + 8, ' ', 32);
  std::memset(pvd + 40, ' ', 32);
  std::memcpy(pvd + 40, volume_id.data(), std::min<size_t>(32, volume_id.size()));
  put_both32(pvd + 80, total);
  put_both16(pvd + 120, 1);
  put_both16(pvd + 124, 1);
  put_both16(pvd + 128, kSector);
  write_record(pvd + 156, std::string(1, '\0'), out.root_lba, root_sectors * kSector, true);
  pvd[881] = 1;
  uint8_t* term = out.image.data() + 17 * kSector;
  term[0] = 255;
  std::memcpy(term + 1, "CD001", 5);
  term[6] = 1;

  // Root directory with the real extents.
  size_t e = 0;
  for (const std::string& folder : folders) root_entries[e++].lba = folder_lba[folder];
  for (const IsoTestFile* f : root_files) {
    root_entries[e].lba = file_lba[f];
    root_entries[e++].size = f->recorded_size ? f->recorded_size : uint32_t(f->data.size());
  }
  std::vector<uint8_t> root =
      lay_directory(out.root_lba, root_sectors * kSector, out.root_lba, root_sectors * kSector,
                    root_entries, &out.record_at, size_t(out.root_lba) * kSector);
  std::memcpy(out.image.data() + size_t(out.root_lba) * kSector, root.data(), root.size());
  for (const std::string& folder : folders) {
    std::vector<DirEntry> entries;
    for (const IsoTestFile* f : by_folder[folder])
      entries.push_back({f->path.substr(folder.size() + 1) + ";1", f->path, file_lba[f],
                         f->recorded_size ? f->recorded_size : uint32_t(f->data.size()), false});
    uint32_t lba = folder_lba[folder];
    std::vector<uint8_t> dir = lay_directory(lba, kSector, out.root_lba, root_sectors * kSector,
                                             entries, &out.record_at, size_t(lba) * kSector);
    std::memcpy(out.image.data() + size_t(lba) * kSector, dir.data(), kSector);
    out.lba[folder] = lba;
  }
  for (const IsoTestFile& f : files) {
    std::memcpy(out.image.data() + size_t(file_lba[&f]) * kSector, f.data.data(), f.data.size());
    out.lba[f.path] = file_lba[&f];
  }
  return out;
}

std::vector<uint8_t> test_raw_sectors(const std::vector<uint8_t>& user_data, uint32_t first_lba) {
  size_t count = (user_data.size() + kSector - 1) / kSector;
  std::vector<uint8_t> raw(count * 2352, 0);
  for (size_t i = 0; i < count; ++i) {
    uint8_t* s = raw.data() + i * 2352;
    s[0] = 0;
    std::memset(s + 1, 0xFF, 10);
    s[11] = 0;
    uint32_t msf = first_lba + uint32_t(i) + 150;
    s[12] = bcd(msf / 4500);
    s[13] = bcd(msf / 75 % 60);
    s[14] = bcd(msf % 75);
    s[15] = 2;
    s[18] = s[22] = 0x08;  // submode: data
    size_t take = std::min<size_t>(kSector, user_data.size() - i * kSector);
    std::memcpy(s + 24, user_data.data() + i * kSector, take);
    put_le32(s + 2072, test_edc(s + 16, 2056));
  }
  return raw;
}

std::vector<uint8_t> test_audio_sectors(uint32_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> raw(size_t(count) * 2352);
  for (uint8_t& b : raw) b = uint8_t(rng());
  return raw;
}

std::vector<uint8_t> test_xa_sector(uint32_t lba, uint8_t file, uint8_t channel, uint8_t submode, uint8_t coding,
                                    const std::vector<uint8_t>& groups) {
  std::vector<uint8_t> raw(2352, 0);
  uint8_t* s = raw.data();
  std::memset(s + 1, 0xFF, 10);
  const uint32_t msf = lba + 150;
  s[12] = bcd(msf / 4500);
  s[13] = bcd(msf / 75 % 60);
  s[14] = bcd(msf % 75);
  s[15] = 2;
  s[16] = s[20] = file;
  s[17] = s[21] = channel;
  s[18] = s[22] = submode;
  s[19] = s[23] = coding;
  std::memcpy(s + 24, groups.data(), std::min<size_t>(groups.size(), 2304));
  put_le32(s + 2348, test_edc(s + 16, 2332));
  return raw;
}

std::vector<uint8_t> test_sine_audio_sectors(uint32_t count, double hz, double amplitude) {
  std::vector<uint8_t> raw(size_t(count) * 2352);
  for (size_t i = 0; i < size_t(count) * 588; ++i) {
    const auto v = int16_t(std::lround(amplitude * std::sin(2.0 * 3.14159265358979323846 * hz * double(i) / 44100.0)));
    for (int ch = 0; ch < 2; ++ch) {
      raw[4 * i + 2 * size_t(ch)] = uint8_t(uint16_t(v) & 0xFF);
      raw[4 * i + 2 * size_t(ch) + 1] = uint8_t(uint16_t(v) >> 8);
    }
  }
  return raw;
}

std::vector<uint8_t> test_pattern_sectors(uint32_t count, uint32_t seed) {
  std::vector<uint8_t> data(size_t(count) * kSector);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t((i / kSector) * 7 + seed + i % 251);
  return data;
}
