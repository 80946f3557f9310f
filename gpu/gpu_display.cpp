// Display geometry (DisplayInfo), the 24-bit picture edge, and the display
// pixel fetch with its lazily built CRT lookup table.
#include "gpu/gpu_display.h"

#include <algorithm>

#include "gpu/crt_lut.h"
#include "gpu/gpu_state.h"
#include "gpu/vram.h"
#include "platform/host_env.h"

namespace {

// The lookup decision is cached in `built`, so the environment is read once
// per rebuild rather than per pixel.
struct DisplayLookup {
  int32_t screen_mode;  // 0-3, set by psx_gpu_set_screen_mode
  uint8_t built;        // the decision below is current
  uint8_t* table;       // null: raw conversion
};
DisplayLookup g_lookup;

const uint8_t* lookup_table() {
  DisplayLookup& l = g_lookup;
  if (l.built != 0) return l.table;
  l.built = 1;
  psx_crt_lut_free(l.table);
  l.table = nullptr;
  int32_t mode = l.screen_mode;
  if (const char* env = host_env_get("PSX_SCREEN"); env != nullptr) (void)psx_crt_profile_parse(env, &mode);
  if (mode == kCrtRaw) return nullptr;
  CrtLutConfig config{mode, -1.0, 0};
  l.table = psx_crt_lut_build(&config);
  if (l.table != nullptr && psx_crt_lut_is_identity(l.table) != 0) {
    psx_crt_lut_free(l.table);
    l.table = nullptr;
  }
  return l.table;
}

// Byte k of a 2048-byte VRAM line (pixels little-endian).
uint8_t line_byte(const uint16_t* line, uint32_t k) { return uint8_t(line[k >> 1] >> ((k & 1) * 8)); }

}  // namespace

void psx_gpu_get_display_info(DisplayInfo* info) {
  const GpuState& s = g_gpu;
  info->x = s.display_area_x;
  info->y = s.display_area_y;
  info->is_24bit = s.display_depth & 1;
  info->disabled = s.display_disabled;

  static constexpr uint32_t kDivider[4] = {10, 8, 5, 4};
  static constexpr uint32_t kDefaultWidth[4] = {256, 320, 512, 640};
  uint32_t divider = s.hres2 != 0 ? 7 : kDivider[s.hres1 & 3];
  uint32_t w = s.hres2 != 0 ? 368 : kDefaultWidth[s.hres1 & 3];
  if (s.h_display_x2 > s.h_display_x1) {
    w = ((s.h_display_x2 - s.h_display_x1) / divider + 2) & ~3u;
    if (w == 0) w = 4;
  }
  info->width = std::min(w, 640u);

  bool pal = s.video_mode != 0;
  int32_t top = pal ? 20 : 16, last = pal ? 308 : 256, frame_std = pal ? 288 : 240;
  int32_t visible = 240, frame = 240, first = 0, clipped = 0, centre = 0;
  int32_t y1 = int32_t(s.v_display_y1), y2 = int32_t(s.v_display_y2);
  if (s.v_display_y2 > s.v_display_y1) {
    int32_t first_abs = std::max(y1, top);
    int32_t last_abs = std::min(std::max(y2, top), last);
    frame = frame_std;
    if (last_abs <= first_abs) {
      visible = 0;
    } else {
      visible = last_abs - first_abs;
      first = first_abs - top;
      clipped = std::max(top - y1, 0);
      centre = int16_t(int16_t(first_abs + last_abs - (pal ? 326 : 272)) / 2);
    }
  }
  if (s.vres != 0) {
    visible *= 2;
    frame *= 2;
    first *= 2;
    clipped *= 2;
    centre = int32_t(uint32_t(centre) << 1);
  }
  if (info->is_24bit == 0) {
    info->height = uint32_t(std::min(visible, 512));
    info->frame_height = info->height;
    info->first_line = 0;
    info->clipped_top_lines = 0;
  } else {
    info->first_line = uint32_t(std::min(first, frame));
    info->height = first < frame ? uint32_t(std::min(visible, frame - int32_t(info->first_line))) : 0;
    info->frame_height = uint32_t(frame);
    info->clipped_top_lines = uint32_t(clipped);
  }
  info->center_offset = centre;
}

uint32_t psx_gpu_fmv_visible_width(uint32_t x, uint32_t w) {
  if (w == 0 || (g_gpu.display_depth & 1) == 0) return w;
  uint32_t edge = g_gpu.fmv_right_edge, start = x & 1023;
  if (edge == 0 || edge <= start) return 0;
  uint32_t bytes = 2 * (edge - start);
  return bytes >= 3 ? std::min(w, bytes / 3) : 0;
}

void psx_gpu_fmv_edge_clear() { g_gpu.fmv_right_edge = 0; }

int psx_gpu_display_change_step() {
  if (g_gpu.display_change_countdown <= 0) return 0;
  g_gpu.display_change_countdown--;
  return 1;
}

void psx_gpu_ack_display_change() { g_gpu.display_change_countdown = 0; }

void psx_gpu_set_screen_mode(int mode) {
  int32_t m = mode >= 0 && mode < 4 ? mode : 0;
  if (m == g_lookup.screen_mode) return;
  g_lookup.screen_mode = m;
  g_lookup.built = 0;
}

void display_pixel_fetch(const uint16_t* vram, const DisplayInfo* info, int x, int y, uint8_t* r, uint8_t* g,
                         uint8_t* b) {
  if (info->is_24bit != 0) {
    uint32_t o = 3u * uint32_t(x) + 2u * (info->x & 1023);
    if (o > 2045) {
      *r = *g = *b = 0;
      return;
    }
    const uint16_t* line = vram + ((uint32_t(y) + info->y) & 511) * kVramWidth;
    *r = line_byte(line, o);
    *g = line_byte(line, o + 1);
    *b = line_byte(line, o + 2);
    return;
  }
  uint16_t pixel = vram[((uint32_t(y) + info->y) & 511) * kVramWidth + ((uint32_t(x) + info->x) & 1023)];
  if (const uint8_t* table = lookup_table(); table != nullptr) {
    psx_crt_lut_lookup(table, pixel, r, g, b);
    return;
  }
  *r = uint8_t((pixel & 0x1F) << 3);
  *g = uint8_t(((pixel >> 5) & 0x1F) << 3);
  *b = uint8_t(((pixel >> 10) & 0x1F) << 3);
}

void psx_gpu_fetch_display_pixel(const DisplayInfo* info, int x, int y, uint8_t* r, uint8_t* g, uint8_t* b) {
  display_pixel_fetch(g_vram, info, x, y, r, g, b);
}

uint32_t psx_gpu_display_pixel_argb(const DisplayInfo* info, int x, int y) {
  uint8_t r = 0, g = 0, b = 0;
  display_pixel_fetch(g_vram, info, x, y, &r, &g, &b);
  return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

void psx_gpu_display_row_24bit(const DisplayInfo* info, int line, uint32_t* out, int count) {
  uint32_t s = (2 * info->x) & 0x7FE;
  int n = 0;
  if (s != 2046) {
    n = std::min(int(uint16_t(2045 - s) / 3 + 1), count);
    const uint16_t* row = g_vram + ((uint32_t(line) + info->y) & 511) * kVramWidth;
    for (int i = 0; i < n; i++) {
      uint32_t k = s + 3 * uint32_t(i);
      out[i] = 0xFF000000u | uint32_t(line_byte(row, k)) << 16 | uint32_t(line_byte(row, k + 1)) << 8 |
               line_byte(row, k + 2);
    }
  }
  for (int i = std::max(n, 0); i < count; i++) out[i] = 0xFF000000u;
}

void psx_gpu_display_reset_for_tests() {
  psx_crt_lut_free(g_lookup.table);
  g_lookup = DisplayLookup{};
}
