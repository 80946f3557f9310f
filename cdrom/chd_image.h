// CHD images: the compressed disc format, opened through libchdr, turned into
// the disc image's track list and read frame by frame.  Used only by the disc
// image (cdrom/disc_image.cpp).
#pragma once
#include <cstdint>
#include <string>

struct DiscImage;
struct ChdState;

// Track types of the CHD metadata, by their index in the TYPE table.
enum ChdTrackType : uint32_t {
  kChdMode1 = 0,
  kChdMode1Raw = 1,
  kChdMode2 = 2,
  kChdMode2Form1 = 3,
  kChdMode2Form2 = 4,
  kChdMode2FormMix = 5,
  kChdMode2Raw = 6,
  kChdAudio = 7,
};

// Opens the CHD and gives the (reset) image its tracks and CHD state.
[[nodiscard]] bool psx_chd_open_tracks(DiscImage* image, const std::string& path);
// One raw 2352-byte sector; zeros for a range the CHD does not store.
[[nodiscard]] bool psx_chd_read_frame(ChdState* state, uint32_t lba, uint8_t* dst,
                                      uint32_t* track_type);
// Sectors of the whole disc (its lead-out LBA).
uint32_t psx_chd_total_frames(const ChdState* state);
// Closes the CHD and frees the state.
void psx_chd_destroy(ChdState* state);
