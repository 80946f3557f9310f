// Software widescreen side buffers: up to four surfaces wider than the
// game's 4:3 display buffer, each accompanying one display buffer of VRAM
// (its key is the buffer's VRAM x).  While one is selected every primitive
// is also drawn into it, shifted so the display buffer lands in its middle
// with a margin M on each side; primitives the widescreen engine classifies
// for widening are stretched across the whole width instead.
//
// Placement of a 1x x coordinate: (x + M + shift - K) * s; y: y * s.
// Stretch: centre Z = K + (W - 2M)/2, factor W / (W - 2M) (or percent/100),
// x' = round((x - Z) * F + Z), halves away from zero.
#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "gpu/soft_raster_internal.h"
#include "gpu/ws_classify.h"

void sw_wide_release_all() {
  for (int i = 0; i < kSwWideSlots; ++i) {
    g_sw.wide_key[i] = -1;
    std::free(g_sw.wide_buf[i]);
    g_sw.wide_buf[i] = nullptr;
  }
  g_sw.wide_target = nullptr;
}

namespace {
uint16_t* find_buffer(int key) {
  if (g_sw.wide_width <= 0) return nullptr;
  for (int i = 0; i < kSwWideSlots; ++i)
    if (g_sw.wide_buf[i] != nullptr && g_sw.wide_key[i] == key) return g_sw.wide_buf[i];
  return nullptr;
}

void fill_row_range(uint16_t* buf, int row_len, int row, int c0, int c1, uint16_t colour) {
  uint16_t* p = buf + static_cast<size_t>(row) * static_cast<size_t>(row_len);
  for (int c = c0; c < c1; ++c) p[c] = colour;
}

void convert_rows(uint32_t* dst, int pitch_bytes, const uint16_t* buf, int row_len, int rows, int first_row,
                  int height) {
  for (int i = 0; i < rows; ++i) {
    int src_row = first_row + i;
    src_row = src_row < 0 ? 0 : (src_row > height - 1 ? height - 1 : src_row);
    const uint16_t* in = buf + static_cast<size_t>(src_row) * static_cast<size_t>(row_len);
    uint32_t* out =
        reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) + static_cast<std::ptrdiff_t>(i) * pitch_bytes);
    for (int j = 0; j < row_len; ++j) out[j] = sw_pixel_to_rgb32(in[j]);
  }
}
}  // namespace

void psx_sw_set_wide_layout(int width, int margin) {
  if (width > 0 && width == g_sw.wide_width) {
    g_sw.wide_margin = margin;
    return;
  }
  sw_wide_release_all();
  g_sw.wide_width = width > 0 ? width : 0;
  g_sw.wide_margin = width > 0 ? margin : 0;
}

int psx_sw_set_wide_params(int enable, int shift, int left_clip, int right_clip) {
  int sh = enable ? shift : 0, l = enable ? left_clip : 0, r = enable ? right_clip : 0;
  if (g_sw.wide_enable == enable && g_sw.wide_shift == sh && g_sw.wide_left_clip == l &&
      g_sw.wide_right_clip == r)
    return 0;
  g_sw.wide_enable = enable;
  g_sw.wide_shift = sh;
  g_sw.wide_left_clip = l;
  g_sw.wide_right_clip = r;
  return 0;
}

uint16_t* sw_wide_buffer_for_key(int key) {
  if (g_sw.wide_width <= 0) return nullptr;
  if (uint16_t* b = find_buffer(key)) return b;
  for (int i = 0; i < kSwWideSlots; ++i) {
    if (g_sw.wide_buf[i] != nullptr) continue;
    size_t pixels = static_cast<size_t>(g_sw.wide_width) * g_sw.scale * 512 * static_cast<size_t>(g_sw.scale);
    uint16_t* b = static_cast<uint16_t*>(std::calloc(pixels, sizeof(uint16_t)));
    if (b == nullptr) return nullptr;
    g_sw.wide_buf[i] = b;
    g_sw.wide_key[i] = key;
    return b;
  }
  return nullptr;  // all four slots hold buffers: nothing is evicted
}

void* psx_sw_select_wide_target(int key) {
  g_sw.wide_target = sw_wide_buffer_for_key(key);
  g_sw.wide_target_key = key;
  return g_sw.wide_target;
}

int psx_sw_clear_wide_target() {
  g_sw.wide_target = nullptr;
  return 0;
}

void* psx_sw_fill_wide_rows(int key, int top, int rows, uint16_t colour) {
  uint16_t* buf = sw_wide_buffer_for_key(key);
  if (buf == nullptr) return nullptr;
  const int s = g_sw.scale, row_len = g_sw.wide_width * s;
  int64_t r0 = static_cast<int64_t>(top) * s;
  int64_t r1 = (static_cast<int64_t>(top) + rows) * s;
  if (r0 < 0) r0 = 0;
  if (r1 > 512 * s) r1 = 512 * s;
  for (int64_t r = r0; r < r1; ++r) fill_row_range(buf, row_len, static_cast<int>(r), 0, row_len, colour);
  return buf;
}

void psx_sw_fill_wide_margins(int key, int top, int rows, uint16_t colour, int flags) {
  uint16_t* buf = sw_wide_buffer_for_key(key);
  if (buf == nullptr) return;
  const int s = g_sw.scale, row_len = g_sw.wide_width * s, m = g_sw.wide_margin * s;
  if (m <= 0 || 2 * m >= row_len) return;
  int64_t r0 = static_cast<int64_t>(top) * s;
  int64_t r1 = (static_cast<int64_t>(top) + rows) * s;
  if (r0 < 0) r0 = 0;
  if (r1 > 512 * s) r1 = 512 * s;
  for (int64_t r = r0; r < r1; ++r) {
    if (flags & 1) fill_row_range(buf, row_len, static_cast<int>(r), 0, m, colour);
    if (flags & 2) fill_row_range(buf, row_len, static_cast<int>(r), row_len - m, row_len, colour);
  }
}

int psx_sw_render_wide_display(uint32_t* dst, int pitch_bytes, int key, int top, int rows) {
  uint16_t* buf = find_buffer(key);
  if (buf == nullptr || dst == nullptr || rows <= 0) return 0;
  const int s = g_sw.scale, row_len = g_sw.wide_width * s;
  convert_rows(dst, pitch_bytes, buf, row_len, rows * s, top * s, 512 * s);
  return row_len * rows * s;
}

int psx_sw_wide_dump_full(uint32_t* dst, int capacity_pixels, int* width, int* height, int key) {
  uint16_t* buf = find_buffer(key);
  if (buf == nullptr || dst == nullptr) return 0;
  const int s = g_sw.scale, row_len = g_sw.wide_width * s, h = 512 * s;
  if (static_cast<int64_t>(capacity_pixels) < static_cast<int64_t>(row_len) * h) return 0;
  convert_rows(dst, row_len * 4, buf, row_len, h, 0, h);
  if (width != nullptr) *width = row_len;
  if (height != nullptr) *height = h;
  return row_len * h;
}

int psx_sw_wide_width() { return g_sw.wide_width; }

bool sw_wide_stretch_applies() {
  if (!g_sw.wide_stretch_on || g_sw.wide_width <= 0) return false;
  if (psx_ws_prim_wide_class() == 0) return false;
  return 2 * g_sw.wide_margin < g_sw.wide_width;
}

int sw_wide_stretch_x(int x) {
  const int inner = g_sw.wide_width - 2 * g_sw.wide_margin;
  const float z = static_cast<float>(g_sw.wide_target_key) + static_cast<float>(inner) * 0.5f;
  const float f = g_sw.wide_stretch_pct < 1 ? static_cast<float>(g_sw.wide_width) / static_cast<float>(inner)
                                            : static_cast<float>(g_sw.wide_stretch_pct) / 100.0f;
  return static_cast<int>(std::round((static_cast<float>(x) - z) * f + z));
}
