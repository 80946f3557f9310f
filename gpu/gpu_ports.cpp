// The GP0 and GP1 ports (see gpu/gpu_ports.h for the GP0 states): command
// decoding and collection, CPU-to-VRAM words streamed into VRAM, poly-lines
// drawn as their vertices arrive, the command-complete step, the GP1
// display commands and the ordering-table slot index.
#include "gpu/gpu_ports.h"

#include <cstdio>
#include <cstdlib>

#include "assets/text_xlate.h"
#include "core/dispatch.h"
#include "core/irq_delivery.h"
#include "debug/debug_hooks.h"
#include "debug/fatal.h"
#include "gpu/gp0_executor.h"
#include "gpu/gp0_ws_hooks.h"
#include "gpu/gpu_history.h"
#include "gpu/gpu_state.h"
#include "gpu/renderer_dispatch.h"
#include "gpu/vram.h"
#include "gpu/vram_dirty.h"
#include "gpu/widescreen.h"

namespace {

constexpr int32_t kExecPhaseGpu = 4;
constexpr uint8_t kTimelineDisplayStart = 2;
constexpr int kFatalMessageBytes = 96;

// Staging copy of a finished CPU-to-VRAM rectangle (at most all of VRAM),
// fixed so that the upload path never allocates.
uint16_t g_upload_staging[kVramPixels];

int16_t g_list_index = -1;  // ordering-table slot being sent; -1 = none

// Length table by opcode byte.
int command_words(uint32_t op) {
  if (op <= 0x01) return 1;
  if (op == 0x02) return 3;
  if (op <= 0x1F) return 1;
  if (op <= 0x23) return 4;
  if (op <= 0x27) return 7;
  if (op <= 0x2B) return 5;
  if (op <= 0x2F) return 9;
  if (op <= 0x33) return 6;
  if (op <= 0x37) return 9;
  if (op <= 0x3B) return 8;
  if (op <= 0x3F) return 12;
  if (op <= 0x47) return 3;
  if (op <= 0x4F) return -1;
  if (op <= 0x57) return 4;
  if (op <= 0x5F) return -1;
  if (op <= 0x63) return 3;
  if (op <= 0x67) return 4;
  if (op <= 0x6B) return 2;
  if (op <= 0x6F) return 3;
  if (op <= 0x73) return 2;
  if (op <= 0x77) return 3;
  if (op <= 0x7B) return 2;
  if (op <= 0x7F) return 3;
  if (op <= 0x9F) return 4;
  if (op <= 0xDF) return 3;
  if (op <= 0xEF) return 1;
  if (op <= 0xFE) return 0;
  return 1;
}

// Advances a transfer cursor; true when the last row has been passed.
bool advance_write_cursor() {
  GpuState& s = g_gpu;
  if (++s.vram_write_col == s.vram_write_w) {
    s.vram_write_col = 0;
    if (++s.vram_write_row == s.vram_write_h) return true;
  }
  return false;
}

void store_transfer_pixel(uint16_t pixel) {
  const GpuState& s = g_gpu;
  int x = (s.vram_write_x + s.vram_write_col) & 1023;
  int y = (s.vram_write_y + s.vram_write_row) & 511;
  // The active renderer answers the mask test: it may hold VRAM of its own.
  if (s.check_mask_bit != 0 && (psx_gpu_vram_read(x, y) & 0x8000) != 0) return;
  g_vram[y * kVramWidth + x] = s.set_mask_bit != 0 ? uint16_t(pixel | 0x8000) : pixel;
  if (g_vram_dirty.tracking != 0) psx_sw_dirty_mark_row(unsigned(y));
}

void transfer_word(uint32_t word) {
  store_transfer_pixel(uint16_t(word));
  if (advance_write_cursor()) {
    psx_gpu_cpu_transfer_finish();  // the high half is dropped
    return;
  }
  store_transfer_pixel(uint16_t(word >> 16));
  if (advance_write_cursor()) {
    psx_gpu_cpu_transfer_finish();
    return;
  }
  if (--g_gpu.vram_write_remaining == 0) psx_gpu_cpu_transfer_finish();
}

bool is_polyline_terminator(uint32_t word) { return (word & 0xF000F000u) == 0x50005000u; }

void polyline_vertex(uint32_t word, int* x, int* y) {
  psx_gpu_decode_vertex(word, x, y);
  *x += g_gpu.draw_offset_x;
  *y += g_gpu.draw_offset_y;
}

// Segments longer than 1023 x 511 are not drawn.
bool segment_in_reach(int x, int y) {
  return std::abs(x - g_gpu.polyline_prev_x) <= 1023 && std::abs(y - g_gpu.polyline_prev_y) <= 511;
}

void flat_polyline_word(uint32_t word) {
  GpuState& s = g_gpu;
  if (is_polyline_terminator(word) && s.polyline_has_prev >= 2) {
    s.gp0_state = 0;
    return;
  }
  int x = 0, y = 0;
  polyline_vertex(word, &x, &y);
  if (s.polyline_has_prev != 0 && segment_in_reach(x, y))
    psx_gpu_draw_flat_line(s.polyline_prev_x, s.polyline_prev_y, x, y, s.polyline_color);
  s.polyline_prev_x = x;
  s.polyline_prev_y = y;
  s.polyline_has_prev = s.polyline_has_prev == 0 ? 1 : 2;
}

void shaded_polyline_word(uint32_t word) {
  GpuState& s = g_gpu;
  int x = 0, y = 0;
  switch (s.polyline_has_prev) {
    case 0:
      polyline_vertex(word, &x, &y);
      s.polyline_prev_x = x;
      s.polyline_prev_y = y;
      s.polyline_prev_c = s.polyline_color;
      s.polyline_has_prev = 1;
      break;
    case 2:
      polyline_vertex(word, &x, &y);
      if (segment_in_reach(x, y))
        psx_gpu_draw_shaded_line(s.polyline_prev_x, s.polyline_prev_y, s.polyline_prev_c, x, y, s.polyline_color);
      s.polyline_prev_x = x;
      s.polyline_prev_y = y;
      s.polyline_prev_c = s.polyline_color;
      s.polyline_has_prev = 3;
      break;
    case 3:
      if (is_polyline_terminator(word)) {
        s.gp0_state = 0;
        break;
      }
      [[fallthrough]];
    default:  // 1: a colour word, never a terminator
      s.polyline_color = gp0_colour15(word);
      s.polyline_has_prev = 2;
      break;
  }
}

[[noreturn]] void fatal_unknown(const char* port, uint32_t command, uint32_t word) {
  char message[kFatalMessageBytes];
  std::snprintf(message, sizeof message, "GPU %s unknown command 0x%02X (word 0x%08X)", port, command, word);
  psx_fatal(message);
}

void decode_command(uint32_t word) {
  GpuState& s = g_gpu;
  uint32_t op = word >> 24;
  int n = command_words(op);
  if (n == 0) fatal_unknown("GP0", op, word);
  if (n < 0) {
    s.polyline_semi_trans = (word >> 25) & 1;
    s.polyline_color = s.polyline_prev_c = gp0_colour15(word);
    s.polyline_has_prev = 0;
    psx_gpu_set_semi_transparency(int(s.polyline_semi_trans), int(s.semi_transparency));
    s.gp0_state = (word >> 28) & 1 ? 4 : 3;
    g_gpu_counters.gp0_draw++;
    g_gpu_counters.opcode_counts[op]++;
    return;
  }
  s.gp0_cmd_buf[0] = word;
  s.gp0_cmd_source_addr = s.gp0_next_source_addr;
  s.gp0_words_collected = 1;
  s.gp0_words_needed = n;
  if (n == 1) gp0_command_complete();
  else s.gp0_state = 1;
}

void display_start_history_add(uint32_t x) {
  GpuState& s = g_gpu;
  for (int32_t i = 0; i < s.display_start_count; i++)
    if (s.display_start_history[i] == x) return;
  if (s.display_start_count == 4) {
    for (int i = 0; i < 3; i++) s.display_start_history[i] = s.display_start_history[i + 1];
    s.display_start_history[3] = x;
    return;
  }
  s.display_start_history[s.display_start_count++] = x;
}

void gp1_display_enable(uint32_t word) {
  GpuState& s = g_gpu;
  uint32_t off = word & 1;
  // Switching the display off in native wide mode with clear_reveal: the
  // side margins of every display buffer are cleared, so that what was
  // drawn there earlier does not reappear when it comes back on.
  if (off != 0 && s.display_disabled == 0 && psx_ws_clear_reveal() != 0 && psx_ws_mode() == 2)
    for (int32_t i = 0; i < s.display_start_count; i++)
      psx_gpu_fill_wide_margins(int(s.display_start_history[i]), 0, 512, 0, 3);
  s.display_disabled = off;
}

void gp1_vertical_range(uint32_t word) {
  GpuState& s = g_gpu;
  uint32_t y1 = word & 0x3FF, y2 = (word >> 10) & 0x3FF;
  uint32_t h = y2 >= y1 ? y2 - y1 : 0;
  if ((s.display_depth & 1) != 0 && s.v_display_height != 0 && s.v_display_height != h) {
    s.fmv_right_edge = 0;
    s.display_change_countdown = 3;
  }
  s.v_display_y1 = y1;
  s.v_display_y2 = y2;
  if (y2 > y1) s.v_display_height = h;
}

void gp1_display_mode(uint32_t word) {
  GpuState& s = g_gpu;
  s.hres1 = word & 3;
  s.vres = (word >> 2) & 1;
  s.video_mode = (word >> 3) & 1;
  (void)psx_video_set_pal(int(s.video_mode));
  uint32_t depth = (word >> 4) & 1;
  if (depth != s.display_depth) s.fmv_right_edge = 0;
  s.display_depth = depth;
  s.vertical_interlace = (word >> 5) & 1;
  if (s.vertical_interlace == 0) s.interlace_field = 0;
  s.hres2 = (word >> 6) & 1;
  s.reverse_flag = (word >> 7) & 1;
}

void gp1_info(uint32_t word) {
  GpuState& s = g_gpu;
  switch (word & 0xF) {
    case 2: s.gpuread_latch = s.texture_window_value; break;
    case 3: s.gpuread_latch = uint32_t(s.draw_area_top) << 10 | uint32_t(s.draw_area_left); break;
    case 4: s.gpuread_latch = uint32_t(s.draw_area_bottom) << 10 | uint32_t(s.draw_area_right); break;
    case 5:
      s.gpuread_latch = (uint32_t(s.draw_offset_y) << 11 & 0x3FF800u) | (uint32_t(s.draw_offset_x) & 0x7FFu);
      break;
    case 7: s.gpuread_latch = 2; break;  // GPU version
    case 8: s.gpuread_latch = 0; break;
    default: break;                      // 0, 1, 6, 9-15 keep the latch
  }
}

}  // namespace

int gp0_command_words(uint32_t opcode) { return command_words(opcode & 0xFF); }

void psx_gpu_set_gp0_source_addr(uint32_t address) { g_gpu.gp0_next_source_addr = address; }

void gp0_write(uint32_t word) {
  int32_t saved_phase = psx_exec_phase;
  psx_exec_phase = kExecPhaseGpu;
  g_gpu_counters.gp0_writes++;
  GpuState& s = g_gpu;
  switch (s.gp0_state) {
    case 1:
      s.gp0_cmd_buf[s.gp0_words_collected++] = word;
      if (s.gp0_words_collected == s.gp0_words_needed) {
        s.gp0_state = 0;
        gp0_command_complete();
      }
      break;
    case 2:
      psx_gpu_upload_history_word(word);
      transfer_word(word);
      break;
    case 3: flat_polyline_word(word); break;
    case 4: shaded_polyline_word(word); break;
    default: decode_command(word); break;
  }
  psx_exec_phase = saved_phase;
}

void gp0_command_complete() {
  const GpuState& s = g_gpu;
  GpuCounters& c = g_gpu_counters;
  uint32_t op = s.gp0_cmd_buf[0] >> 24;
  c.opcode_counts[op]++;
  psx_gpu_ws_note_command(op);
  if (op < 0x20 || op >= 0x80) {
    if (op <= 0x01) c.gp0_nop++;
    else if (op == 0x02) c.gp0_fill++;
    else if (op >= 0xE1 && op <= 0xE6) c.gp0_env++;
    else if (op <= 0xDF) c.gp0_copy++;
    gp0_execute(op);
    return;
  }
  int x = 0, y = 0;
  psx_gpu_decode_vertex(s.gp0_cmd_buf[1], &x, &y);
  psx_gpu_census_note(op, x, y);
  psx_gpu_ws_note_primitive(op, x, y);
  c.gp0_draw++;
  psx_gpu_ws_run_primitive(op);
}

void psx_gpu_cpu_transfer_finish() {
  GpuState& s = g_gpu;
  int x = s.vram_write_x, y = s.vram_write_y, w = s.vram_write_w, h = s.vram_write_h;
  uint16_t* out = g_upload_staging;
  for (int r = 0; r < h; r++) {
    const uint16_t* row = g_vram + ((y + r) & 511) * kVramWidth;
    for (int c = 0; c < w; c++) *out++ = row[(x + c) & 1023];
  }
  psx_gpu_upload_vram(x, y, w, h, g_upload_staging);
  if ((s.display_depth & 1) != 0 && w >= 256 && s.display_change_countdown <= 0) {
    uint32_t edge = uint32_t(x + w < 1024 ? x + w : 1024);
    if (edge > s.fmv_right_edge) s.fmv_right_edge = edge;
  }
  s.gp0_state = 0;
  s.vram_write_remaining = 0;
  psx_translate_note_vram_upload(x, y, w, h);
}

void gp1_write(uint32_t word) {
  GpuState& s = g_gpu;
  uint32_t command = (word >> 24) & 0x3F;
  switch (command) {
    case 0x00: (void)gpu_reset(0); break;
    case 0x01:
      if (s.gp0_state == 2) psx_gpu_set_upload_active(0);
      s.gp0_state = 0;
      s.gp0_words_collected = s.gp0_words_needed = 0;
      s.vram_write_remaining = 0;
      break;
    case 0x02: s.irq1_flag = 0; break;
    case 0x03: gp1_display_enable(word); break;
    case 0x04: s.dma_direction = word & 3; break;
    case 0x05:
      s.display_area_x = word & 0x3FF;
      s.display_area_y = (word >> 10) & 0x1FF;
      display_start_history_add(s.display_area_x);
      psx_gputimeline_record(kTimelineDisplayStart, s.display_area_x, s.display_area_y);
      break;
    case 0x06:
      s.h_display_x1 = word & 0xFFF;
      s.h_display_x2 = (word >> 12) & 0xFFF;
      break;
    case 0x07: gp1_vertical_range(word); break;
    case 0x08: gp1_display_mode(word); break;
    default:
      if (command >= 0x10 && command <= 0x1F) gp1_info(word);
      else fatal_unknown("GP1", command, word);
      break;
  }
}

void psx_gpu_list_index_reset() { g_list_index = -1; }
void psx_gpu_list_index_reset_dma() { g_list_index = -1; }
void psx_gpu_list_index_set(int32_t value) { g_list_index = int16_t(value); }
void psx_gpu_list_index_step(uint32_t, uint32_t payload_words) {
  if (payload_words == 0) g_list_index = int16_t(g_list_index + 1);
}
int16_t psx_gpu_list_index() { return g_list_index; }
