// High-resolution capture and scale information (see gl_capture.h).  One
// glReadPixels writes straight into the caller's rows (pack row length =
// stride / 4); the alpha fix-up runs in place.
#include "render_gl/gl_capture.h"

#include "gpu/soft_raster.h"
#include "platform/sdl_host.h"
#include "render_gl/gl_api.h"
#include "render_gl/gl_coherence.h"
#include "render_gl/gl_neighbours.h"
#include "render_gl/gl_pipeline.h"

namespace {
constexpr int32_t kSiteCaptureU = 6342, kSiteCaptureT = 6343;
constexpr uint64_t kSurfaceBytesPerScale2 = 4ull << 20;
}  // namespace

int32_t gl_max_usable_scale(int32_t d, uint64_t b) {
  auto fits_budget = [&](int64_t s) { return b == 0 || static_cast<uint64_t>(s * s) * kSurfaceBytesPerScale2 <= b; };
  if (d <= 0) {
    if (b == 0 || b >= (1ull << 32)) return 32;
    int32_t best = 1;
    for (int32_t s = 1; s <= 31; ++s)
      if (fits_budget(s)) best = s;
    return best;
  }
  int32_t s = 1;
  for (int32_t c = 1; c <= 32; ++c)
    if (static_cast<int64_t>(c) * 1024 <= d && fits_budget(c)) s = c;
  // The window mode needs only 512 x s rows.
  if (s < d / 512) s = d / 512 < 32 ? d / 512 : 32;
  return s;
}

int32_t psx_gl_read_display_pixels(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t* pixels, int32_t stride_bytes,
                                   int32_t capacity_pixels, int32_t* width, int32_t* height) {
  const GlPipelineState& p = g_gl_pipeline;
  if (x < 0 || y < 0 || w <= 0 || h <= 0 || !pixels || !p.renderer_active.load() || !p.context.load() ||
      x + w > 1024 || y + h > 512)
    return 0;
  int32_t s = p.effective_scale.load();
  int64_t big_w = static_cast<int64_t>(w) * s, big_h = static_cast<int64_t>(h) * s;
  if (big_w * big_h > capacity_pixels || stride_bytes % 4 != 0 || stride_bytes < big_w * 4) return 0;
  psx_gl_flush_batches_at(kSiteCaptureU, kSiteCaptureT);
  psx_gl_flush_cpu_uploads_now();
  GLuint fbo = p.hr_fbo;
  int32_t read_x = x;
  if (p.windowed) {
    psx_gl_wide_queue_drain();
    int32_t count = psx_present_hires_window_count();
    fbo = 0;
    for (int32_t i = 0; i < count; ++i) {
      int32_t x0 = 0, x1 = 0;
      uint32_t window_fbo = 0;
      if (psx_present_hires_window_get(i, &x0, &x1, &window_fbo) && x0 <= x && x + w <= x1) {
        fbo = window_fbo;
        read_x = x - x0;
        break;
      }
    }
  }
  if (!fbo) return 0;
  GLint old_read = 0, old_pack_buffer = 0, old_row = 0, old_align = 0;
  g_gl.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &old_read);
  g_gl.GetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &old_pack_buffer);
  g_gl.GetIntegerv(GL_PACK_ROW_LENGTH, &old_row);
  g_gl.GetIntegerv(GL_PACK_ALIGNMENT, &old_align);
  if (old_align <= 0) old_align = 4;
  g_gl.BindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  g_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  g_gl.PixelStorei(GL_PACK_ROW_LENGTH, stride_bytes / 4);
  g_gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
  g_gl.ReadPixels(read_x * s, y * s, static_cast<GLsizei>(big_w), static_cast<GLsizei>(big_h), GL_BGRA,
                  GL_UNSIGNED_BYTE, pixels);
  g_gl.PixelStorei(GL_PACK_ROW_LENGTH, old_row);
  g_gl.PixelStorei(GL_PACK_ALIGNMENT, old_align);
  g_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(old_read));
  g_gl.BindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(old_pack_buffer));
  for (int64_t row = 0; row < big_h; ++row) {
    uint32_t* line = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + row * stride_bytes);
    for (int64_t col = 0; col < big_w; ++col) line[col] |= 0xFF000000u;
  }
  if (width) *width = static_cast<int32_t>(big_w);
  if (height) *height = static_cast<int32_t>(big_h);
  return static_cast<int32_t>(big_w * big_h);
}

int32_t read_display_hires(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t* pixels, int32_t capacity_pixels,
                           int32_t* width, int32_t* height) {
  gl_acquire("read_display_hires");
  int64_t stride = static_cast<int64_t>(w) * g_gl_pipeline.effective_scale.load() * 4;
  if (stride <= 0 || stride > 0x7FFFFFFF) return 0;
  return psx_gl_read_display_pixels(x, y, w, h, pixels, static_cast<int32_t>(stride), capacity_pixels, width, height);
}

int32_t capture_display_hires(uint32_t* pixels, int32_t stride_bytes, int32_t x, int32_t y, int32_t w, int32_t h) {
  gl_acquire("capture_display_hires");
  const GlPipelineState& p = g_gl_pipeline;
  int64_t s = p.effective_scale.load();
  if (h <= 0 || w <= 0 || !pixels || stride_bytes < static_cast<int64_t>(w) * s * 4) return 0;
  psx_gl_draw_prologue();
  if (stride_bytes > 0 && stride_bytes % 4 == 0 && p.renderer_active.load() && !g_gl_coherence.d24_tracking) {
    int32_t n = psx_gl_read_display_pixels(x, y, w, h, pixels, stride_bytes, 0x7FFFFFFF, nullptr, nullptr);
    if (n > 0) return n;
  }
  psx_gl_readback_pending();
  return psx_sw_render_display_hires(pixels, stride_bytes, x, y, w, h);
}

int32_t scale_info(ScaleInfo* out) {
  gl_acquire("scale_info");
  if (!out) return 0;
  const GlPipelineState& p = g_gl_pipeline;
  bool active = p.renderer_active.load() != 0;
  int32_t e = p.effective_scale.load();
  ScaleInfo info{};
  info.requested_scale = p.requested_scale;
  info.effective_scale = active ? e : 0;
  info.gl_max_scale = gl_max_usable_scale(p.gl_max_dim, p.vram_budget_bytes);
  info.gl_max_dim = p.gl_max_dim;
  info.gl_clamp_reason = p.gl_clamp_reason.load();
  info.gl_alloc_retries = p.gl_alloc_retries;
  info.gl_budget_mib = static_cast<int32_t>(p.vram_budget_bytes >> 20);
  info.fbo_w = active ? p.hr_surface_scale.load() * 1024 : 0;
  info.fbo_h = active ? p.hr_surface_scale.load() * 512 : 0;
  if (p.context.load() && p.window) sdl_host_window_pixel_size(p.window, &info.drawable_w, &info.drawable_h);
  info.hr_scale = active ? p.hr_scale : 0;
  info.windowed = p.windowed;
  int32_t count = psx_present_hires_window_count();
  int32_t dx0 = 0, dx1 = 0;
  psx_present_hires_display_range(&dx0, &dx1);
  int32_t chosen = -1, first = -1;
  int64_t window_bytes = 0;
  int64_t m = e < 2 ? 1 : e;
  for (int32_t i = 0; i < count; ++i) {
    int32_t x0 = 0, x1 = 0;
    uint32_t fbo = 0;
    if (!psx_present_hires_window_get(i, &x0, &x1, &fbo)) continue;
    if (first < 0) first = i;
    if (chosen < 0 && x0 <= dx0 && dx1 <= x1) chosen = i;
    window_bytes += static_cast<int64_t>(x1 - x0) * m * m * 4096;
  }
  if (chosen < 0) chosen = first;
  if (chosen >= 0) {
    int32_t x0 = 0, x1 = 0;
    uint32_t fbo = 0;
    (void)psx_present_hires_window_get(chosen, &x0, &x1, &fbo);
    info.hires_window_x = x0;
    info.hires_window_w = x1 - x0;
    info.hires_fbo_w = (x1 - x0) * e;
    info.hires_fbo_h = e * 512;
  }
  info.hires_window_grows = psx_present_hires_window_grows();
  info.hires_window_tiles = count;
  info.hires_window_mib = static_cast<int32_t>(window_bytes >> 20);
  info.alloc_scale = active ? p.dynres_ceiling : 0;
  *out = info;
  return active ? 1 : 0;
}
