// The GP0 executor's lines, rectangles, VRAM fill, VRAM copy and the set-up
// of CPU-to-VRAM and VRAM-to-CPU transfers.  Uploads and readbacks are only
// set up here: the GP0 port takes the pixel words, GPUREAD serves them.
#include <cstdlib>

#include "debug/debug_hooks.h"
#include "gpu/gp0_internal.h"
#include "gpu/gp0_ws_hooks.h"
#include "gpu/gpu_history.h"
#include "gpu/gpu_ports.h"
#include "gpu/gpu_state.h"
#include "gpu/renderer_dispatch.h"

namespace {

constexpr uint8_t kTimelineFill = 9;

// The rectangle is dropped when it lies wholly outside the draw area.
bool rect_outside(int x, int y, int w, int h) {
  const GpuState& s = g_gpu;
  return s.draw_area_left >= x + w || s.draw_area_right < x || s.draw_area_top >= y + h || s.draw_area_bottom < y;
}

bool point_outside(int x, int y) {
  const GpuState& s = g_gpu;
  return x < s.draw_area_left || x > s.draw_area_right || y < s.draw_area_top || y > s.draw_area_bottom;
}

}  // namespace

void gp0_draw_line(uint32_t op) {
  const uint32_t* w = g_gpu.gp0_cmd_buf;
  bool shaded = op >= 0x50;
  int x0, y0, x1, y1;
  psx_gpu_decode_vertex(w[1], &x0, &y0);
  psx_gpu_decode_vertex(w[shaded ? 3 : 2], &x1, &y1);
  if (std::abs(x1 - x0) > 1023 || std::abs(y1 - y0) > 511) return;
  x0 += g_gpu.draw_offset_x, x1 += g_gpu.draw_offset_x;
  y0 += g_gpu.draw_offset_y, y1 += g_gpu.draw_offset_y;
  int minx = x0 < x1 ? x0 : x1, miny = y0 < y1 ? y0 : y1;
  if (rect_outside(minx, miny, std::abs(x1 - x0) + 1, std::abs(y1 - y0) + 1)) return;
  gp0_apply_semi(w[0]);
  if (shaded) psx_gpu_draw_shaded_line(x0, y0, gp0_colour15(w[0]), x1, y1, gp0_colour15(w[2]));
  else psx_gpu_draw_flat_line(x0, y0, x1, y1, gp0_colour15(w[0]));
}

void gp0_draw_rect(uint32_t op) {
  const uint32_t* w = g_gpu.gp0_cmd_buf;
  bool textured = (op >> 2) & 1;
  int size_code = (op >> 3) & 3;  // 0 variable, 1 1x1, 2 8x8, 3 16x16
  int x, y;
  psx_gpu_decode_vertex(w[1], &x, &y);
  int width, height;
  if (size_code == 0) {
    uint32_t size = w[textured ? 3 : 2];
    width = int(size & 0xFFFF) < 1023 ? int(size & 0xFFFF) : 1023;
    height = int(size >> 16) < 511 ? int(size >> 16) : 511;
  } else {
    width = height = size_code == 1 ? 1 : size_code == 2 ? 8 : 16;
  }
  if (width < 1 || height < 1) return;
  x += g_gpu.draw_offset_x;
  y += g_gpu.draw_offset_y;
  // The fixed 1 x 1 textured and 16 x 16 flat sizes skip the area test.
  bool tested = !((size_code == 1 && textured) || (size_code == 3 && !textured));
  if (tested && (size_code == 1 ? point_outside(x, y) : rect_outside(x, y, width, height))) return;
  if (textured) gp0_apply_blend(w[0]);
  gp0_apply_semi(w[0]);
  if (!textured) {
    psx_gpu_draw_flat_rect(x, y, width, height, gp0_colour15(w[0]));
    return;
  }
  uint32_t t = w[2];
  psx_gpu_draw_textured_rect(x, y, width, height, int(t & 0xFF), int((t >> 8) & 0xFF), int((t >> 12) & 0x3F0),
                             int((t >> 22) & 0x1FF), gp0_state_tpage());
}

void gp0_fill(uint32_t) {
  const uint32_t* w = g_gpu.gp0_cmd_buf;
  int x = int(w[1] & 0x3F0), y = int((w[1] >> 16) & 0x1FF);
  int width = int(((w[2] & 0x3FF) + 15) & ~15u), height = int((w[2] >> 16) & 0x1FF);
  psx_gpu_fill_rect(x, y, width, height, gp0_colour15(w[0]));
  psx_gputimeline_record(kTimelineFill, w[1] & 0x01FF03F0u, (w[2] & 0x01FF0000u) | uint32_t(width));
}

void gp0_copy(uint32_t) {
  const uint32_t* w = g_gpu.gp0_cmd_buf;
  int width = int(w[3] & 0x3FF), height = int((w[3] >> 16) & 0x1FF);
  psx_gpu_copy_rect(int(w[1] & 0x3FF), int((w[1] >> 16) & 0x1FF), int(w[2] & 0x3FF), int((w[2] >> 16) & 0x1FF),
                    width != 0 ? width : 1024, height != 0 ? height : 512);
}

void gp0_upload_setup(uint32_t) {
  GpuState& s = g_gpu;
  const uint32_t* w = s.gp0_cmd_buf;
  s.vram_write_x = uint16_t(w[1] & 0x3FF);
  s.vram_write_y = uint16_t((w[1] >> 16) & 0x1FF);
  s.vram_write_w = uint16_t((w[2] & 0x3FF) != 0 ? (w[2] & 0x3FF) : 1024);
  s.vram_write_h = uint16_t(((w[2] >> 16) & 0x1FF) != 0 ? ((w[2] >> 16) & 0x1FF) : 512);
  psx_gpu_transfer_begin(s.vram_write_x, s.vram_write_y, s.vram_write_w, s.vram_write_h);
  psx_gpu_upload_history_open();
  s.vram_write_col = s.vram_write_row = 0;
  s.vram_write_remaining = (int32_t(s.vram_write_w) * s.vram_write_h + 1) >> 1;
  s.gp0_state = 2;
}

void gp0_readback_setup(uint32_t) {
  GpuState& s = g_gpu;
  const uint32_t* w = s.gp0_cmd_buf;
  s.vram_read_x = uint16_t(w[1] & 0x3FF);
  s.vram_read_y = uint16_t((w[1] >> 16) & 0x1FF);
  s.vram_read_w = uint16_t((w[2] & 0x3FF) != 0 ? (w[2] & 0x3FF) : 1024);
  s.vram_read_h = uint16_t(((w[2] >> 16) & 0x1FF) != 0 ? ((w[2] >> 16) & 0x1FF) : 512);
  psx_gpu_read_history_open();
  s.vram_read_col = s.vram_read_row = 0;
  s.vram_read_active = 1;
}
