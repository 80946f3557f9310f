// The GPU chunk's serialiser (one field table for the counting pass, the
// writer, the reader and the text dump), the validated load, and the dump.
#include "gpu/gpu_savestate.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "core/irq_delivery.h"
#include "gpu/gp0_ws_hooks.h"
#include "gpu/gpu_state.h"
#include "gpu/renderer_dispatch.h"
#include "gpu/widescreen.h"

namespace {

struct FieldDesc {
  const char* name;
  size_t offset;   // in GpuState
  uint8_t width;   // bytes: 2 or 4
  uint8_t count;   // elements (16 for gp0_cmd_buf)
  bool dumped;     // part of the text dump
};

#define GPU_FIELD(f, n, d) {#f, offsetof(GpuState, f), uint8_t(sizeof(GpuState::f) / (n)), n, d}
constexpr FieldDesc kFields[] = {
    GPU_FIELD(texpage_x, 1, true), GPU_FIELD(texpage_y, 1, true), GPU_FIELD(semi_transparency, 1, true),
    GPU_FIELD(texpage_colors, 1, true), GPU_FIELD(dither_enabled, 1, true), GPU_FIELD(draw_to_display, 1, true),
    GPU_FIELD(texture_disable, 1, true), GPU_FIELD(texture_window_value, 1, true),
    GPU_FIELD(set_mask_bit, 1, true), GPU_FIELD(check_mask_bit, 1, true), GPU_FIELD(interlace_field, 1, true),
    GPU_FIELD(reverse_flag, 1, true), GPU_FIELD(draw_area_left, 1, true), GPU_FIELD(draw_area_top, 1, true),
    GPU_FIELD(draw_area_right, 1, true), GPU_FIELD(draw_area_bottom, 1, true), GPU_FIELD(draw_offset_x, 1, true),
    GPU_FIELD(draw_offset_y, 1, true), GPU_FIELD(hres1, 1, true), GPU_FIELD(hres2, 1, true),
    GPU_FIELD(vres, 1, true), GPU_FIELD(video_mode, 1, true), GPU_FIELD(display_depth, 1, true),
    GPU_FIELD(vertical_interlace, 1, true), GPU_FIELD(display_disabled, 1, true), GPU_FIELD(irq1_flag, 1, true),
    GPU_FIELD(dma_direction, 1, true), GPU_FIELD(lcf, 1, true), GPU_FIELD(display_area_x, 1, true),
    GPU_FIELD(display_area_y, 1, true), GPU_FIELD(h_display_x1, 1, true), GPU_FIELD(h_display_x2, 1, true),
    GPU_FIELD(v_display_y1, 1, true), GPU_FIELD(v_display_y2, 1, true), GPU_FIELD(gpuread_latch, 1, true),
    GPU_FIELD(gp0_state, 1, true), GPU_FIELD(gp0_cmd_buf, 16, true), GPU_FIELD(gp0_words_collected, 1, true),
    GPU_FIELD(gp0_words_needed, 1, true), GPU_FIELD(gp0_next_source_addr, 1, true),
    GPU_FIELD(gp0_cmd_source_addr, 1, true), GPU_FIELD(polyline_color, 1, true),
    GPU_FIELD(polyline_prev_x, 1, true), GPU_FIELD(polyline_prev_y, 1, true), GPU_FIELD(polyline_prev_c, 1, true),
    GPU_FIELD(polyline_semi_trans, 1, true), GPU_FIELD(polyline_has_prev, 1, true),
    GPU_FIELD(vram_write_x, 1, true), GPU_FIELD(vram_write_y, 1, true), GPU_FIELD(vram_write_w, 1, true),
    GPU_FIELD(vram_write_h, 1, true), GPU_FIELD(vram_write_col, 1, true), GPU_FIELD(vram_write_row, 1, true),
    GPU_FIELD(vram_write_remaining, 1, true), GPU_FIELD(vram_read_active, 1, true),
    GPU_FIELD(vram_read_x, 1, true), GPU_FIELD(vram_read_y, 1, true), GPU_FIELD(vram_read_w, 1, true),
    GPU_FIELD(vram_read_h, 1, true), GPU_FIELD(vram_read_col, 1, true), GPU_FIELD(vram_read_row, 1, true),
    GPU_FIELD(fmv_right_edge, 1, false), GPU_FIELD(display_change_countdown, 1, false),
    GPU_FIELD(v_display_height, 1, false),
};
#undef GPU_FIELD

uint32_t element(const GpuState& s, const FieldDesc& f, int i) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&s) + f.offset + size_t(i) * f.width;
  return f.width == 2 ? *reinterpret_cast<const uint16_t*>(p) : *reinterpret_cast<const uint32_t*>(p);
}

void set_element(GpuState& s, const FieldDesc& f, int i, uint32_t v) {
  uint8_t* p = reinterpret_cast<uint8_t*>(&s) + f.offset + size_t(i) * f.width;
  if (f.width == 2) *reinterpret_cast<uint16_t*>(p) = uint16_t(v);
  else *reinterpret_cast<uint32_t*>(p) = v;
}

// The serialiser's cursor over a caller buffer; with no buffer it only
// counts.  It refuses as soon as the next field would not fit.
struct Cursor {
  uint8_t* pos;
  const uint8_t* end;
  size_t count;
};

bool serialize(const GpuState& s, Cursor* c) {
  for (const FieldDesc& f : kFields)
    for (int i = 0; i < f.count; i++) {
      if (c->pos != nullptr) {
        if (size_t(c->end - c->pos) < f.width) return false;
        uint32_t v = element(s, f, i);
        for (int b = 0; b < f.width; b++) *c->pos++ = uint8_t(v >> (8 * b));
      }
      c->count += f.width;
    }
  return true;
}

bool deserialize(GpuState* s, const uint8_t* p, size_t size) {
  const uint8_t* end = p + size;
  for (const FieldDesc& f : kFields)
    for (int i = 0; i < f.count; i++) {
      if (size_t(end - p) < f.width) return false;
      uint32_t v = 0;
      for (int b = 0; b < f.width; b++) v |= uint32_t(*p++) << (8 * b);
      set_element(*s, f, i, v);
    }
  return true;
}

bool rect_ok(uint16_t w, uint16_t h, uint16_t col, uint16_t row) {
  return w >= 1 && w <= 1024 && h >= 1 && h <= 512 && col < w && row < h;
}

// The port indexes its command buffer with the collection counts and sizes
// the upload's staging copy with the transfer rectangle, so a chunk whose
// values the port could never have produced is refused.
bool port_values_sound(const GpuState& s) {
  if (s.gp0_state > 4) return false;
  if (s.gp0_words_collected < 0 || s.gp0_words_collected > 16) return false;
  if (s.gp0_words_needed < 0 || s.gp0_words_needed > 16) return false;
  if (s.gp0_state == 1 && s.gp0_words_collected >= s.gp0_words_needed) return false;
  if (s.gp0_state == 2 && !rect_ok(s.vram_write_w, s.vram_write_h, s.vram_write_col, s.vram_write_row))
    return false;
  if (s.vram_read_active != 0 && !rect_ok(s.vram_read_w, s.vram_read_h, s.vram_read_col, s.vram_read_row))
    return false;
  return s.polyline_has_prev >= 0 && s.polyline_has_prev <= 3;
}

}  // namespace

uint32_t psx_gpu_state_size() {
  Cursor c{nullptr, nullptr, 0};
  (void)serialize(g_gpu, &c);
  return uint32_t(c.count);
}

void psx_gpu_state_save(uint8_t* buffer) {
  uint32_t size = psx_gpu_state_size();
  Cursor c{buffer, buffer + size, 0};
  (void)serialize(g_gpu, &c);
}

int gpu_state_restore(const uint8_t* buffer, size_t size) {
  if (buffer == nullptr || size != psx_gpu_state_size()) return 0;
  GpuState loaded = g_gpu;  // fields outside the chunk keep their values
  if (!deserialize(&loaded, buffer, size) || !port_values_sound(loaded)) return 0;
  g_gpu = loaded;
  const GpuState& s = g_gpu;
  (void)psx_video_set_pal(int(s.video_mode));
  psx_gpu_ws_tracking_reset();
  psx_gpu_set_draw_area(s.draw_area_left, s.draw_area_top, s.draw_area_right, s.draw_area_bottom);
  psx_gpu_set_dither(int(s.dither_enabled));
  // An interrupted CPU-to-VRAM transfer resumes inside its upload bracket.
  psx_gpu_set_upload_active(s.gp0_state == 2 ? 1 : 0);
  psx_ws_apply_renderer();
  return 1;
}

int gpu_state_dump_text(char* text, size_t capacity) {
  if (text == nullptr || capacity < 2) return text == nullptr ? 1 : 0;
  size_t len = 0;
  text[0] = '\0';
  // Appends one item; false when the dump must stop.
  auto append = [&](int n) {
    if (n < 0) {
      text[0] = '\0';
      return false;
    }
    len += std::min(size_t(n), capacity - len - 1);
    return capacity - len >= 2;
  };
  for (const FieldDesc& f : kFields) {
    if (!f.dumped) continue;
    for (int i = 0; i < f.count; i++) {
      uint32_t v = element(g_gpu, f, i);
      int n = f.count > 1 ? std::snprintf(text + len, capacity - len, " %s%d %08x", f.name, i, v)
                          : std::snprintf(text + len, capacity - len, " %s %llx", f.name, (unsigned long long)v);
      if (!append(n)) return 0;
    }
  }
  (void)append(std::snprintf(text + len, capacity - len, "\n"));
  return 0;
}
