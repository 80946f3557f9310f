// CPU and GL VRAM coherence (see gl_coherence.h).  Sections: rectangles and
// the ring, the draw prologue and primitive notes, the upload list, moving
// words (upload, vram_raw refresh, readback).  The GL surfaces are
// authoritative in plain GL mode; in the dual-raster and HD texture modes
// and while the display is 24-bit the CPU VRAM is, and GL drawing schedules
// no readback.
#include "render_gl/gl_coherence.h"

#include <cstring>

#include "core/function_trace.h"
#include "gpu/vram.h"
#include "netplay/netplay.h"
#include "render_gl/gl_api.h"
#include "render_gl/gl_draw_state.h"
#include "gpu/gpu_display.h"
#include "render_gl/gl_neighbours.h"
#include "render_gl/gl_pipeline.h"

GlCoherenceState g_gl_coherence;
GlDrawState g_gl_draw;

namespace {

GlCoherenceEntry g_ring[kGlCoherenceRingSize];

constexpr int32_t kSiteLeave24Untextured = 5593, kSiteLeave24Textured = 5594;
constexpr int32_t kSiteReadbackUntextured = 3189, kSiteReadbackTextured = 3190;
constexpr uint32_t kFramePrimsCap = 200;

bool active() { return g_gl_pipeline.renderer_active.load() != 0; }

uint16_t* cpu_vram() { return g_gl_pipeline.cpu_vram ? g_gl_pipeline.cpu_vram : g_vram; }

// The CPU VRAM is authoritative: GL drawing needs no readback.
bool cpu_authoritative() {
  const GlSettings& s = g_gl_pipeline.settings;
  return s.cpu_auth_dual || s.hd_texture_mode || g_gl_coherence.d24_tracking;
}

int32_t clampi(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

void set_tiles(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool set) {
  uint64_t bits = 0;
  for (int32_t c = x0 >> 4; c <= x1 >> 4; ++c) bits |= 1ull << c;
  for (int32_t r = y0 >> 4; r <= y1 >> 4; ++r) {
    if (set)
      g_gl_coherence.gpu_tile_map[r] |= bits;
    else
      g_gl_coherence.gpu_tile_map[r] &= ~bits;
  }
}

// Draws the native rectangle as two triangles with the bound rect program.
void draw_native_quad(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  const GlPipelineState& p = g_gl_pipeline;
  float a = static_cast<float>(x0), b = static_cast<float>(y0);
  float c = static_cast<float>(x1 + 1), d = static_cast<float>(y1 + 1);
  const float v[12] = {a, b, c, b, a, d, c, b, c, d, a, d};
  g_gl.BindVertexArray(p.rect_vao);
  g_gl.BindBuffer(GL_ARRAY_BUFFER, p.rect_vbo);
  g_gl.BufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STREAM_DRAW);
  g_gl.DrawArrays(GL_TRIANGLES, 0, 6);
  g_gl.BindBuffer(GL_ARRAY_BUFFER, 0);
  g_gl.BindVertexArray(0);
}

}  // namespace

// ---- rectangles and the ring -------------------------------------------

void gl_rect_widen(GlRect* r, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (!r->valid) {
    *r = GlRect{x0, y0, x1, y1, 1};
    return;
  }
  if (x0 < r->x0) r->x0 = x0;
  if (y0 < r->y0) r->y0 = y0;
  if (x1 > r->x1) r->x1 = x1;
  if (y1 > r->y1) r->y1 = y1;
}

void psx_gl_coherence_log(uint8_t kind, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  GlCoherenceEntry& e = g_ring[g_gl_coherence.ring_count & (kGlCoherenceRingSize - 1)];
  e = GlCoherenceEntry{};
  e.frame = psx_frame_counter();
  e.kind = kind;
  e.x0 = static_cast<int16_t>(x0);
  e.y0 = static_cast<int16_t>(y0);
  e.x1 = static_cast<int16_t>(x1);
  e.y1 = static_cast<int16_t>(y1);
  ++g_gl_coherence.ring_count;
}

uint64_t coh_total() {
  gl_acquire("coh_total");
  return g_gl_coherence.ring_count;
}

int32_t coh_get(uint64_t index, GlCoherenceEntry* out) {
  gl_acquire("coh_get");
  uint64_t count = g_gl_coherence.ring_count;
  if (!out || index >= count || count - index > kGlCoherenceRingSize) return 0;
  *out = g_ring[index & (kGlCoherenceRingSize - 1)];
  return 1;
}

void psx_gl_tile_map_set(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t set) {
  x0 = clampi(x0, 0, 1023);
  x1 = clampi(x1, 0, 1023);
  y0 = clampi(y0, 0, 511);
  y1 = clampi(y1, 0, 511);
  if (x1 < x0 || y1 < y0) return;
  set_tiles(x0, y0, x1, y1, set != 0);
  if (set) ++g_gl_coherence.tile_map_updates;
}

void psx_gl_tile_map_set_all() {
  for (uint64_t& row : g_gl_coherence.gpu_tile_map) row = ~0ull;
}

void psx_gl_coherence_reset() {
  GlCoherenceState& c = g_gl_coherence;
  c.vram_raw_stale_rect = GlRect{};
  c.stencil_dirty_rect = GlRect{};
  c.stencil_current = 1;
  c.readback_rect = GlRect{};
  c.readback_pending = 0;
  c.upload_count = 0;
  psx_gl_tile_map_set_all();
}

// ---- the draw prologue and primitive notes ---------------------------------

void psx_gl_draw_prologue() {
  if (!active()) return;
  GlCoherenceState& c = g_gl_coherence;
  uint8_t d24 = on_render_thread() ? 0 : (psx_gpu_display_is_24bit() ? 1 : 0);
  if (d24 && !c.d24_tracking) {
    // GL steps aside for the movie: what it drew must reach the CPU first.
    psx_gl_readback_pending();
    c.upload_count = 0;
    c.d24_clear_request = 0;
  } else if (!d24 && c.d24_tracking) {
    c.d24_tracking = 0;
    if (c.d24_clear_request && c.d24_area.valid) {
      const GlPipelineState& p = g_gl_pipeline;
      const GlRect a = c.d24_area;
      psx_gl_flush_batches_at(kSiteLeave24Untextured, kSiteLeave24Textured);
      psx_gl_wide_queue_drain();
      int32_t s = p.hr_scale;
      g_gl.BindFramebuffer(GL_FRAMEBUFFER, p.hr_fbo);
      g_gl.Disable(GL_BLEND);
      g_gl.Disable(GL_STENCIL_TEST);
      g_gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      g_gl.Viewport(0, 0, 1024 * s, 512 * s);
      g_gl.Enable(GL_SCISSOR_TEST);
      g_gl.Scissor(a.x0 * s, a.y0 * s, (a.x1 - a.x0 + 1) * s, (a.y1 - a.y0 + 1) * s);
      g_gl.ClearColor(0, 0, 0, 0);
      g_gl.ClearStencil(0);
      g_gl.StencilMask(0xFF);
      g_gl.Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
      psx_gl_clear_hires_windows(a.x0, a.y0, a.x1, a.y1);
      g_gl.Disable(GL_SCISSOR_TEST);
      g_gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
      // vram_raw holds integers, which glClear cannot write: upload zeros.
      if (p.vram_raw_fbo && p.upload_buffer) {
        int32_t x0 = clampi(a.x0, 0, 1023), y0 = clampi(a.y0, 0, 511);
        int32_t w = clampi(a.x1, 0, 1023) - x0 + 1, h = clampi(a.y1, 0, 511) - y0 + 1;
        if (w > 0 && h > 0) {
          std::memset(p.upload_buffer, 0, static_cast<size_t>(w) * h * 2);
          g_gl.BindTexture(GL_TEXTURE_2D, p.vram_raw);
          g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 2);
          g_gl.TexSubImage2D(GL_TEXTURE_2D, 0, x0, y0, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, p.upload_buffer);
          g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        }
      }
      int32_t x0 = clampi(a.x0, 0, 1023), y0 = clampi(a.y0, 0, 511);
      int32_t x1 = clampi(a.x1, 0, 1023), y1 = clampi(a.y1, 0, 511);
      gl_rect_widen(&c.vram_raw_stale_rect, x0, y0, x1, y1);
      if (!cpu_authoritative()) {
        gl_rect_widen(&c.readback_rect, x0, y0, x1, y1);
        c.readback_pending = 1;
      }
      set_tiles(x0, y0, x1, y1, true);
    }
    c.d24_clear_request = 0;
    c.d24_area = GlRect{};
    psx_gl_flush_cpu_uploads_now();
    psx_gpu_24bit_width_reset();
    invalidate_present();
  }
  c.d24_tracking = d24;
}

void psx_gl_note_prim_bounds(const float* xs, const float* ys, int32_t count) {
  GlCoherenceState& c = g_gl_coherence;
  ++c.prims_noted;
  ++c.frame_prims;
  if (c.frame_prims_capped < kFramePrimsCap) ++c.frame_prims_capped;
  if (count < 1) return;
  float min_x = xs[0], max_x = xs[0], min_y = ys[0], max_y = ys[0];
  for (int32_t i = 1; i < count; ++i) {
    if (xs[i] < min_x) min_x = xs[i];
    if (xs[i] > max_x) max_x = xs[i];
    if (ys[i] < min_y) min_y = ys[i];
    if (ys[i] > max_y) max_y = ys[i];
  }
  if (g_gl_draw.precise_valid) {
    max_x += 1;
    max_y += 1;
  }
  const GlDrawState& d = g_gl_draw;
  int32_t x0 = static_cast<int32_t>(min_x) > d.area_left ? static_cast<int32_t>(min_x) : d.area_left;
  int32_t x1 = static_cast<int32_t>(max_x) < d.area_right ? static_cast<int32_t>(max_x) : d.area_right;
  int32_t y0 = static_cast<int32_t>(min_y) > d.area_top ? static_cast<int32_t>(min_y) : d.area_top;
  int32_t y1 = static_cast<int32_t>(max_y) < d.area_bottom ? static_cast<int32_t>(max_y) : d.area_bottom;
  psx_gl_coherence_log(kCohDraw, x0, y0, x1, y1);
  int32_t cx0 = clampi(x0, 0, 1023), cx1 = clampi(x1, 0, 1023);
  int32_t cy0 = clampi(y0, 0, 511), cy1 = clampi(y1, 0, 511);
  bool empty = x1 < x0 || y1 < y0 || x1 < 0 || y1 < 0 || x0 > 1023 || y0 > 511;
  if (!empty) {
    gl_rect_widen(&c.vram_raw_stale_rect, cx0, cy0, cx1, cy1);
    if (g_gl_pipeline.effective_scale.load() > 1) gl_rect_widen(&c.stencil_dirty_rect, cx0, cy0, cx1, cy1);
  }
  if (!cpu_authoritative()) {
    if (!empty) gl_rect_widen(&c.readback_rect, cx0, cy0, cx1, cy1);
    c.readback_pending = 1;
  }
  if (!empty) {
    set_tiles(cx0, cy0, cx1, cy1, true);
    ++c.tile_map_updates;
  }
}

// ---- the upload list ---------------------------------------------------

void psx_gl_queue_cpu_upload_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (x1 < x0 || y1 < y0) return;
  // A negative origin would make the upload read before the CPU VRAM.
  x0 = x0 < 0 ? 0 : x0;
  y0 = y0 < 0 ? 0 : y0;
  x1 = x1 > 1023 ? 1023 : x1;
  y1 = y1 > 511 ? 511 : y1;
  if (x1 < x0 || y1 < y0 || x0 > 1023 || y0 > 511) return;
  GlCoherenceState& c = g_gl_coherence;
  for (int32_t i = 0; i < c.upload_count; ++i) {
    GlRect& e = c.upload_list[i];
    if (e.x0 <= x0 && e.y0 <= y0 && e.x1 >= x1 && e.y1 >= y1) return;
    if (x0 <= e.x0 && y0 <= e.y0 && x1 >= e.x1 && y1 >= e.y1) {
      e = GlRect{x0, y0, x1, y1, 1};
      return;
    }
    if (e.y0 == y0 && e.y1 == y1 && x1 + 1 >= e.x0 && e.x1 >= x0 - 1) {
      gl_rect_widen(&e, x0, y0, x1, y1);
      return;
    }
    if (e.x0 == x0 && e.x1 == x1 && y1 + 1 >= e.y0 && e.y1 >= y0 - 1) {
      gl_rect_widen(&e, x0, y0, x1, y1);
      return;
    }
  }
  if (c.upload_count < kGlUploadListMax) {
    c.upload_list[c.upload_count++] = GlRect{x0, y0, x1, y1, 1};
    return;
  }
  if (active()) {
    psx_gl_flush_cpu_uploads_now();
    c.upload_list[0] = GlRect{x0, y0, x1, y1, 1};
    c.upload_count = 1;
    return;
  }
  GlRect box{x0, y0, x1, y1, 1};
  for (int32_t i = 0; i < c.upload_count; ++i) {
    const GlRect& e = c.upload_list[i];
    gl_rect_widen(&box, e.x0, e.y0, e.x1, e.y1);
  }
  c.upload_list[0] = box;
  c.upload_count = 1;
}

void psx_gl_queue_cpu_upload_wrapped(int32_t x, int32_t y, int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return;
  x &= 1023;
  y &= 511;
  w = w > 1024 ? 1024 : w;
  h = h > 512 ? 512 : h;
  int32_t right = x + w - 1, bottom = y + h - 1;
  psx_gl_queue_cpu_upload_rect(x, y, right > 1023 ? 1023 : right, bottom > 511 ? 511 : bottom);
  if (right > 1023) psx_gl_queue_cpu_upload_rect(0, y, right - 1024, bottom > 511 ? 511 : bottom);
  if (bottom > 511) psx_gl_queue_cpu_upload_rect(x, 0, right > 1023 ? 1023 : right, bottom - 512);
  if (right > 1023 && bottom > 511) psx_gl_queue_cpu_upload_rect(0, 0, right - 1024, bottom - 512);
}

// ---- moving words -----------------------------------------------------------

void psx_gl_flush_cpu_uploads_now() {
  GlCoherenceState& c = g_gl_coherence;
  GlPipelineState& p = g_gl_pipeline;
  if (!active() || c.upload_count == 0 || !p.upload_buffer) return;
  psx_gl_flush_batches_at(0, 0);
  psx_gl_wide_queue_drain();
  GlRect list[kGlUploadListMax];
  int32_t count = c.upload_count;
  std::memcpy(list, c.upload_list, sizeof list);
  c.upload_count = 0;

  // Both native copies first: RGBA8 for the upscale draw, raw words for texturing.
  uint32_t* rgba = reinterpret_cast<uint32_t*>(p.upload_buffer);
  g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int32_t i = 0; i < count; ++i) {
    const GlRect& r = list[i];
    int32_t w = r.x1 - r.x0 + 1, h = r.y1 - r.y0 + 1;
    for (int32_t y = 0; y < h; ++y) {
      const uint16_t* src = &cpu_vram()[(r.y0 + y) * kVramWidth + r.x0];
      uint32_t* dst = &rgba[y * w];
      for (int32_t x = 0; x < w; ++x) {
        uint32_t v = src[x];
        dst[x] = ((v & 31) << 3) | (((v >> 5) & 31) << 11) | (((v >> 10) & 31) << 19) | ((v & 0x8000) ? 0xFF000000u : 0);
      }
    }
    g_gl.BindTexture(GL_TEXTURE_2D, p.upload_texture);
    g_gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    g_gl.TexSubImage2D(GL_TEXTURE_2D, 0, r.x0, r.y0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    g_gl.BindTexture(GL_TEXTURE_2D, p.vram_raw);
    g_gl.PixelStorei(GL_UNPACK_ROW_LENGTH, kVramWidth);
    g_gl.TexSubImage2D(GL_TEXTURE_2D, 0, r.x0, r.y0, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT,
                       &cpu_vram()[r.y0 * kVramWidth + r.x0]);
    set_tiles(r.x0, r.y0, r.x1, r.y1, true);
  }
  g_gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);

  // Then the surface: mask-clear pixels write stencil 0, mask-set ones 1, so
  // stencil bit 0 mirrors the mask bit.
  int32_t s = p.hr_scale;
  g_gl.BindFramebuffer(GL_FRAMEBUFFER, p.hr_fbo);
  g_gl.Viewport(0, 0, 1024 * s, 512 * s);
  g_gl.Disable(GL_BLEND);
  g_gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  g_gl.Enable(GL_SCISSOR_TEST);
  g_gl.Enable(GL_STENCIL_TEST);
  g_gl.StencilMask(0x01);
  g_gl.StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  g_gl.UseProgram(p.copy_program);
  g_gl.ActiveTexture(GL_TEXTURE0);
  g_gl.BindTexture(GL_TEXTURE_2D, p.upload_texture);
  g_gl.Uniform1i(p.copy_loc.src, 0);
  g_gl.Uniform1i(p.copy_loc.src_div, s);
  g_gl.Uniform2i(p.copy_loc.src_off, 0, 0);
  g_gl.Uniform1i(p.copy_loc.maskset, 0);
  for (int32_t i = 0; i < count; ++i) {
    const GlRect& r = list[i];
    g_gl.Scissor(r.x0 * s, r.y0 * s, (r.x1 - r.x0 + 1) * s, (r.y1 - r.y0 + 1) * s);
    for (int32_t mask = 0; mask < 2; ++mask) {
      g_gl.StencilFunc(GL_ALWAYS, mask, 0xFF);
      g_gl.Uniform1i(p.copy_loc.stp_pass, mask ? 2 : 1);
      draw_native_quad(r.x0, r.y0, r.x1, r.y1);
    }
  }
  g_gl.Uniform1i(p.copy_loc.stp_pass, 0);
  g_gl.UseProgram(0);
  g_gl.StencilMask(0xFF);
  g_gl.Disable(GL_STENCIL_TEST);
  g_gl.Disable(GL_SCISSOR_TEST);
  g_gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
  // The rest of the stencil is untouched, so the stencil stays current.
}

void psx_gl_pbo_upload() {
  GlCoherenceState& c = g_gl_coherence;
  const GlPipelineState& p = g_gl_pipeline;
  if (!active() || !c.vram_raw_stale_rect.valid) return;
  psx_gl_wide_queue_drain();
  const GlRect r = c.vram_raw_stale_rect;
  psx_gl_coherence_log(kCohPack, r.x0, r.y0, r.x1, r.y1);
  c.vram_raw_stale_rect = GlRect{};
  int32_t w = r.x1 - r.x0 + 1, h = r.y1 - r.y0 + 1;
  if (p.settings.hd_texture_mode) {
    g_gl.BindTexture(GL_TEXTURE_2D, p.vram_raw);
    g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 2);
    g_gl.PixelStorei(GL_UNPACK_ROW_LENGTH, kVramWidth);
    g_gl.TexSubImage2D(GL_TEXTURE_2D, 0, r.x0, r.y0, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT,
                       &cpu_vram()[r.y0 * kVramWidth + r.x0]);
    g_gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return;
  }
  g_gl.BindFramebuffer(GL_FRAMEBUFFER, p.vram_raw_fbo);
  g_gl.Viewport(0, 0, 1024, 512);
  g_gl.Disable(GL_BLEND);
  g_gl.Disable(GL_STENCIL_TEST);
  g_gl.Enable(GL_SCISSOR_TEST);
  g_gl.Scissor(r.x0, r.y0, w, h);
  g_gl.UseProgram(p.pack_program);
  g_gl.ActiveTexture(GL_TEXTURE0);
  g_gl.BindTexture(GL_TEXTURE_2D, p.hr_color);
  g_gl.Uniform1i(p.pack_loc.hr, 0);
  g_gl.Uniform1i(p.pack_loc.scale, p.hr_scale);
  g_gl.BindVertexArray(p.fullscreen_vao);
  g_gl.DrawArrays(GL_TRIANGLES, 0, 3);
  g_gl.BindVertexArray(0);
  g_gl.UseProgram(0);
  g_gl.Disable(GL_SCISSOR_TEST);
  g_gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
}

void psx_gl_readback_pending() {
  GlCoherenceState& c = g_gl_coherence;
  if (!active() || !c.readback_pending || on_render_thread()) return;
  if (cpu_authoritative() || netplay_library_present()) {
    c.readback_pending = 0;
    c.readback_rect = GlRect{};
    return;
  }
  psx_gl_flush_batches_at(kSiteReadbackUntextured, kSiteReadbackTextured);
  psx_gl_flush_cpu_uploads_now();
  psx_gl_pbo_upload();
  GlRect r = c.readback_rect.valid ? c.readback_rect : GlRect{0, 0, 1023, 511, 1};
  g_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, g_gl_pipeline.vram_raw_fbo);
  g_gl.PixelStorei(GL_PACK_ALIGNMENT, 2);
  g_gl.PixelStorei(GL_PACK_ROW_LENGTH, kVramWidth);
  g_gl.ReadPixels(r.x0, r.y0, r.x1 - r.x0 + 1, r.y1 - r.y0 + 1, GL_RED_INTEGER, GL_UNSIGNED_SHORT,
                  &cpu_vram()[r.y0 * kVramWidth + r.x0]);
  g_gl.PixelStorei(GL_PACK_ROW_LENGTH, 0);
  g_gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
  g_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  c.readback_pending = 0;
  c.readback_rect = GlRect{};
  psx_gl_coherence_log(kCohEnsure, r.x0, r.y0, r.x1, r.y1);
}

// ---- CPU-authoritative modes ----------------------------------------------------

void set_cpu_auth_dual(int32_t on) {
  gl_acquire("set_cpu_auth_dual");
  g_gl_pipeline.settings.cpu_auth_dual = on != 0;
  if (on) g_gl_coherence.readback_pending = 0;
}

void set_hd_texture_mode(int32_t on) {
  gl_acquire("set_hd_texture_mode");
  GlSettings& s = g_gl_pipeline.settings;
  uint8_t mode = on != 0;
  if (mode == s.hd_texture_mode) return;
  if (active()) {
    psx_gl_flush_batches_at(0, 0);
    psx_gl_wide_queue_drain();
    psx_gl_flush_cpu_uploads_now();
    if (mode) {
      // The CPU copy becomes the authority: it must hold what GL drew.
      psx_gl_readback_pending();
    } else {
      g_gl_coherence.upload_count = 0;
      psx_gl_queue_cpu_upload_rect(0, 0, 1023, 511);
      psx_gl_flush_cpu_uploads_now();
    }
  }
  s.hd_texture_mode = mode;
  g_gl_coherence.readback_pending = 0;
}

// ---- 24-bit movie frames -------------------------------------------------------

// The display rectangle the 24-bit tracking compares uploads against.
void gl_display_area(int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
  DisplayInfo info{};
  psx_gpu_get_display_info(&info);
  *x = int32_t(info.x);
  *y = int32_t(info.y);
  *width = int32_t(info.width);
  *height = int32_t(info.height);
}

namespace {

void display_units(int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
  int32_t dw = 0, dh = 0;
  gl_display_area(x, y, &dw, &dh);
  *x &= 1023;
  *y &= 511;
  *w = (3 * dw + 1) >> 1;  // 24-bit pixels in 16-bit VRAM words
  if (*w < 8) *w = 8;
  *h = dh < 1 ? 1 : dh;
}

}  // namespace

void psx_video_d24_area_extend() {
  if (!psx_gpu_display_is_24bit() || on_render_thread()) return;
  int32_t x, y, w, h;
  display_units(&x, &y, &w, &h);
  int32_t x1 = x + w - 1 > 1023 ? 1023 : x + w - 1;
  int32_t y1 = y + h - 1 > 511 ? 511 : y + h - 1;
  gl_rect_widen(&g_gl_coherence.d24_area, x, y, x1, y1);
  g_gl_coherence.d24_clear_request = 1;
}

bool gl_upload_is_movie_frame(int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!g_gl_coherence.d24_tracking || on_render_thread() || !psx_gpu_display_is_24bit()) return false;
  if (w <= 0 || h <= 0 || (w <= 256 && h <= 256)) return false;
  int32_t dx, dy, dw, dh;
  display_units(&dx, &dy, &dw, &dh);
  bool overlap = x < dx + dw && dx < x + w && y < dy + dh && dy < y + h;
  if (!overlap) return false;
  return (dh - 8 <= h && h <= dh + 16 && w >= (3 * dw) >> 2) ||
         static_cast<int64_t>(w) * h >= (static_cast<int64_t>(dw) * dh) >> 1;
}
