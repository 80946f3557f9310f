// A RendererOps table that records every call as text ("name a,b,c"), for
// the GPU front end's tests: it reads VRAM pixels from g_vram, keeps the
// draw area it is given, and can be made to leave the optional slots empty.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "gpu/renderer_dispatch.h"
#include "gpu/vram.h"
#include "stubs/gpu_stand_ins.h"

// The table the OpenGL selection gets in this test binary (gl_ops_for_mode
// is wrapped at link time, tests/gpu/gl_ops_wrap.cpp); null: unavailable.
extern const RendererOps* g_test_gl_ops;

namespace rec {

inline std::vector<std::string> g_calls;
inline int g_area[4] = {0, 0, 1023, 511};

template <typename... A>
void note(const char* name, A... args) {
  std::string s = name;
  bool first = true;
  ((s += first ? " " : ",", s += std::to_string(args), first = false), ...);
  g_calls.push_back(s);
}

inline RendererOps make_table(bool optional_slots) {
  RendererOps t{};
  t.name = "opengl";
  t.init = [](uint16_t*) { note("init"); };
  t.set_scale = [](int s) { note("set_scale", s); return s; };
  t.get_scale = [] { return 1; };
  t.texture_filter = [](int m) { return m != 0 ? 1 : 0; };
  t.get_texture_filter = [] { return 0; };
  t.set_semi_transparency = [](int e, int m) { note("semi", e, m); };
  t.set_mask_bits = [](int s, int c) { note("mask", s, c); };
  t.set_texture_window = [](uint32_t w) { note("texwin", w); };
  t.set_texture_blend = [](int r, int g, int b, int raw) { note("blend", r, g, b, raw); };
  t.fill_rect = [](int x, int y, int w, int h, uint16_t c) { note("fill", x, y, w, h, c); };
  t.copy_rect = [](int sx, int sy, int dx, int dy, int w, int h) { note("copy", sx, sy, dx, dy, w, h); };
  t.draw_flat_triangle = [](int x0, int y0, int x1, int y1, int x2, int y2, uint16_t c) {
    note("flat_tri", x0, y0, x1, y1, x2, y2, c);
  };
  t.draw_shaded_triangle = [](int x0, int y0, uint16_t, int x1, int y1, uint16_t, int x2, int y2, uint16_t) {
    note("shaded_tri", x0, y0, x1, y1, x2, y2);
  };
  t.draw_textured_triangle = [](int x0, int y0, int, int, int x1, int y1, int, int, int x2, int y2, int, int, int,
                                int, int) { note("tex_tri", x0, y0, x1, y1, x2, y2); };
  t.draw_shaded_textured_triangle = [](int x0, int y0, int, int, uint32_t, int x1, int y1, int, int, uint32_t,
                                       int x2, int y2, int, int, uint32_t, int, int, int, int) {
    note("shaded_tex_tri", x0, y0, x1, y1, x2, y2);
  };
  t.draw_flat_rect = [](int x, int y, int w, int h, uint16_t c) { note("rect", x, y, w, h, c); };
  t.draw_textured_rect = [](int x, int y, int w, int h, int, int, int, int, int) { note("sprite", x, y, w, h); };
  t.draw_textured_rect_scaled = [](int x, int y, int w, int h, int, int, int, int, int, int, int) {
    note("sprite_scaled", x, y, w, h);
  };
  t.draw_flat_line = [](int x0, int y0, int x1, int y1, uint16_t c) { note("line", x0, y0, x1, y1, c); };
  t.draw_shaded_line = [](int x0, int y0, uint16_t c0, int x1, int y1, uint16_t c1) {
    note("shaded_line", x0, y0, c0, x1, y1, c1);
  };
  t.render_display = [](uint32_t*, int, int, int, int w, int h) { return w * h; };
  t.render_display_hires = [](uint32_t*, int, int, int, int w, int h) { return w * h; };
  t.poke = [](int x, int y, uint16_t v) { note("poke", x, y, v); };
  t.vram_read = [](int x, int y) { return g_vram[(y & 511) * kVramWidth + (x & 1023)]; };
  t.upload_vram = [](int x, int y, int w, int h, const uint16_t* src) { note("upload", x, y, w, h, src[0]); };
  t.vram_transfer_out = [](int x, int y, int w, int h, uint16_t*) { note("transfer_out", x, y, w, h); };
  t.set_draw_area = [](int l, int tp, int r, int b) {
    g_area[0] = l, g_area[1] = tp, g_area[2] = r, g_area[3] = b;
    note("draw_area", l, tp, r, b);
  };
  t.get_draw_area = [](int* l, int* tp, int* r, int* b) {
    *l = g_area[0], *tp = g_area[1], *r = g_area[2], *b = g_area[3];
  };
  t.set_draw_offset = [](int x, int y) { note("draw_offset", x, y); };
  if (!optional_slots) return t;
  t.set_precise_vertices = [](int e, int, int, int, int, int, int) { note("precise", e); };
  t.set_vertex_w = [](int v, float w0, float w1, float w2) {
    note("vertex_w", v, int(w0 * 100), int(w1 * 100), int(w2 * 100));
    return v;
  };
  t.set_dither = [](int e) { note("dither", e); };
  t.set_wide_layout = [](int w, int m) { note("wide_layout", w, m); };
  t.set_wide_params = [](int e, int s, int l, int r) { note("wide_params", e, s, l, r); return 1; };
  t.select_wide_target = [](int k) -> void* { note("select_wide", k); return g_area; };
  t.clear_wide_target = [] { note("clear_wide"); return 1; };
  t.fill_wide_rows = [](int k, int tp, int n, uint16_t c) -> void* { note("fill_wide_rows", k, tp, n, c); return g_area; };
  t.fill_wide_margins = [](int k, int tp, int n, uint16_t c, int f) { note("fill_wide_margins", k, tp, n, c, f); };
  t.render_wide_display = [](uint32_t*, int, int, int, int rows) { return rows; };
  t.wide_dump_full = [](uint32_t*, int, int*, int*, int) { return 1; };
  t.set_vertex_depth = [](int v, float, float, float) { note("depth", v); };
  t.track_vram_write = [](int k, int x, int y, int w, int h, int sx, int sy) { note("track", k, x, y, w, h, sx, sy); };
  t.hd_upload = [](int a) { note("hd_upload", a); };
  return t;
}

inline RendererOps g_full = make_table(true);
inline RendererOps g_bare = make_table(false);

// Makes a table active through the OpenGL selection and forgets the calls.
inline void activate(const RendererOps* table) {
  g_test_gl_ops = table;
  renderer_select(1);
  g_calls.clear();
}

}  // namespace rec
