// The GP0 executor's dispatch, its polygon pipeline and the state words
// (E1-E6 with the split-screen detector); lines, rectangles, fills, copies
// and transfers are in gpu/gp0_primitives.cpp.
//
// Polygon pipeline, in order; a step that stops draws nothing:
//   1 decode (textured: the page bits update GpuState even if culled later)
//   2 oversize test per triangle (0,1,2) and (2,1,3); both skipped stops
//   3 flat quad covering the whole view: one rectangle, done
//   4 draw offset; 5 draw-area test; 6 renderer state
//   7 semi-transparent axis-aligned flat quad / rectangle-shaped textured
//     quad: one rectangle, done
//   8 each surviving triangle: precise set-up, vertex w, draw slot
#include <algorithm>
#include <cstdio>

#include "debug/debug_hooks.h"
#include "debug/fatal.h"
#include "devices/gte_caches.h"
#include "devices/pgxp.h"
#include "gpu/gp0_executor.h"
#include "gpu/gp0_internal.h"
#include "gpu/gp0_precise.h"
#include "gpu/gp0_ws_hooks.h"
#include "gpu/gpu_pgxp.h"
#include "gpu/gpu_display.h"
#include "gpu/gpu_ports.h"
#include "gpu/gpu_state.h"
#include "gpu/renderer_dispatch.h"
#include "gpu/widescreen.h"
#include "mods/mod_hooks.h"

namespace {

constexpr uint8_t kTimelineDrawAreaTopLeft = 3;
constexpr int kQuadCaptureEntries = 32;

struct QuadCapture {
  int32_t armed;
  int32_t count;
  QuadCaptureEntry entries[kQuadCaptureEntries];
};
QuadCapture g_quad_capture;

// One decoded polygon; vertex k's words follow the per-vertex stride.
struct Polygon {
  uint32_t op;
  int n;                 // 3 or 4 vertices
  bool textured, shaded;
  int stride;            // words per vertex: 1 + textured + shaded
  int x[4], y[4];
  int u[4], v[4];
  uint32_t colour[4];    // 24-bit colour words
  int pos_word[4];       // index of each position word
  int clut_x, clut_y, tpage;
};

void decode_polygon(Polygon* p) {
  const uint32_t* w = g_gpu.gp0_cmd_buf;
  uint32_t word0 = w[0];
  p->n = (word0 >> 27) & 1 ? 4 : 3;
  p->textured = (word0 >> 26) & 1;
  p->shaded = (word0 >> 28) & 1;
  p->stride = 1 + p->textured + p->shaded;
  for (int k = 0; k < p->n; k++) {
    int base = k * p->stride;
    p->pos_word[k] = base + 1;
    psx_gpu_decode_vertex(w[base + 1], &p->x[k], &p->y[k]);
    p->colour[k] = (p->shaded ? w[base] : word0) & 0x00FFFFFFu;
    if (p->textured) {
      uint32_t t = w[base + 2];
      p->u[k] = int(t & 0xFF);
      p->v[k] = int((t >> 8) & 0xFF);
    } else {
      p->u[k] = p->v[k] = 0;
    }
  }
  if (p->textured) {
    uint32_t t0 = w[2], t1 = w[2 + p->stride];
    p->clut_x = int((t0 >> 12) & 0x3F0);
    p->clut_y = int((t0 >> 22) & 0x1FF);
    p->tpage = int((t1 >> 16) & 0x1FF);
    GpuState& s = g_gpu;
    s.texpage_x = (t1 >> 16) & 15;
    s.texpage_y = (t1 >> 20) & 1;
    s.semi_transparency = (t1 >> 21) & 3;
    s.texpage_colors = (t1 >> 23) & 3;
  }
}

int view_width() {
  DisplayInfo info{};
  psx_gpu_get_display_info(&info);
  return info.width != 0 ? int(info.width) : 320;
}

int view_height() {
  DisplayInfo info{};
  psx_gpu_get_display_info(&info);
  return info.height != 0 ? int(info.height) : 240;
}

// A flat quad that covers the whole view is drawn as one rectangle, in
// every widescreen mode (before the draw offset).
bool draw_full_view_quad(const Polygon& p) {
  if (!(p.x[0] == p.x[2] && p.x[1] == p.x[3] && p.y[0] == p.y[1] && p.y[2] == p.y[3])) return false;
  if (!(p.x[0] < p.x[1] && p.y[0] < p.y[2] && p.x[0] <= 0 && p.y[0] <= 0)) return false;
  if (p.x[1] < view_width() || p.y[2] < view_height()) return false;
  gp0_apply_semi(g_gpu.gp0_cmd_buf[0]);
  psx_gpu_draw_flat_rect(p.x[0] + g_gpu.draw_offset_x, p.y[0] + g_gpu.draw_offset_y, p.x[1] - p.x[0],
                         p.y[2] - p.y[0], gp0_colour15(g_gpu.gp0_cmd_buf[0]));
  return true;
}

bool outside_draw_area(const Polygon& p) {
  const GpuState& s = g_gpu;
  int minx = *std::min_element(p.x, p.x + p.n), maxx = *std::max_element(p.x, p.x + p.n);
  int miny = *std::min_element(p.y, p.y + p.n), maxy = *std::max_element(p.y, p.y + p.n);
  return maxx < s.draw_area_left || minx > s.draw_area_right || maxy < s.draw_area_top ||
         miny > s.draw_area_bottom;
}

// A semi-transparent axis-aligned flat quad is one rectangle, so it does
// not blend twice along its diagonal.
bool draw_semi_axis_quad(const Polygon& p) {
  if (((g_gpu.gp0_cmd_buf[0] >> 25) & 1) == 0 || psx_gpu_quad_is_axis_rect(p.x, p.y) == 0) return false;
  int minx = *std::min_element(p.x, p.x + 4), maxx = *std::max_element(p.x, p.x + 4);
  int miny = *std::min_element(p.y, p.y + 4), maxy = *std::max_element(p.y, p.y + 4);
  if (maxx - minx > 0 && maxy - miny > 0)
    psx_gpu_draw_flat_rect(minx, miny, maxx - minx, maxy - miny, gp0_colour15(g_gpu.gp0_cmd_buf[0]));
  return true;
}

// A textured quad shaped as a rectangle is drawn as a sprite (before the
// draw offset: xs, ys), unless all four vertices are precise.
bool draw_textured_quad_as_rect(const Polygon& p, const int* xs, const int* ys) {
  if (!(ys[0] == ys[1] && ys[2] == ys[3] && xs[0] == xs[2] && xs[1] == xs[3] && p.u[0] == p.u[2] &&
        p.u[1] == p.u[3] && p.v[0] == p.v[1] && p.v[2] == p.v[3]))
    return false;
  uint32_t source = g_gpu.gp0_cmd_source_addr;
  if ((psx_gte_geometry_correction_enabled() || psx_gpu_pgxp_forced() != 0) && source != 0xFFFFFFFFu) {
    int exact = 0;
    for (int k = 0; k < 4; k++) {
      uint32_t i = uint32_t(p.pos_word[k]);
      exact += psx_pgxp_vertex_probe(source + 4 * i, g_gpu.gp0_cmd_buf[i], xs[k], ys[k]) == 2;
    }
    if (exact == 4) {
      psx_pgxp_count_rect(1);
      return false;
    }
    if (exact > 0) psx_pgxp_count_rect(0);
  }
  if (xs[0] == xs[1] || ys[0] == ys[2]) return false;
  int w = std::abs(xs[0] - xs[1]), h = std::abs(ys[0] - ys[2]);
  int left_u = xs[0] < xs[1] ? p.u[0] : p.u[1], right_u = xs[0] < xs[1] ? p.u[1] : p.u[0];
  int top_v = ys[0] < ys[2] ? p.v[0] : p.v[2], bottom_v = ys[0] < ys[2] ? p.v[2] : p.v[0];
  int x = std::min(xs[0], xs[1]) + g_gpu.draw_offset_x, y = std::min(ys[0], ys[2]) + g_gpu.draw_offset_y;
  if (right_u - left_u == w && bottom_v - top_v == h)
    psx_gpu_draw_textured_rect(x, y, w, h, left_u, top_v, p.clut_x, p.clut_y, p.tpage);
  else
    psx_gpu_draw_textured_rect_scaled(x, y, w, h, left_u, top_v, right_u, bottom_v, p.clut_x, p.clut_y, p.tpage);
  return true;
}

void capture_quad(const Polygon& p) {
  QuadCapture& c = g_quad_capture;
  if (c.armed == 0 || c.count >= kQuadCaptureEntries) return;
  QuadCaptureEntry& e = c.entries[c.count++];
  for (int k = 0; k < 4; k++) {
    e.x[k] = p.x[k];
    e.y[k] = p.y[k];
    e.colour[k] = g_gpu.gp0_cmd_buf[2 * k] & 0x00FFFFFFu;
  }
}

void draw_triangle(const Polygon& p, int a, int b, int c) {
  int fx[3] = {p.x[a], p.x[b], p.x[c]}, fy[3] = {p.y[a], p.y[b], p.y[c]};
  psx_gp0_precise_setup(p.pos_word[a], p.pos_word[b], p.pos_word[c], fx, fy);
  if (p.textured) psx_gp0_vertex_w_setup(p.pos_word[a], p.pos_word[b], p.pos_word[c]);
  uint32_t raw = (g_gpu.gp0_cmd_buf[0] >> 24) & 1;
  if (p.textured && p.shaded)
    psx_gpu_draw_shaded_textured_triangle(fx[0], fy[0], p.u[a], p.v[a], p.colour[a], fx[1], fy[1], p.u[b], p.v[b],
                                          p.colour[b], fx[2], fy[2], p.u[c], p.v[c], p.colour[c], p.clut_x,
                                          p.clut_y, p.tpage, int(raw));
  else if (p.textured)
    psx_gpu_draw_textured_triangle(fx[0], fy[0], p.u[a], p.v[a], fx[1], fy[1], p.u[b], p.v[b], fx[2], fy[2],
                                   p.u[c], p.v[c], p.clut_x, p.clut_y, p.tpage);
  else if (p.shaded)
    psx_gpu_draw_shaded_triangle(fx[0], fy[0], gp0_colour15(p.colour[a]), fx[1], fy[1], gp0_colour15(p.colour[b]),
                                 fx[2], fy[2], gp0_colour15(p.colour[c]));
  else
    psx_gpu_draw_flat_triangle(fx[0], fy[0], fx[1], fy[1], fx[2], fy[2], gp0_colour15(p.colour[0]));
}

// A mod's shaded textured triangle with its own texture bank: only the
// OpenGL renderer can draw it.
void draw_mod_banked_triangle(const Polygon& p, uint32_t bank) {
  if (psx_gpu_renderer_kind() != 1 || select_texture_bank(bank) == 0) return;
  gp0_apply_semi(g_gpu.gp0_cmd_buf[0]);
  int fx[3] = {p.x[0], p.x[1], p.x[2]}, fy[3] = {p.y[0], p.y[1], p.y[2]};
  psx_gp0_precise_setup(1, 4, 7, fx, fy);
  psx_gp0_vertex_w_setup(1, 4, 7);
  float weight[3], pos[6];
  if (psx_mod_prim_precise_vertices(g_gpu.gp0_cmd_source_addr, weight, pos) != 0) {
    int q[6];
    for (int i = 0; i < 6; i++)
      q[i] = int((pos[i] + float(i % 2 == 0 ? g_gpu.draw_offset_x : g_gpu.draw_offset_y)) * 65536.0f);
    psx_gpu_set_precise_vertices(1, q[0], q[1], q[2], q[3], q[4], q[5]);
    (void)psx_gpu_set_vertex_w(1, weight[0], weight[1], weight[2]);
  }
  uint32_t raw = (g_gpu.gp0_cmd_buf[0] >> 24) & 1;
  psx_gpu_draw_shaded_textured_triangle(fx[0], fy[0], p.u[0], p.v[0], p.colour[0], fx[1], fy[1], p.u[1], p.v[1],
                                        p.colour[1], fx[2], fy[2], p.u[2], p.v[2], p.colour[2], p.clut_x, p.clut_y,
                                        p.tpage, int(raw));
  (void)select_texture_bank(0);
}

void draw_polygon(uint32_t op) {
  if (((op >> 2) & 1) != 0 && psx_gp0_projected_oversize() != 0) return;  // textured
  Polygon p{};
  p.op = op;
  decode_polygon(&p);
  bool quad = p.n == 4;
  bool keep_first = psx_gp0_oversize_test(p.x, p.y, 0, 2) == 0;
  bool keep_second = quad && psx_gp0_oversize_test(p.x, p.y, 2, 3) == 0;
  if (!keep_first && !keep_second) return;
  uint32_t kind = op & 0xFC;
  if (kind == 0x28 && draw_full_view_quad(p)) return;
  int xs[4], ys[4];  // before the draw offset, for the rectangle test
  for (int k = 0; k < p.n; k++) {
    xs[k] = p.x[k];
    ys[k] = p.y[k];
    p.x[k] += g_gpu.draw_offset_x;
    p.y[k] += g_gpu.draw_offset_y;
  }
  if (outside_draw_area(p)) return;
  uint32_t word0 = g_gpu.gp0_cmd_buf[0];
  if (kind == 0x34) {
    uint32_t bank = psx_mod_prim_texture_bank(g_gpu.gp0_cmd_source_addr, g_gpu.gp0_cmd_buf, 9);
    if ((bank & 0xFFFF) != 0) {
      draw_mod_banked_triangle(p, bank);
      return;
    }
  }
  if (kind == 0x38) capture_quad(p);
  if (p.textured && !p.shaded) gp0_apply_blend(word0);
  gp0_apply_semi(word0);
  if (kind == 0x28 && draw_semi_axis_quad(p)) return;
  if (kind == 0x2C && draw_textured_quad_as_rect(p, xs, ys)) return;
  if (keep_first) draw_triangle(p, 0, 1, 2);
  if (keep_second) draw_triangle(p, 2, 1, 3);
}

// Remembers whether a draw area covers the left or right half of the
// display (split-screen play); the VBlank ages the evidence.
void split_screen_detect() {
  DisplayInfo d{};
  psx_gpu_get_display_info(&d);
  const GpuState& s = g_gpu;
  int32_t w = int32_t(d.width), h = int32_t(d.height), sx = int32_t(d.x);
  if ((w & 1) != 0 || h < 128 || w < 256 || d.is_24bit != 0 || d.disabled != 0 || d.x + d.width > 1024 ||
      d.y + d.height > 512 || s.draw_area_left >= s.draw_area_right || s.draw_area_top >= s.draw_area_bottom)
    return;
  GpuSplitEvidence& e = g_gpu_split;
  if (e.frame_w != 0 && (e.frame_w != d.width || e.frame_h != d.height)) e.left_half_seen = e.right_half_seen = 0;
  e.frame_w = d.width;
  e.frame_h = d.height;
  int32_t t = w < 288 ? 8 : w / 32, mid = sx + w / 2;
  int32_t left = s.draw_area_left, right = s.draw_area_right;
  if (sx + t >= left && right >= mid - t - 1 && mid + t - 1 >= right) e.left_half_seen = 1;
  if (left >= mid - t && mid + t >= left && right >= sx + w - 1 - t) e.right_half_seen = 1;
}

void set_draw_area_corner(uint32_t op, uint32_t word) {
  GpuState& s = g_gpu;
  int32_t a = int32_t(word & 0x3FF), b = int32_t((word >> 10) & 0x3FF);
  if (op == 0xE3) s.draw_area_left = a, s.draw_area_top = b;
  else s.draw_area_right = a, s.draw_area_bottom = b;
  split_screen_detect();
  psx_gpu_set_draw_area(s.draw_area_left, s.draw_area_top, s.draw_area_right, s.draw_area_bottom);
  psx_ws_apply_renderer();
  if (op == 0xE3) psx_gputimeline_record(kTimelineDrawAreaTopLeft, uint32_t(a), uint32_t(b));
}

void state_word(uint32_t op, uint32_t word) {
  GpuState& s = g_gpu;
  switch (op) {
    case 0xE1:
      s.texpage_x = word & 15;
      s.texpage_y = (word >> 4) & 1;
      s.semi_transparency = (word >> 5) & 3;
      s.texpage_colors = (word >> 7) & 3;
      s.dither_enabled = (word >> 9) & 1;
      s.draw_to_display = (word >> 10) & 1;
      s.texture_disable = (word >> 11) & 1;
      psx_gpu_set_dither(int(s.dither_enabled));
      break;
    case 0xE2:
      s.texture_window_value = word & 0xFFFFF;
      psx_gpu_set_texture_window(s.texture_window_value);
      break;
    case 0xE3:
    case 0xE4: set_draw_area_corner(op, word); break;
    case 0xE5: {
      s.draw_offset_x = int32_t(word << 21) >> 21;
      s.draw_offset_y = int32_t(word << 10) >> 21;
      s.doff_min = std::min(s.doff_min, s.draw_offset_y);
      s.doff_max = std::max(s.doff_max, s.draw_offset_y);
      s.doff_cnt++;
      psx_gpu_set_draw_offset(s.draw_offset_x, s.draw_offset_y);
      break;
    }
    case 0xE6:
      s.set_mask_bit = word & 1;
      s.check_mask_bit = (word >> 1) & 1;
      psx_gpu_set_mask_bits(int(s.set_mask_bit), int(s.check_mask_bit));
      break;
    default: break;  // E0, E7-EF: nothing
  }
}

[[noreturn]] void fatal_unimplemented(uint32_t op) {
  char message[96];
  std::snprintf(message, sizeof message, "GPU GP0 unimplemented command 0x%02X (word 0x%08X)", op,
                g_gpu.gp0_cmd_buf[0]);
  psx_fatal(message);
}

}  // namespace

void gp0_apply_semi(uint32_t word0) {
  psx_gpu_set_semi_transparency(int((word0 >> 25) & 1), int(g_gpu.semi_transparency));
}

void gp0_apply_blend(uint32_t word0) {
  psx_gpu_set_texture_blend(int(word0 & 0xFF), int((word0 >> 8) & 0xFF), int((word0 >> 16) & 0xFF),
                            int((word0 >> 24) & 1));
}

void gp0_execute(uint32_t opcode) {
  uint32_t op = opcode & 0xFF;
  if (op == 0x1F || (op >= 0xF0 && op <= 0xFE) || (op >= 0x48 && op <= 0x4F) || (op >= 0x58 && op <= 0x5F))
    fatal_unimplemented(op);
  if (op == 0x02) gp0_fill(op);
  else if (op >= 0x20 && op <= 0x3F) draw_polygon(op);
  else if (op >= 0x40 && op <= 0x57) gp0_draw_line(op);
  else if (op >= 0x60 && op <= 0x7F) gp0_draw_rect(op);
  else if (op >= 0x80 && op <= 0x9F) gp0_copy(op);
  else if (op >= 0xA0 && op <= 0xBF) gp0_upload_setup(op);
  else if (op >= 0xC0 && op <= 0xDF) gp0_readback_setup(op);
  else if (op >= 0xE0 && op <= 0xEF) state_word(op, g_gpu.gp0_cmd_buf[0]);
  // 00-01, 03-1E and FF: nothing
}

void psx_gpu_quad_capture_arm() {
  g_quad_capture.armed = 1;
  g_quad_capture.count = 0;
}

const QuadCaptureEntry* psx_gpu_quad_capture_take(int32_t* count) {
  g_quad_capture.armed = 0;
  if (count != nullptr) *count = g_quad_capture.count;
  return g_quad_capture.entries;
}

void psx_gp0_executor_reset_for_tests() { g_quad_capture = QuadCapture{}; }
