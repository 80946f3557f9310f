// Software VRAM operations that move contents rather than rasterize: the
// GP0 fill, VRAM-to-VRAM copy, poke and read, CPU-to-VRAM upload, read-back
// and the display read-out at 1x and at the internal scale.  Each keeps the
// scaled buffer in step with VRAM and marks the VRAM rows it writes; none
// touches the side buffers.  Every coordinate wraps at 1024 x 512.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "gpu/soft_raster_internal.h"

namespace {

// Fills the s x s block of the scaled buffer at scaled (sx, sy), each
// coordinate taken modulo the buffer's size.
void scaled_block(int sx, int sy, int s, uint16_t value) {
  const int sw = g_sw.scaled_width, sh = g_sw.scaled_height;
  for (int r = 0; r < s; ++r) {
    uint16_t* row = g_sw.scaled + static_cast<size_t>((sy + r) % sh) * static_cast<size_t>(sw);
    for (int t = 0; t < s; ++t) row[(sx + t) % sw] = value;
  }
}

inline bool dirty_on() { return g_vram_dirty.tracking != 0; }

}  // namespace

void psx_sw_fill_rect(int x, int y, int w, int h, uint16_t colour) {
  if (w <= 0 || h <= 0 || g_sw.vram == nullptr) return;
  const int x0 = x & 1023, y0 = y & 511;
  for (int i = 0; i < h; ++i) {
    uint16_t* row = g_sw.vram + static_cast<size_t>((y0 + i) & 511) * 1024;
    if (x0 + w <= 1024) {
      std::fill(row + x0, row + x0 + w, colour);
    } else {
      for (int k = 0; k < w; ++k) row[(x0 + k) & 1023] = colour;
    }
  }
  psx_sw_dirty_mark_rect(x0, y0, w, h);
  if (g_sw.scaled != nullptr) {
    const int s = g_sw.scale, sw = g_sw.scaled_width, sh = g_sw.scaled_height;
    const int sx = x0 * s, sy = y0 * s;
    const int64_t bw = static_cast<int64_t>(w) * s, bh = static_cast<int64_t>(h) * s;
    for (int64_t i = 0; i < bh; ++i) {
      uint16_t* row = g_sw.scaled + static_cast<size_t>((sy + i) % sh) * static_cast<size_t>(sw);
      if (sx + bw <= sw) {
        std::fill(row + sx, row + sx + bw, colour);
      } else {
        for (int64_t k = 0; k < bw; ++k) row[(sx + k) % sw] = colour;
      }
    }
  }
}

void psx_sw_copy_rect(int src_x, int src_y, int dst_x, int dst_y, int w, int h) {
  if (g_sw.vram == nullptr || h <= 0) return;
  const int s = g_sw.scale;
  const int sw = g_sw.scaled_width, sh = g_sw.scaled_height;
  uint16_t* block = nullptr;  // s x (s*w) scaled pixels of one source row
  if (g_sw.scaled != nullptr && w > 0)
    block = static_cast<uint16_t*>(std::malloc(static_cast<size_t>(s) * s * static_cast<size_t>(w) * 2));
  uint16_t line[1024];
  const uint16_t check = g_sw.check_mask ? 0x8000 : 0;
  const uint16_t setbit = g_sw.set_mask ? 0x8000 : 0;
  // Widths above 1024 read the same source columns again; the row buffer
  // holds one VRAM row, so they are taken from it modulo 1024.
  const int line_w = std::min(w, 1024);
  for (int i = 0; i < h; ++i) {
    const int sy = (src_y + i) & 511, dy = (dst_y + i) & 511;
    if (w > 0) {
      const uint16_t* srow = g_sw.vram + static_cast<size_t>(sy) * 1024;
      for (int k = 0; k < line_w; ++k) line[k] = srow[(src_x + k) & 1023];
      if (block != nullptr) {
        for (int r = 0; r < s; ++r) {
          const uint16_t* srow_s = g_sw.scaled + static_cast<size_t>((sy * s + r) % sh) * static_cast<size_t>(sw);
          uint16_t* brow = block + static_cast<size_t>(r) * s * static_cast<size_t>(w);
          for (int k = 0; k < w; ++k) {
            const int c = ((src_x + k) & 1023) * s;
            for (int t = 0; t < s; ++t) brow[k * s + t] = srow_s[(c + t) % sw];
          }
        }
      }
      uint16_t* drow = g_sw.vram + static_cast<size_t>(dy) * 1024;
      for (int k = 0; k < w; ++k) {
        uint16_t* d = drow + ((dst_x + k) & 1023);
        if (*d & check) continue;
        *d = static_cast<uint16_t>(line[k % 1024] | setbit);
        if (block != nullptr) {
          const int c = ((dst_x + k) & 1023) * s;
          for (int r = 0; r < s; ++r) {
            uint16_t* drow_s = g_sw.scaled + static_cast<size_t>((dy * s + r) % sh) * static_cast<size_t>(sw);
            const uint16_t* brow = block + static_cast<size_t>(r) * s * static_cast<size_t>(w);
            for (int t = 0; t < s; ++t) drow_s[(c + t) % sw] = static_cast<uint16_t>(brow[k * s + t] | setbit);
          }
        }
      }
    }
    if (dirty_on()) psx_sw_dirty_mark_row(static_cast<unsigned>(dy));
  }
  std::free(block);
}

void psx_sw_poke(int x, int y, uint16_t value) {
  if (g_sw.vram == nullptr) return;
  g_sw.vram[static_cast<size_t>(y & 511) * 1024 + (x & 1023)] = value;
  if (dirty_on()) psx_sw_dirty_mark_row(static_cast<unsigned>(y & 511));
  if (g_sw.scaled != nullptr) scaled_block((x & 1023) * g_sw.scale, (y & 511) * g_sw.scale, g_sw.scale, value);
}

uint16_t psx_sw_vram_read(int x, int y) {
  if (g_sw.vram == nullptr) return 0;
  return g_sw.vram[static_cast<size_t>(y & 511) * 1024 + (x & 1023)];
}

void psx_sw_upload_vram(int x, int y, int w, int h, const uint16_t* src) {
  if (w <= 0 || h <= 0 || src == nullptr || g_sw.vram == nullptr) return;
  if (x == 0 && y == 0 && w == 1024 && h == 512) {
    std::memcpy(g_sw.vram, src, 1024 * 512 * sizeof(uint16_t));
    psx_sw_dirty_mark_all();
    if (g_sw.scaled != nullptr && g_sw.scale >= 2) {
      const int s = g_sw.scale, sw = g_sw.scaled_width;
      for (int yy = 0; yy < 512; ++yy) {
        uint16_t* first = g_sw.scaled + static_cast<size_t>(yy * s) * static_cast<size_t>(sw);
        const uint16_t* vrow = g_sw.vram + static_cast<size_t>(yy) * 1024;
        for (int xx = 0; xx < 1024; ++xx)
          for (int t = 0; t < s; ++t) first[xx * s + t] = vrow[xx];
        for (int r = 1; r < s; ++r) std::memcpy(first + static_cast<size_t>(r) * sw, first, sw * sizeof(uint16_t));
      }
    }
    return;
  }
  const int x0 = x & 1023, y0 = y & 511;
  if (g_sw.scaled == nullptr && y0 + h <= 512 && x0 + w <= 1024) {
    for (int j = 0; j < h; ++j)
      std::memcpy(g_sw.vram + static_cast<size_t>(y0 + j) * 1024 + x0, src + static_cast<size_t>(j) * w,
                  static_cast<size_t>(w) * sizeof(uint16_t));
    psx_sw_dirty_mark_rect(x0, y0, w, h);
    return;
  }
  const int s = g_sw.scale;
  for (int j = 0; j < h; ++j) {
    const int row = (y + j) & 511;
    uint16_t* vrow = g_sw.vram + static_cast<size_t>(row) * 1024;
    const uint16_t* srow = src + static_cast<size_t>(j) * w;
    for (int k = 0; k < w; ++k) {
      const int col = (x + k) & 1023;
      vrow[col] = srow[k];
      if (g_sw.scaled != nullptr) scaled_block(col * s, row * s, s, srow[k]);
    }
    if (dirty_on()) psx_sw_dirty_mark_row(static_cast<unsigned>(row));
  }
}

void psx_sw_vram_transfer_out(int x, int y, int w, int h, uint16_t* dst) {
  if (w <= 0 || h <= 0 || dst == nullptr || g_sw.vram == nullptr) return;
  if (x == 0 && y == 0 && w == 1024 && h == 512) {
    std::memcpy(dst, g_sw.vram, 1024 * 512 * sizeof(uint16_t));
    return;
  }
  const int x0 = x & 1023, y0 = y & 511;
  if (y0 + h <= 512 && x0 + w <= 1024) {
    for (int j = 0; j < h; ++j)
      std::memcpy(dst + static_cast<size_t>(j) * w, g_sw.vram + static_cast<size_t>(y0 + j) * 1024 + x0,
                  static_cast<size_t>(w) * sizeof(uint16_t));
    return;
  }
  for (int j = 0; j < h; ++j) {
    const uint16_t* vrow = g_sw.vram + static_cast<size_t>((y + j) & 511) * 1024;
    for (int k = 0; k < w; ++k) dst[static_cast<size_t>(j) * w + k] = vrow[(x + k) & 1023];
  }
}

namespace {
// Converts a w x h window of a wrapping 16-bit surface to 32-bit pixels.
// Callers may pass any pitch in bytes, so rows need not be 4-byte aligned:
// pixels are stored bytewise (one plain store on x86).
void convert_rect(uint32_t* dst, int pitch_bytes, const uint16_t* surf, int surf_w, int surf_h, int x, int y,
                  int w, int h) {
  for (int i = 0; i < h; ++i) {
    uint8_t* out = reinterpret_cast<uint8_t*>(dst) + static_cast<std::ptrdiff_t>(i) * pitch_bytes;
    const uint16_t* row = surf + static_cast<size_t>((y + i) % surf_h) * static_cast<size_t>(surf_w);
    const int c0 = x % surf_w;
    for (int j = 0; j < w; ++j) {
      const int c = c0 + j < surf_w ? c0 + j : (c0 + j) % surf_w;
      const uint32_t v = sw_pixel_to_rgb32(row[c]);
      std::memcpy(out + 4 * static_cast<size_t>(j), &v, 4);
    }
  }
}
}  // namespace

int psx_sw_render_display(uint32_t* dst, int pitch_bytes, int x, int y, int w, int h) {
  if (w <= 0 || h <= 0 || dst == nullptr || g_sw.vram == nullptr) return 0;
  convert_rect(dst, pitch_bytes, g_sw.vram, 1024, 512, x & 1023, y & 511, w, h);
  return w * h;
}

int psx_sw_render_display_hires(uint32_t* dst, int pitch_bytes, int x, int y, int w, int h) {
  const int s = g_sw.scale;
  if (g_sw.scaled == nullptr || s <= 1) return psx_sw_render_display(dst, pitch_bytes, x, y, w, h);
  if (w <= 0 || h <= 0 || dst == nullptr) return 0;
  const int sw = g_sw.scaled_width, sh = g_sw.scaled_height;
  // Non-negative start positions modulo the scaled size.
  const int sx = static_cast<int>(((static_cast<int64_t>(x) * s) % sw + sw) % sw);
  const int sy = static_cast<int>(((static_cast<int64_t>(y) * s) % sh + sh) % sh);
  convert_rect(dst, pitch_bytes, g_sw.scaled, sw, sh, sx, sy, w * s, h * s);
  return w * h * s * s;
}
