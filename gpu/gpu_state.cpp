// GpuState, its reset, the GPUSTAT and GPUREAD reads, the start-up entries
// and the accessors of gpu/gpu_state.h.
#include "gpu/gpu_state.h"

#include <cstring>

#include "core/irq_delivery.h"
#include "debug/debug_hooks.h"
#include "devices/irq_controller.h"
#include "gpu/gp0_executor.h"
#include "gpu/gp0_precise.h"
#include "gpu/gp0_ws_hooks.h"
#include "gpu/gpu_display.h"
#include "gpu/gpu_frame_latch.h"
#include "gpu/gpu_history.h"
#include "gpu/gpu_ports.h"
#include "gpu/renderer_dispatch.h"
#include "gpu/vram.h"
#include "gpu/vram_dirty.h"
#include "platform/host_env.h"

GpuState g_gpu;
GpuCounters g_gpu_counters;
GpuSplitEvidence g_gpu_split;

namespace {

// GPUSTAT reads without a VBlank after which the fallback may synthesise one.
constexpr uint32_t kPollFallbackReads = 1000;
constexpr uint16_t kEvKindPollFallback = 10;
constexpr uint8_t kEvDetailPollFallback = 16;

constinit EnvSwitch kPollhackVblank{"PSX_POLLHACK_VBLANK", EnvRule::kFirstCharOne, false};

// Advances a transfer cursor; true when the last row has been passed.
bool advance_cursor(uint16_t* col, uint16_t* row, uint16_t w, uint16_t h) {
  if (++*col == w) {
    *col = 0;
    if (++*row == h) return true;
  }
  return false;
}

uint16_t read_cursor_pixel() {
  const GpuState& s = g_gpu;
  return psx_gpu_vram_read((s.vram_read_x + s.vram_read_col) & 1023, (s.vram_read_y + s.vram_read_row) & 511);
}

}  // namespace

int gpu_reset(int clear_vram) {
  GpuState& s = g_gpu;
  psx_gpu_ws_tracking_reset();
  if (clear_vram != 0) {
    std::memset(g_vram, 0, sizeof g_vram);
    psx_sw_dirty_mark_all();
  }
  psx_gpu_init(g_vram);
  s.gp0_state = 0;
  s.gp0_words_collected = s.gp0_words_needed = 0;
  std::memset(s.gp0_cmd_buf, 0, sizeof s.gp0_cmd_buf);
  s.gp0_next_source_addr = s.gp0_cmd_source_addr = 0xFFFFFFFFu;
  s.polyline_color = s.polyline_prev_c = 0;
  s.polyline_prev_x = s.polyline_prev_y = 0;
  s.polyline_semi_trans = 0;
  s.polyline_has_prev = 0;
  s.vram_write_x = s.vram_write_y = s.vram_write_w = s.vram_write_h = 0;
  s.vram_write_col = s.vram_write_row = 0;
  s.vram_write_remaining = 0;
  s.vram_read_x = s.vram_read_y = s.vram_read_w = s.vram_read_h = 0;
  s.vram_read_col = s.vram_read_row = 0;
  s.vram_read_active = 0;
  s.texpage_x = s.texpage_y = s.semi_transparency = s.texpage_colors = 0;
  s.dither_enabled = s.draw_to_display = s.texture_disable = 0;
  s.set_mask_bit = s.check_mask_bit = s.interlace_field = s.reverse_flag = 0;
  s.draw_area_left = s.draw_area_top = s.draw_area_right = s.draw_area_bottom = 0;
  s.draw_offset_x = s.draw_offset_y = 0;
  s.texture_window_value = 0;
  psx_gpu_set_dither(0);
  GpuSplitEvidence& split = g_gpu_split;
  split.left_half_seen = split.right_half_seen = 0;
  split.frame_w = split.frame_h = split.last_w = split.last_h = 0;
  split.left_half_age = split.right_half_age = 255;
  s.hres1 = s.hres2 = s.vres = 0;
  s.video_mode = 0;
  int changed = psx_video_set_pal(0);
  s.display_depth = s.vertical_interlace = s.irq1_flag = s.dma_direction = s.lcf = 0;
  s.display_disabled = 1;
  s.display_area_x = s.display_area_y = 0;
  s.h_display_x1 = 0x200;
  s.h_display_x2 = 0xC00;
  s.v_display_y1 = 16;
  s.v_display_y2 = 256;
  s.gpuread_latch = 0;
  s.status_poll_count = 0;
  s.fmv_right_edge = 0;
  s.display_change_countdown = 0;
  s.v_display_height = 0;
  return changed;
}

void psx_gpu_power_on() {
  (void)gpu_reset(1);
  g_gpu.video_mode = g_gpu.configured_pal;
  (void)psx_video_set_pal(int(g_gpu.configured_pal));
}

void psx_gpu_set_video_standard(int pal) {
  g_gpu.configured_pal = g_gpu.video_mode = pal != 0 ? 1 : 0;
  (void)psx_video_set_pal(int(g_gpu.video_mode));
}

uint32_t gpustat_read() {
  GpuState& s = g_gpu;
  if (++s.status_poll_count == kPollFallbackReads) {
    s.status_poll_count = 0;
    // Some waits poll GPUSTAT for the field bit with interrupts off; when
    // asked, a VBlank is synthesised so such a loop cannot hang.
    if (kPollhackVblank.on()) {
      s.pollhack_raise++;
      s.lcf ^= 1;
      irq_raise(0, 0);
      psx_evring_push(kEvKindPollFallback, kEvDetailPollFallback, 0xFFFFFFFFu);
    }
  }
  uint32_t v = (s.texpage_x & 15) | (s.texpage_y & 1) << 4 | (s.semi_transparency & 3) << 5 |
               (s.texpage_colors & 3) << 7 | (s.dither_enabled & 1) << 9 | (s.draw_to_display & 1) << 10 |
               (s.set_mask_bit & 1) << 11 | (s.check_mask_bit & 1) << 12 | (s.interlace_field & 1) << 13 |
               (s.reverse_flag & 1) << 14 | (s.texture_disable & 1) << 15 | (s.hres2 & 1) << 16 |
               (s.hres1 & 3) << 17 | (s.vres & 1) << 19 | (s.video_mode & 1) << 20 | (s.display_depth & 1) << 21 |
               (s.vertical_interlace & 1) << 22 | (s.display_disabled & 1) << 23 | (s.irq1_flag & 1) << 24;
  if (s.dma_direction >= 1 && s.dma_direction <= 3) v |= 1u << 25;
  v |= 1u << 26;
  if (s.vram_read_active != 0) v |= 1u << 27;
  v |= 1u << 28;
  v |= (s.dma_direction & 3) << 29 | (s.lcf & 1) << 31;
  return v;
}

uint32_t gpuread_read() {
  GpuState& s = g_gpu;
  if (s.vram_read_active == 0) return s.gpuread_latch;
  uint32_t v = read_cursor_pixel();
  if (advance_cursor(&s.vram_read_col, &s.vram_read_row, s.vram_read_w, s.vram_read_h)) {
    s.vram_read_active = 0;
  } else {
    v |= uint32_t(read_cursor_pixel()) << 16;
    if (advance_cursor(&s.vram_read_col, &s.vram_read_row, s.vram_read_w, s.vram_read_h)) s.vram_read_active = 0;
  }
  psx_gpu_read_history_word(v, s.vram_read_active == 0);
  s.gpuread_latch = v;
  return v;
}

uint16_t* psx_gpu_vram_base() { return g_vram; }
uint16_t* psx_gpu_vram_ptr() { return g_vram; }
uint32_t psx_gpu_vram_size() { return kVramBytes; }

uint16_t psx_gpu_vram_peek(uint32_t x, uint32_t y) {
  if (x >= uint32_t(kVramWidth) || y >= uint32_t(kVramHeight)) return 0;
  return psx_gpu_vram_read(int(x), int(y));
}

int psx_gpu_display_is_24bit() { return int(g_gpu.display_depth & 1); }

void psx_gpu_display_ranges(uint32_t* x1, uint32_t* x2, uint32_t* y1, uint32_t* y2, uint32_t* hres1,
                            uint32_t* hres2) {
  const GpuState& s = g_gpu;
  if (x1 != nullptr) *x1 = s.h_display_x1;
  if (x2 != nullptr) *x2 = s.h_display_x2;
  if (y1 != nullptr) *y1 = s.v_display_y1;
  if (y2 != nullptr) *y2 = s.v_display_y2;
  if (hres1 != nullptr) *hres1 = s.hres1;
  if (hres2 != nullptr) *hres2 = s.hres2;
}

void psx_gpu_draw_area_get(int32_t record[6]) {
  const GpuState& s = g_gpu;
  record[0] = s.draw_area_left;
  record[1] = s.draw_area_top;
  record[2] = s.draw_area_right;
  record[3] = s.draw_area_bottom;
  record[4] = s.draw_offset_x;
  record[5] = s.draw_offset_y;
}

uint64_t psx_gpu_pollhack_raise_count() { return g_gpu.pollhack_raise; }

uint64_t psx_gpu_gp0_write_count() { return g_gpu_counters.gp0_writes; }

void psx_gpu_class_counts(uint64_t* nop, uint64_t* fill, uint64_t* draw, uint64_t* env, uint64_t* copy) {
  const GpuCounters& c = g_gpu_counters;
  if (nop != nullptr) *nop = c.gp0_nop;
  if (fill != nullptr) *fill = c.gp0_fill;
  if (draw != nullptr) *draw = c.gp0_draw;
  if (env != nullptr) *env = c.gp0_env;
  if (copy != nullptr) *copy = c.gp0_copy;
}

uint32_t psx_gpu_opcode_count(uint32_t op) { return g_gpu_counters.opcode_counts[op & 0xFF]; }

void psx_gpu_reset_for_tests() {
  g_gpu = GpuState{};
  g_gpu_counters = GpuCounters{};
  g_gpu_split = GpuSplitEvidence{};
  psx_gpu_dispatch_reset();
  psx_gpu_frame_reset_for_tests();
  psx_gpu_list_index_reset();
  psx_gpu_history_reset_for_tests();
  psx_gp0_precise_reset_for_tests();
  psx_gp0_executor_reset_for_tests();
  psx_gpu_display_reset_for_tests();
  (void)gpu_reset(1);
}
