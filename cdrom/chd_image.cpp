// CHD disc images: the open step (header checks, the metadata walk that
// builds segments and tracks) and the frame read with its one-hunk cache.
#include "cdrom/chd_image.h"
#include "cdrom/disc_image.h"

#include <cstdio>
#include <cstring>
#include <memory>

const ChdTrackTypeInfo kChdTrackTypes[kChdTrackTypeCount] = {
    {"MODE1", 0, 16},       {"MODE1_RAW", 0, 16},      {"MODE2", 0, 24},
    {"MODE2_FORM1", 0, 24}, {"MODE2_FORM2", 0, 24},    {"MODE2_FORM_MIX", 0, 24},
    {"MODE2_RAW", 0, 24},   {"AUDIO", 1, 24},
};

namespace {

constexpr uint32_t kTagCht2 = chd_make_tag('C', 'H', 'T', '2');
constexpr uint32_t kTagChtr = chd_make_tag('C', 'H', 'T', 'R');
constexpr int kMaxTracks = 99;

int track_type_index(const char* word) {
  for (int i = 0; i < int(kChdTrackTypeCount); ++i) {
    if (std::strcmp(word, kChdTrackTypes[i].name) == 0) return i;
  }
  return -1;
}

// Walks the track metadata into segments and tracks.
bool build_layout(ChdState* st, std::vector<DiscTrack>* tracks) {
  uint64_t lba = 0;    // next LBA of the disc
  uint64_t frame = 0;  // next CHD frame
  for (int i = 0; i < kMaxTracks; ++i) {
    char text[256] = {};
    int number = 0, frames = 0, pregap = 0, postgap = 0;
    char type[64] = {}, subtype[64] = {}, pgtype[64] = {}, pgsub[64] = {};
    bool cht2 = chd_file_metadata(st->chd, kTagCht2, uint32_t(i), text, 255, nullptr) ==
                kChdErrNone;
    if (cht2) {
      if (std::sscanf(text,
                      "TRACK:%d TYPE:%63s SUBTYPE:%63s FRAMES:%d PREGAP:%d PGTYPE:%63s "
                      "PGSUB:%63s POSTGAP:%d",
                      &number, type, subtype, &frames, &pregap, pgtype, pgsub, &postgap) != 8) {
        return false;
      }
    } else {
      std::memset(text, 0, sizeof text);
      ChdError err = chd_file_metadata(st->chd, kTagChtr, uint32_t(i), text, 255, nullptr);
      if (err == kChdErrMetadataNotFound) break;
      if (err != kChdErrNone) return false;
      if (std::sscanf(text, "TRACK:%d TYPE:%63s SUBTYPE:%63s FRAMES:%d", &number, type, subtype,
                      &frames) != 4) {
        return false;
      }
    }
    const int type_index = track_type_index(type);
    if (number != i + 1 || frames <= 0 || type_index < 0) return false;
    const uint32_t ttype = uint32_t(type_index);
    const uint8_t audio = kChdTrackTypes[ttype].audio;

    ChdSegment data{};
    DiscTrack track{uint32_t(number), audio, 0, 0};
    uint64_t next_lba;
    if (cht2 && pregap > 0 && (pgtype[0] == 'V' || pgtype[0] == 'v')) {
      // The pregap is stored as the first frames of the track.
      const uint64_t pregap_in = uint64_t(frames < pregap ? frames : pregap);
      data = {uint32_t(lba), uint32_t(frames), frame, ttype, 1};
      track.start_lba = uint32_t(lba + pregap_in);
      track.pregap_lba = uint32_t(lba);
      next_lba = lba + uint64_t(frames);
    } else if (cht2 && pregap > 0) {
      // The pregap is not in the file: it reads as zeros.
      st->segments.push_back({uint32_t(lba), uint32_t(pregap), 0, ttype, 0});
      data = {uint32_t(lba + uint64_t(pregap)), uint32_t(frames), frame, ttype, 1};
      track.start_lba = uint32_t(lba + uint64_t(pregap));
      track.pregap_lba = uint32_t(lba);
      next_lba = lba + uint64_t(pregap) + uint64_t(frames);
    } else {
      data = {uint32_t(lba), uint32_t(frames), frame, ttype, 1};
      track.start_lba = track.pregap_lba = uint32_t(lba);
      next_lba = lba + uint64_t(frames);
    }
    // The disc's LBAs are 32-bit; metadata running past them is damaged.
    if (next_lba > UINT32_MAX) return false;
    st->segments.push_back(data);
    tracks->push_back(track);
    lba = next_lba;
    // Tracks start on a multiple of 4 frames inside the CHD.
    frame = (frame + uint64_t(frames) + 3) & ~uint64_t(3);
  }
  if (tracks->empty()) return false;
  st->total_frames = uint32_t(lba);
  return true;
}

}  // namespace

ChdState* psx_chd_open(const std::string& path, std::vector<DiscTrack>* tracks) {
  if (tracks == nullptr) return nullptr;
  auto st = std::make_unique<ChdState>();
  if (chd_file_open(path.c_str(), &st->chd) != kChdErrNone) return nullptr;
  const ChdHeader* header = chd_file_header(st->chd);
  if (header == nullptr || header->hunk_bytes == 0 || header->hunk_bytes % kChdFrameBytes != 0) {
    return nullptr;
  }
  st->hunk_bytes = header->hunk_bytes;
  st->frames_per_hunk = header->hunk_bytes / kChdFrameBytes;
  st->hunk.assign(st->hunk_bytes, 0);
  std::vector<DiscTrack> built;
  if (!build_layout(st.get(), &built)) return nullptr;
  *tracks = std::move(built);
  return st.release();
}

uint32_t psx_chd_total_frames(const ChdState* state) {
  return state != nullptr ? state->total_frames : 0;
}

void psx_chd_destroy(ChdState* state) { delete state; }

bool psx_chd_read_frame(ChdState* st, uint32_t lba, uint8_t* dst, uint32_t* track_type) {
  if (st == nullptr || dst == nullptr) return false;
  const ChdSegment* seg = nullptr;
  for (const ChdSegment& s : st->segments) {
    if (lba >= s.start_lba && lba - s.start_lba < s.count) {
      seg = &s;
      break;
    }
  }
  if (seg == nullptr) return false;
  if (track_type != nullptr) *track_type = seg->track_type;
  if (seg->stored == 0) {
    std::memset(dst, 0, 2352);
    return true;
  }
  const uint64_t f = seg->chd_frame + (lba - seg->start_lba);
  const uint64_t hunk = f / st->frames_per_hunk;
  const uint64_t offset = (f % st->frames_per_hunk) * kChdFrameBytes;
  if (hunk > UINT32_MAX || offset + 2352 > st->hunk.size()) return false;
  if (int64_t(hunk) != st->cached_hunk) {
    if (chd_file_read_hunk(st->chd, uint32_t(hunk), st->hunk.data()) != kChdErrNone) {
      st->cached_hunk = -1;
      return false;
    }
    st->cached_hunk = int32_t(hunk);
  }
  const uint8_t* src = st->hunk.data() + offset;
  if (seg->track_type == kChdAudio) {
    for (size_t i = 0; i < 2352; i += 2) {
      dst[i] = src[i + 1];
      dst[i + 1] = src[i];
    }
  } else {
    std::memcpy(dst, src, 2352);
  }
  return true;
}

bool psx_chd_open_tracks(DiscImage* image, const std::string& path) {
  std::vector<DiscTrack> tracks;
  ChdState* state = psx_chd_open(path, &tracks);
  if (state == nullptr) return false;
  image->chd = state;
  image->tracks = std::move(tracks);
  return true;
}
