// Native-wide surfaces (see gl_wide_ops.h).  A surface is made on first use
// for a display buffer and lives until the layout changes or is switched
// off; one the GPU limit cannot hold is reported once per layout and not
// made, so that display buffer stays 4:3.
#include "render_gl/gl_wide_ops.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render_gl/gl_api.h"
#include "render_gl/gl_coherence.h"
#include "render_gl/gl_draw_state.h"
#include "render_gl/gl_neighbours.h"
#include "render_gl/gl_pipeline.h"

GlWideState g_gl_wide;

namespace {

bool active() { return g_gl_pipeline.renderer_active.load() != 0; }

int32_t surface_scale_for_limit() {
  const GlPipelineState& p = g_gl_pipeline;
  int32_t e = p.effective_scale.load();
  return p.dynres_ceiling > e ? p.dynres_ceiling : e;
}

void release_all() {
  if (g_gl_pipeline.context.load()) psx_gl_wide_queue_drain();
  for (GlWideSurface& s : g_gl_wide.slots) {
    if (g_gl_pipeline.context.load() && g_gl.DeleteFramebuffers) {
      if (s.fbo) g_gl.DeleteFramebuffers(1, &s.fbo);
      if (s.texture) g_gl.DeleteTextures(1, &s.texture);
      if (s.renderbuffer) g_gl.DeleteRenderbuffers(1, &s.renderbuffer);
    }
    s = GlWideSurface{};
    s.key = -1;
  }
  g_gl_draw.wide_surface = 0;
}

GlWideSurface* surface_for(int32_t key) {
  const GlPipelineState& p = g_gl_pipeline;
  int32_t width = g_gl_draw.wide_row_width;
  if (width <= 0) return nullptr;
  for (GlWideSurface& s : g_gl_wide.slots)
    if (s.fbo && s.key == key) return &s;
  int32_t e = surface_scale_for_limit();
  if (p.gl_max_dim > 0 && (static_cast<int64_t>(width) * e > p.gl_max_dim || 512 * e > p.gl_max_dim)) {
    if (!g_gl_wide.oversize_reported) {
      g_gl_wide.oversize_reported = 1;
      std::printf("vantorine: GL native-wide surface %dx%d at %dx exceeds the GPU limit %d; presenting 4:3\n",
                  width * e, 512 * e, e, p.gl_max_dim);
      std::fflush(stdout);
    }
    return nullptr;
  }
  for (GlWideSurface& s : g_gl_wide.slots) {
    if (s.fbo) continue;
    int32_t scale = p.effective_scale.load();
    if (!psx_gl_create_target_ex(scale, &s.texture, &s.renderbuffer, &s.fbo)) return nullptr;
    s.scale = scale;
    s.key = key;
    s.drawn_x0 = s.drawn_y0 = s.drawn_x1 = s.drawn_y1 = 0;
    return &s;
  }
  return nullptr;
}

// Clears (x, y0)..(x + w, y1) of a surface in surface pixels with a VRAM colour.
void clear_surface_rows(const GlWideSurface& s, int32_t x, int32_t w, int32_t y0, int32_t y1, uint16_t colour) {
  bool accurate = g_gl_pipeline.settings.accurate_blending != 0;
  float rgb[3];
  for (int i = 0; i < 3; ++i) {
    float k = static_cast<float>((colour >> (5 * i)) & 31);
    rgb[i] = accurate ? k * 8.0f / 255.0f : k / 31.0f;
  }
  g_gl.BindFramebuffer(GL_FRAMEBUFFER, s.fbo);
  g_gl.Enable(GL_SCISSOR_TEST);
  g_gl.Scissor(x, y0, w, y1 - y0);
  g_gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  g_gl.ClearColor(rgb[0], rgb[1], rgb[2], (colour & 0x8000) ? 1.0f : 0.0f);
  g_gl.ClearStencil((colour & 0x8000) ? 1 : 0);
  g_gl.StencilMask(0xFF);
  g_gl.Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  g_gl.Disable(GL_SCISSOR_TEST);
  g_gl.BindFramebuffer(GL_FRAMEBUFFER, g_gl_pipeline.hr_fbo);
}

// Reads rows [r0, r0 + n) of a surface as BGRA with alpha 255 into rows of
// `pitch` bytes; false when memory runs out.
bool read_rows(const GlWideSurface& s, int32_t r0, int32_t n, uint32_t* dst, int64_t pitch) {
  int32_t w = g_gl_draw.wide_row_width * s.scale;
  uint32_t* tmp = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(w) * n * 4));
  if (!tmp) return false;
  g_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, s.fbo);
  g_gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
  g_gl.ReadPixels(0, r0, w, n, GL_BGRA, GL_UNSIGNED_BYTE, tmp);
  g_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  for (int32_t y = 0; y < n; ++y) {
    uint32_t* line = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) + y * pitch);
    for (int32_t x = 0; x < w; ++x) line[x] = tmp[y * w + x] | 0xFF000000u;
  }
  std::free(tmp);
  return true;
}

const GlWideSurface* readable(int32_t key) {
  if (!active() || !g_gl_pipeline.context.load() || g_gl_draw.wide_row_width <= 0) return nullptr;
  for (const GlWideSurface& s : g_gl_wide.slots)
    if (s.fbo && s.key == key) return &s;
  return nullptr;
}

}  // namespace

void psx_gl_wide_targets_reset() {
  for (GlWideSurface& s : g_gl_wide.slots) {
    s = GlWideSurface{};
    s.key = -1;
  }
  g_gl_wide.oversize_reported = 0;
  g_gl_draw.wide_row_width = g_gl_draw.wide_margin = 0;
  g_gl_draw.wide_surface = 0;
  g_gl_pipeline.wide_layout_width = 0;
}

void gl_set_wide_layout(int width, int margin) {
  if (!active()) return;
  ++g_gl_wide.layout_calls;
  psx_gl_flush_batches_at(4753, 7059);
  psx_gl_wide_queue_drain();
  if (width <= 0) {
    release_all();
    g_gl_draw.wide_row_width = g_gl_draw.wide_margin = 0;
  } else {
    if (width != g_gl_draw.wide_row_width) {
      release_all();
      g_gl_wide.oversize_reported = 0;
    }
    g_gl_draw.wide_row_width = width;
    g_gl_draw.wide_margin = margin;
  }
  g_gl_pipeline.wide_layout_width = g_gl_draw.wide_row_width;
}

int gl_set_wide_params(int enable, int a, int b, int c) {
  if (!active()) return 0;
  GlDrawState& d = g_gl_draw;
  int32_t words[3] = {enable ? a : 0, enable ? b : 0, enable ? c : 0};
  if (enable && enable == d.wide_enable && words[0] == d.wide_shift && words[1] == d.wide_left_clip &&
      words[2] == d.wide_right_clip)
    return 1;
  psx_gl_flush_batches_at(7048, 7048);
  d.wide_enable = enable;
  d.wide_shift = words[0];
  d.wide_left_clip = words[1];
  d.wide_right_clip = words[2];
  return 1;
}

void* gl_select_wide_target(int key) {
  if (!active()) {
    g_gl_draw.wide_surface = 0;
    return nullptr;
  }
  ++g_gl_wide.select_calls;
  psx_gl_flush_batches_at(7072, 7073);
  GlWideSurface* s = surface_for(key);
  g_gl_draw.wide_surface = s ? static_cast<int32_t>(s->fbo) : 0;
  g_gl_draw.wide_key = key;
  g_gl_pipeline.settings.wide_target_selected = s != nullptr;
  return s;
}

int gl_clear_wide_target() {
  if (!active()) return 0;
  psx_gl_flush_batches_at(7080, 7080);
  g_gl_draw.wide_surface = 0;
  g_gl_pipeline.settings.wide_target_selected = 0;
  return 1;
}

void* gl_fill_wide_rows(int key, int row, int count, uint16_t colour) {
  if (!active()) return nullptr;
  ++g_gl_wide.fill_calls;
  psx_gl_flush_batches_at(0, 7088);
  psx_gl_wide_queue_drain();
  GlWideSurface* s = surface_for(key);
  if (!s) return nullptr;
  int32_t e = s->scale;
  int32_t y0 = row * e > 0 ? row * e : 0;
  int32_t y1 = (row + count) * e < 512 * e ? (row + count) * e : 512 * e;
  if (y0 < y1) clear_surface_rows(*s, 0, g_gl_draw.wide_row_width * e, y0, y1, colour);
  return s;
}

void gl_fill_wide_margins(int key, int row, int count, uint16_t colour, int sides) {
  if (!active() || g_gl_draw.wide_margin <= 0) return;
  ++g_gl_wide.fill_calls;
  psx_gl_flush_batches_at(7120, 7121);
  psx_gl_wide_queue_drain();
  GlWideSurface* s = surface_for(key);
  if (!s) return;
  int32_t e = s->scale;
  int32_t width = g_gl_draw.wide_row_width * e, margin = g_gl_draw.wide_margin * e;
  int32_t y0 = row * e > 0 ? row * e : 0;
  int32_t y1 = (row + count) * e < 512 * e ? (row + count) * e : 512 * e;
  if (y0 >= y1 || 2 * margin >= width) return;
  if (sides & 1) clear_surface_rows(*s, 0, margin, y0, y1, colour);
  if (sides & 2) clear_surface_rows(*s, width - margin, margin, y0, y1, colour);
}

int gl_render_wide_display(uint32_t* dst, int pitch_bytes, int key, int row, int count) {
  const GlWideSurface* s = readable(key);
  if (!s || !dst) return 0;
  psx_gl_flush_batches_at(7184, 7185);
  psx_gl_flush_cpu_uploads_now();
  psx_gl_wide_queue_drain();
  g_gl.Finish();
  int32_t e = s->scale;
  int32_t r0 = row * e > 0 ? row * e : 0;
  int32_t n = count * e < 512 * e - r0 ? count * e : 512 * e - r0;
  if (n <= 0) return 0;
  if (!read_rows(*s, r0, n, dst, pitch_bytes)) return 0;
  return g_gl_draw.wide_row_width * e * n;
}

int gl_wide_dump_full(uint32_t* dst, int capacity_pixels, int* width, int* height, int key) {
  const GlWideSurface* s = readable(key);
  if (!s || !dst) return 0;
  psx_gl_flush_batches_at(0, 7236);
  psx_gl_flush_cpu_uploads_now();
  psx_gl_wide_queue_drain();
  g_gl.Finish();
  int32_t w = g_gl_draw.wide_row_width * s->scale;
  int32_t rows = 512 * s->scale;
  if (capacity_pixels > 0 && static_cast<int64_t>(capacity_pixels) < static_cast<int64_t>(w) * rows)
    rows = capacity_pixels / w;
  if (rows <= 0) return 0;
  if (!read_rows(*s, 0, rows, dst, static_cast<int64_t>(w) * 4)) return 0;
  if (width) *width = w;
  if (height) *height = rows;
  return w * rows;
}
