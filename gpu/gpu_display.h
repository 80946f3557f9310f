// Display geometry and pixel fetch: the GP1 display registers turned into
// the visible picture (`DisplayInfo`), the right edge of a 24-bit picture
// that has really been uploaded, and displayed pixels read out as 8-bit
// RGB, optionally through the CRT colour lookup table that the screen mode
// ("PSX_SCREEN" overrides it) selects.
#pragma once
#include <cstdint>

struct DisplayInfo {
  uint32_t x;                  // display start x in VRAM
  uint32_t y;                  // display start y in VRAM
  uint32_t width;              // displayed width in pixels, at most 640
  uint32_t height;             // displayed height in lines
  uint32_t frame_height;       // 24-bit: standard frame height (240/288, doubled at 480 lines); 15-bit: height
  uint32_t first_line;         // 24-bit: line of the standard frame where the picture starts; 15-bit: 0
  uint32_t clipped_top_lines;  // 24-bit: lines of the range above the standard top; 15-bit: 0
  int32_t center_offset;       // picture centre minus standard centre, in lines
  uint32_t is_24bit;           // display_depth & 1
  uint32_t disabled;           // display_disabled
};
static_assert(sizeof(DisplayInfo) == 40, "ten 32-bit fields");

void psx_gpu_get_display_info(DisplayInfo* info);
// Width of a 24-bit picture at VRAM x backed by uploaded data; w when w is
// 0 or the display is 15-bit.
[[nodiscard]] uint32_t psx_gpu_fmv_visible_width(uint32_t x, uint32_t w);
void psx_gpu_fmv_edge_clear();
// 1 (and one frame fewer to skip) while frames after a 24-bit height change
// must not be presented, else 0.
[[nodiscard]] int psx_gpu_display_change_step();
void psx_gpu_ack_display_change();
// 0 raw, 1 crt, 2 composite, 3 trinitron; 4 and above mean raw.
void psx_gpu_set_screen_mode(int mode);

// One displayed pixel (x, y relative to the display start) of a VRAM image.
void display_pixel_fetch(const uint16_t* vram, const DisplayInfo* info, int x, int y, uint8_t* r, uint8_t* g,
                         uint8_t* b);
void psx_gpu_fetch_display_pixel(const DisplayInfo* info, int x, int y, uint8_t* r, uint8_t* g, uint8_t* b);
// 0xFF000000 | r << 16 | g << 8 | b.
[[nodiscard]] uint32_t psx_gpu_display_pixel_argb(const DisplayInfo* info, int x, int y);
// One line of a 24-bit display as count ARGB words (opaque black past the
// VRAM line's end).
void psx_gpu_display_row_24bit(const DisplayInfo* info, int line, uint32_t* out, int count);

// Frees the lookup table and forgets the screen mode (tests).
void psx_gpu_display_reset_for_tests();
