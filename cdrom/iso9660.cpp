// ISO 9660 reader over a disc image.  Everything read from the disc is
// outside input: a directory extent is checked against the image's lead-out
// before it is read, a record's name against the record's own length before
// it is copied, and a listing reads its extent a sector at a time, so no
// field of the disc decides the size of an allocation.
#include "cdrom/iso9660.h"

#include <cctype>
#include <cstring>

namespace {

constexpr uint32_t kSectorBytes = 2048;
constexpr uint32_t kVolumeDescriptorLba = 16;
constexpr size_t kRecordLength = 0, kRecordLba = 2, kRecordSize = 10, kRecordFlags = 25,
                 kRecordNameLength = 32, kRecordName = 33;
constexpr size_t kPvdVolumeId = 40, kPvdVolumeIdBytes = 32, kPvdRootRecord = 156;

uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Reads the sectors of an extent on demand, keeping the last two, so a walk
// over records (at most 255 bytes, possibly straddling a boundary in a
// damaged directory) needs two sectors of memory whatever the extent's size.
class ExtentSectors {
 public:
  ExtentSectors(DiscImage* image, uint32_t lba) : image_(image), lba_(lba) {}

  // Copies len (<= 256) bytes at offset; false when a sector does not read.
  bool copy(uint64_t offset, size_t len, uint8_t* out) {
    while (len > 0) {
      const uint8_t* s = sector(offset / kSectorBytes);
      if (s == nullptr) return false;
      size_t in = size_t(offset % kSectorBytes);
      size_t take = std::min(len, size_t(kSectorBytes) - in);
      std::memcpy(out, s + in, take);
      out += take;
      offset += take;
      len -= take;
    }
    return true;
  }

 private:
  const uint8_t* sector(uint64_t index) {
    for (int i = 0; i < 2; ++i)
      if (valid_[i] && index_[i] == index) return data_[i];
    int slot = next_slot_;
    next_slot_ ^= 1;
    valid_[slot] = psx_disc_image_read_data_sector(image_, uint32_t(lba_ + index), data_[slot]);
    index_[slot] = index;
    return valid_[slot] ? data_[slot] : nullptr;
  }

  DiscImage* image_;
  uint64_t lba_;
  uint8_t data_[2][kSectorBytes];
  uint64_t index_[2] = {0, 0};
  bool valid_[2] = {false, false};
  int next_slot_ = 0;
};

const IsoDirEntry* find_in(const std::vector<IsoDirEntry>& list, const std::string& name) {
  for (const IsoDirEntry& e : list)
    if (same_name(e.name, name)) return &e;
  return nullptr;
}

}  // namespace

bool psx_disc_image_read_volume_descriptor(DiscImage* image) {
  uint8_t pvd[kSectorBytes];
  if (!psx_disc_image_read_data_sector(image, kVolumeDescriptorLba, pvd)) return false;
  if (pvd[0] != 1 || std::memcmp(pvd + 1, "CD001", 5) != 0) return false;
  image->volume_label.clear();
  for (size_t i = 0; i < kPvdVolumeIdBytes; ++i) {
    char c = char(pvd[kPvdVolumeId + i]);
    if (c != '\0' && c != ' ') image->volume_label += c;
  }
  image->root_dir_lba = le32(pvd + kPvdRootRecord + kRecordLba);
  image->root_dir_size = le32(pvd + kPvdRootRecord + kRecordSize);
  return true;
}

bool psx_iso_parse_record(const uint8_t* record, size_t length, IsoDirEntry* out) {
  if (length <= kRecordNameLength) return false;
  size_t record_length = record[kRecordLength];
  size_t name_length = record[kRecordNameLength];
  if (record_length <= 32 || record_length > length || name_length == 0 ||
      kRecordName + name_length > record_length)
    return false;
  out->lba = le32(record + kRecordLba);
  out->size = le32(record + kRecordSize);
  out->is_dir = (record[kRecordFlags] & 0x02) != 0;
  const uint8_t* name = record + kRecordName;
  if (name_length == 1 && (name[0] == 0x00 || name[0] == 0x01)) {
    out->name = name[0] == 0x00 ? "." : "..";
    return true;
  }
  out->name.clear();
  for (size_t i = 0; i < name_length && name[i] != ';'; ++i) out->name += char(name[i]);
  return true;
}

std::vector<IsoDirEntry> psx_iso_list_extent(DiscImage* image, uint32_t lba, uint32_t size) {
  std::vector<IsoDirEntry> list;
  if (size == 0 || lba == 0 || !image->is_open) return list;
  uint64_t sectors = (uint64_t(size) + kSectorBytes - 1) / kSectorBytes;
  if (uint64_t(lba) + sectors > psx_disc_image_leadout(image)) return list;
  uint64_t buffer_end = sectors * kSectorBytes;
  ExtentSectors extent(image, lba);
  uint64_t off = 0;
  uint8_t record[256];
  while (off < size) {
    if (!extent.copy(off, 1, record)) return {};
    size_t len = record[0];
    if (len == 0) {
      if (off % kSectorBytes == 0) break;
      off += kSectorBytes - off % kSectorBytes;
      continue;
    }
    if (off + len > buffer_end) break;
    if (!extent.copy(off, len, record)) return {};
    IsoDirEntry e;
    if (psx_iso_parse_record(record, len, &e) && e.name != "." && e.name != "..")
      list.push_back(std::move(e));
    off += len;
  }
  return list;
}

std::vector<IsoDirEntry> psx_iso_list_directory(DiscImage* image, const std::string& folder) {
  std::vector<IsoDirEntry> root =
      psx_iso_list_extent(image, image->root_dir_lba, image->root_dir_size);
  if (folder.empty()) return root;
  for (const IsoDirEntry& e : root)
    if (e.is_dir && same_name(e.name, folder))
      return psx_iso_list_extent(image, e.lba, e.size != 0 ? e.size : kSectorBytes);
  return {};
}

bool psx_iso_find(DiscImage* image, const std::string& path, IsoDirEntry* out) {
  if (!image->is_open) return false;
  size_t sep = path.find('/');
  if (sep == std::string::npos) sep = path.find('\\');
  const IsoDirEntry* hit = nullptr;
  std::vector<IsoDirEntry> list;
  if (sep == std::string::npos) {
    list = psx_iso_list_directory(image, "");
    hit = find_in(list, path);
  } else {
    std::string name = path.substr(sep + 1);
    // Only the root and one folder below it are searched.
    if (name.find_first_of("/\\") != std::string::npos) return false;
    list = psx_iso_list_directory(image, path.substr(0, sep));
    hit = find_in(list, name);
  }
  if (hit == nullptr) return false;
  *out = *hit;
  return true;
}

uint64_t psx_iso_read_file(DiscImage* image, const std::string& path, void* dest,
                           uint64_t maximum) {
  IsoDirEntry e;
  if (dest == nullptr || !psx_iso_find(image, path, &e)) return 0;
  uint64_t want = std::min<uint64_t>(maximum, e.size);
  uint8_t* out = static_cast<uint8_t*>(dest);
  uint64_t copied = 0;
  uint8_t sector[kSectorBytes];
  for (uint64_t lba = e.lba; copied < want && lba <= UINT32_MAX; ++lba) {
    if (!psx_disc_image_read_data_sector(image, uint32_t(lba), sector)) break;
    size_t take = size_t(std::min<uint64_t>(kSectorBytes, want - copied));
    std::memcpy(out + copied, sector, take);
    copied += take;
  }
  return copied;
}

uint32_t psx_iso_file_size(DiscImage* image, const std::string& path) {
  IsoDirEntry e;
  return psx_iso_find(image, path, &e) ? e.size : 0;
}
