// Disc image: opening (cue sheet, single track file or CHD), the segment
// layout of file-based images, and sector reads through a read-ahead window.
// Sections: files and geometry; layout; open and reset; reads; track queries.
#include "cdrom/disc_image.h"

#include <algorithm>
#include <cstring>

#include "cdrom/chd_image.h"
#include "cdrom/cue_sheet.h"
#include "cdrom/iso9660.h"
#include "platform/host_fs.h"

namespace {

constexpr uint32_t kRawSectorBytes = 2352;
constexpr uint32_t kDataSectorBytes = 2048;
constexpr uint32_t kRawUserDataOffset = 24;
// Sectors a window fill reads ahead: 32 raw sectors are 73.5 KiB, about a
// fifth of a second of double-speed streaming for one host read.
constexpr uint32_t kWindowSectors = 32;
constexpr uint8_t kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                               0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// ---- Files and geometry ----

// Copies len bytes at a file offset, refilling the window from the host file
// when they are not all in it.
bool read_file_bytes(DiscTrackFile* f, uint64_t offset, uint8_t* dst, size_t len) {
  uint64_t have_end = f->window_offset + f->window.size();
  if (offset >= f->window_offset && offset + len <= have_end) {
    std::memcpy(dst, f->window.data() + (offset - f->window_offset), len);
    return true;
  }
  uint32_t sector = f->raw ? kRawSectorBytes : kDataSectorBytes;
  uint64_t fill_at = offset - offset % sector;
  f->window.resize(size_t(kWindowSectors) * sector);
  f->window_offset = fill_at;
  f->window_fills++;
  if (!host_file_seek(f->stream, fill_at)) {
    f->window.clear();
    return false;
  }
  size_t got = host_file_read(f->stream, f->window.data(), f->window.size());
  f->window.resize(got);
  if (offset + len > fill_at + got) return false;
  std::memcpy(dst, f->window.data() + (offset - fill_at), len);
  return true;
}

// Common sector size of the sheet tracks of one file: 0 none names one,
// -1 they disagree.
int32_t sheet_sector_size(const CueSheet& sheet, uint64_t file_index) {
  int32_t size = 0;
  for (const CueTrack& t : sheet.tracks) {
    if (t.file_index != file_index || t.sector_size == 0) continue;
    if (size == 0)
      size = int32_t(t.sector_size);
    else if (size != int32_t(t.sector_size))
      return -1;
  }
  return size;
}

// ---- Layout ----

// The LBA space is 32 bits; a sheet whose positions and gaps would run past
// it is refused rather than wrapped.
struct Layout {
  DiscImage* image;
  uint64_t lba = 0;
  bool overflow = false;

  void add_segment(uint64_t count, int32_t file_index, uint64_t file_sector) {
    if (lba + count > UINT32_MAX) {
      overflow = true;
      return;
    }
    image->segments.push_back(
        DiscSegment{uint32_t(lba), uint32_t(count), file_index, uint32_t(file_sector)});
    lba += count;
  }
};

bool lay_out(DiscImage* image, const CueSheet& sheet) {
  Layout L{image};
  for (size_t fi = 0; fi < image->files.size(); ++fi) {
    DiscTrackFile& file = image->files[fi];
    uint64_t pos = 0;
    uint64_t n = file.sector_count;
    file.first_lba = uint32_t(L.lba);
    std::vector<const CueTrack*> mine;
    for (const CueTrack& t : sheet.tracks)
      if (t.file_index == fi) mine.push_back(&t);
    for (size_t k = 0; k < mine.size(); ++k) {
      const CueTrack& t = *mine[k];
      uint64_t first = t.has_index0 ? t.index0 : t.index1;
      uint64_t p = std::max(pos, first);
      uint64_t lead_end = std::min(n, p);
      if (lead_end > pos) L.add_segment(lead_end - pos, int32_t(fi), pos);
      uint64_t pregap_lba = L.lba;
      if (t.pregap > 0) L.add_segment(uint64_t(t.pregap), -1, 0);
      uint64_t start = L.lba + (t.index1 > lead_end ? t.index1 - lead_end : 0);
      if (L.overflow || start > UINT32_MAX) return false;
      image->tracks.push_back(
          DiscTrack{uint32_t(t.number), t.audio, uint32_t(start), uint32_t(pregap_lba)});
      if (t.postgap > 0) {
        uint64_t data_end = n;
        if (k + 1 < mine.size()) {
          const CueTrack& next = *mine[k + 1];
          uint64_t next_first = next.has_index0 ? next.index0 : next.index1;
          data_end = std::min(n, std::max(lead_end, next_first));
        }
        if (p < data_end) L.add_segment(data_end - lead_end, int32_t(fi), lead_end);
        L.add_segment(uint64_t(t.postgap), -1, 0);
        pos = data_end;
      } else {
        pos = lead_end;
      }
    }
    if (pos < n) L.add_segment(n - pos, int32_t(fi), pos);
    if (L.overflow) return false;
  }
  image->leadout = uint32_t(L.lba);
  return true;
}

}  // namespace

// ---- Open and reset ----

namespace {
// Empties every field without releasing anything (the caller has released
// or never held the streams and the CHD state).
void clear_fields(DiscImage* image) {
  image->chd = nullptr;
  image->tracks.clear();
  image->files.clear();
  image->segments.clear();
  image->leadout = 0;
  image->volume_label.clear();
  image->data_path.clear();
  image->root_dir_lba = 0;
  image->root_dir_size = 0;
  image->is_open = 0;
}
}  // namespace

void psx_disc_image_init(DiscImage* image) { clear_fields(image); }

void psx_disc_image_reset(DiscImage* image) {
  for (DiscTrackFile& f : image->files) host_file_close(f.stream);
  if (image->chd != nullptr) psx_chd_destroy(image->chd);
  clear_fields(image);
}

void psx_disc_image_close(DiscImage* image) {
  psx_disc_image_reset(image);
  // Drop the lists' and strings' storage too.
  std::vector<DiscTrack>().swap(image->tracks);
  std::vector<DiscTrackFile>().swap(image->files);
  std::vector<DiscSegment>().swap(image->segments);
  std::string().swap(image->volume_label);
  std::string().swap(image->data_path);
}

bool psx_disc_image_sector_geometry(HostFile* stream, uint64_t size, int32_t sheet_sector_size,
                                    uint8_t* raw) {
  switch (sheet_sector_size) {
    case 0: {
      uint8_t head[12];
      size_t got = host_file_seek(stream, 0) ? host_file_read(stream, head, sizeof head) : 0;
      *raw = got == sizeof head ? std::memcmp(head, kSync, sizeof kSync) == 0
                                : size % kRawSectorBytes == 0;
      return true;
    }
    case 2048:
      *raw = 0;
      return true;
    case 2352:
      *raw = 1;
      return true;
    default:  // -1 (tracks disagree), 2336, anything else
      return false;
  }
}

bool disc_image_open(DiscImage* image, const std::string& path) {
  psx_disc_image_reset(image);
  if (path.empty() || !host_file_exists(path.c_str())) return false;
  if (psx_path_has_extension(path, ".chd")) {
    if (!psx_chd_open_tracks(image, path)) {
      psx_disc_image_reset(image);
      return false;
    }
    image->data_path = path;
  } else {
    CueSheet sheet;
    std::vector<std::string> paths;
    if (psx_path_has_extension(path, ".cue")) {
      sheet = psx_cue_parse(path);
      if (!sheet.ok || sheet.files.empty()) return false;
      for (const CueFile& f : sheet.files) {
        if (!f.raw_payload) return false;
        paths.push_back(f.resolved_path);
      }
    } else {
      paths.push_back(path);
    }
    bool ok = true;
    for (size_t i = 0; i < paths.size() && ok; ++i) {
      // A folder opens as a stream on this host; it is no track file.
      HostFileStat st;
      HostFile* stream = host_file_stat(paths[i].c_str(), &st) && !st.is_dir
                             ? host_file_open(paths[i].c_str(), HostOpenMode::kRead)
                             : nullptr;
      if (stream == nullptr) {
        ok = false;
        break;
      }
      image->files.push_back(DiscTrackFile{paths[i], stream, 0, 0, 0, {}, 0, 0});
      DiscTrackFile& f = image->files.back();
      int64_t size = host_file_size(stream);
      if (size < 1 || !psx_disc_image_sector_geometry(stream, uint64_t(size),
                                                      sheet_sector_size(sheet, i), &f.raw)) {
        ok = false;
        break;
      }
      uint64_t count = uint64_t(size) / (f.raw ? kRawSectorBytes : kDataSectorBytes);
      if (count > UINT32_MAX) ok = false;
      f.sector_count = uint32_t(count);
    }
    if (!ok || !lay_out(image, sheet)) {
      psx_disc_image_reset(image);
      return false;
    }
    if (image->tracks.empty()) image->tracks.push_back(DiscTrack{1, 0, 0, 0});
    image->data_path = image->files.front().path;
  }
  image->is_open = 1;
  if (!psx_disc_image_read_volume_descriptor(image)) {
    image->volume_label.clear();
    image->root_dir_lba = 0;
    image->root_dir_size = 0;
  }
  return true;
}

bool psx_disc_image_probe_raw(const std::string& path, uint8_t* raw) {
  if (raw == nullptr) return false;
  std::string file = path;
  int32_t sheet_size = 0;
  if (psx_path_has_extension(path, ".cue")) {
    CueSheet sheet = psx_cue_parse(path);
    if (!sheet.ok || sheet.files.empty()) return false;
    file = sheet.files.front().resolved_path;
    sheet_size = sheet_sector_size(sheet, 0);
  }
  HostFile* stream = host_file_open(file.c_str(), HostOpenMode::kRead);
  if (stream == nullptr) return false;
  int64_t size = host_file_size(stream);
  bool ok = size >= 1 && psx_disc_image_sector_geometry(stream, uint64_t(size), sheet_size, raw);
  host_file_close(stream);
  return ok;
}

// ---- Reads ----

const DiscSegment* psx_disc_image_find_segment(const DiscImage* image, uint32_t lba) {
  for (const DiscSegment& s : image->segments)
    if (lba >= s.start_lba && lba - s.start_lba < s.count) return &s;
  return nullptr;
}

bool psx_disc_image_read_data_sector(DiscImage* image, uint32_t lba, uint8_t* dst) {
  if (dst == nullptr || !image->is_open) return false;
  if (image->chd != nullptr) {
    uint8_t frame[kRawSectorBytes];
    uint32_t type = 0;
    if (!psx_chd_read_frame(image->chd, lba, frame, &type)) return false;
    size_t at = type == kChdMode1 || type == kChdMode1Raw ? 16 : 24;
    std::memcpy(dst, frame + at, kDataSectorBytes);
    return true;
  }
  const DiscSegment* s = psx_disc_image_find_segment(image, lba);
  if (s == nullptr) return false;
  if (s->file_index < 0) {
    std::memset(dst, 0, kDataSectorBytes);
    return true;
  }
  DiscTrackFile& f = image->files[size_t(s->file_index)];
  uint64_t sector = uint64_t(lba - s->start_lba) + s->file_sector;
  uint64_t offset =
      f.raw ? sector * kRawSectorBytes + kRawUserDataOffset : sector * kDataSectorBytes;
  return read_file_bytes(&f, offset, dst, kDataSectorBytes);
}

bool psx_disc_image_read_raw_sector(DiscImage* image, uint32_t lba, uint8_t* dst) {
  if (dst == nullptr || !image->is_open) return false;
  if (image->chd != nullptr) {
    uint32_t type = 0;
    return psx_chd_read_frame(image->chd, lba, dst, &type);
  }
  const DiscSegment* s = psx_disc_image_find_segment(image, lba);
  if (s == nullptr) return false;
  if (s->file_index < 0) {
    std::memset(dst, 0, kRawSectorBytes);
    return true;
  }
  DiscTrackFile& f = image->files[size_t(s->file_index)];
  if (!f.raw) return false;
  uint64_t sector = uint64_t(lba - s->start_lba) + s->file_sector;
  return read_file_bytes(&f, sector * kRawSectorBytes, dst, kRawSectorBytes);
}

// ---- Track queries ----

namespace {
const DiscTrack* find_track(const DiscImage* image, int number) {
  for (const DiscTrack& t : image->tracks)
    if (int64_t(t.number) == number) return &t;
  return nullptr;
}
}  // namespace

int psx_disc_image_track_count(const DiscImage* image) { return int(image->tracks.size()); }

uint32_t psx_disc_image_track_start(const DiscImage* image, int track_number) {
  const DiscTrack* t = find_track(image, track_number);
  return t != nullptr ? t->start_lba : 0;
}

int psx_disc_image_track_type(const DiscImage* image, int track_number) {
  const DiscTrack* t = find_track(image, track_number);
  return t != nullptr ? t->audio : 0;
}

uint32_t psx_disc_image_track_pregap(const DiscImage* image, int track_number) {
  const DiscTrack* t = find_track(image, track_number);
  return t != nullptr ? t->pregap_lba : 0;
}

uint32_t psx_disc_image_leadout(const DiscImage* image) {
  if (!image->is_open) return 0;
  if (image->chd != nullptr) return psx_chd_total_frames(image->chd);
  return image->leadout;
}
