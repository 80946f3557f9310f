// The present image ring: small RGB565 pictures (120 rows, at most 720
// wide) of the last 600 presented images, each with the caller's tag and a
// capture number.  Its 103.7 MB are taken on first use.
#pragma once
#include <cstdint>

constexpr int32_t kPresentRingSlots = 600;
constexpr int32_t kPresentRingRows = 120;
constexpr int32_t kPresentRingMaxWidth = 720;

// 1 when the ring is enabled and its storage exists (allocated if needed).
[[nodiscard]] int psx_present_ring_ensure();
// 120 rows of an RGBA image, top-down or (bottom_up) from row 119 upward.
void psx_present_ring_capture_rows(int32_t tag, const uint8_t* rgba, int32_t width, int32_t stride_bytes,
                                   int32_t bottom_up);
// A BGRA image box-averaged to 120 rows and width * 120 / height columns.
void psx_present_ring_capture_scaled(int32_t tag, const uint8_t* bgra, int32_t width, int32_t height,
                                     int32_t stride_pixels);
void psx_present_ring_set_disabled(int32_t disabled);
[[nodiscard]] int32_t psx_present_ring_disabled();
// Minimum and maximum tag of the valid slots; answers their number.
int32_t psx_present_ring_tag_stats(int32_t* min_tag, int32_t* max_tag, int32_t* count);
// Minimum and maximum capture number; answers the maximum.
int32_t psx_present_ring_seq_stats(int32_t* min_seq, int32_t* max_seq);
// A new RGB888 copy (caller frees with std::free) of the first slot holding
// the tag / capture number; 0 when none.
[[nodiscard]] int psx_present_ring_get_by_tag(int32_t tag, uint8_t** pixels, int32_t* width, int32_t* height);
[[nodiscard]] int psx_present_ring_get_by_seq(int32_t seq, uint8_t** pixels, int32_t* width, int32_t* height,
                                              int32_t* tag);
