// The direct operations of the OpenGL renderer: the table slots that bind
// VRAM, change drawing state, fill, copy, poke, upload and read VRAM at the
// internal scale while the CPU VRAM stays coherent (gl_coherence.cpp).  The
// drawing slots (15-23) stay empty until the primitive-drawing issue
// builds them; the native-wide slots live in gl_wide_ops.cpp.  Sections: the software pass rule, state
// setters, VRAM operations, read-out, the table.
#include "render_gl/gl_direct_ops.h"

#include <cstdio>

#include "gpu/soft_raster.h"
#include "gpu/vram.h"
#include "render_gl/gl_api.h"
#include "render_gl/gl_coherence.h"
#include "render_gl/gl_draw_state.h"
#include "render_gl/gl_neighbours.h"
#include "render_gl/gl_pipeline.h"
#include "render_gl/gl_wide_ops.h"

namespace {

int32_t g_texture_filter = 0;  // stored texture filter mode 0..3
uint64_t g_vram_writes = 0;    // fills and copies done on the GL surfaces

constexpr int32_t kSiteMaskU = 5247, kSiteMaskT = 5248;
constexpr int32_t kSiteArea = 5295, kSiteOffset = 5297;
constexpr int32_t kSiteFillU = 5059, kSiteFillT = 5060;
constexpr int32_t kSiteCopyU = 5096, kSiteCopyT = 5097;

bool active() { return g_gl_pipeline.renderer_active.load() != 0; }

bool cpu_authoritative() {
  const GlSettings& s = g_gl_pipeline.settings;
  return s.cpu_auth_dual || s.hd_texture_mode || g_gl_coherence.d24_tracking;
}

// The software slot runs on the CPU VRAM when GL is off, a 24-bit display
// is in force, or a CPU-authoritative mode is on (render-pass views and
// generated frames, which would veto the last case, do not exist yet).
template <typename Fn>
void software_pass(Fn fn) {
  const GlSettings& s = g_gl_pipeline.settings;
  if (active() && !g_gl_coherence.d24_tracking && !s.cpu_auth_dual && !s.hd_texture_mode) return;
  if (s.hd_texture_mode) {
    int previous = psx_sw_exact();
    (void)psx_sw_set_exact(1);
    fn();
    (void)psx_sw_set_exact(previous);
  } else {
    fn();
  }
}

void fill_colour(uint16_t c, float rgb[3]) {
  bool accurate = g_gl_pipeline.settings.accurate_blending != 0;
  for (int i = 0; i < 3; ++i) {
    float k = static_cast<float>((c >> (5 * i)) & 31);
    rgb[i] = accurate ? k * 8.0f / 255.0f : k / 31.0f;
  }
}

void pend_readback(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (cpu_authoritative()) return;
  gl_rect_widen(&g_gl_coherence.readback_rect, x0, y0, x1, y1);
  g_gl_coherence.readback_pending = 1;
}

}  // namespace

// ---- scratch growth ---------------------------------------------------------

int32_t psx_gl_ensure_scratch(GLuint texture, int32_t* width, int32_t* height, int32_t need_w, int32_t need_h,
                              const char* label, uint8_t* reported) {
  if (*width >= need_w && *height >= need_h) return 1;
  int32_t nw = *width > need_w ? *width : need_w;
  int32_t nh = *height > need_h ? *height : need_h;
  int32_t limit = g_gl_pipeline.gl_max_dim;
  bool ok = nw > 0 && nh > 0 && !(limit > 0 && (nw > limit || nh > limit)) && texture;
  if (ok) {
    while (g_gl.GetError() != GL_NO_ERROR) {
    }
    g_gl.ActiveTexture(GL_TEXTURE0);
    g_gl.BindTexture(GL_TEXTURE_2D, texture);
    g_gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, nw, nh, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    if (g_gl.GetError() == GL_NO_ERROR) {
      *width = nw;
      *height = nh;
      return 1;
    }
    if (*width > 0 && *height > 0)
      g_gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, *width, *height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    while (g_gl.GetError() != GL_NO_ERROR) {
    }
  }
  if (reported && !*reported) {
    *reported = 1;
    std::printf("vantorine: GL %s %dx%d refused (GPU limit %d); kept at %dx%d\n", label, nw, nh, limit, *width,
                *height);
    std::fflush(stdout);
  }
  return 0;
}

uint64_t psx_gl_vram_writes() { return g_vram_writes; }

// ---- binding and settings -------------------------------------------------------

namespace {

void gl_init(uint16_t* vram) {
  g_gl_pipeline.cpu_vram = vram;
  psx_sw_init(vram);
}

int gl_set_scale(int scale) {
  gl_pipeline_request_scale(scale);
  (void)psx_sw_set_scale(1);
  return g_gl_pipeline.requested_scale;
}

int gl_get_scale() { return g_gl_pipeline.effective_scale.load(); }

int gl_texture_filter(int mode) {
  g_texture_filter = (mode >= 0 && mode <= 3) ? mode : 0;
  (void)psx_sw_set_texture_filter(mode != 0);
  return g_texture_filter;
}

int gl_get_texture_filter() { return g_texture_filter; }

void gl_set_semi_transparency(int enable, int mode) {
  g_gl_draw.semi_enable = enable;
  g_gl_draw.semi_mode = mode & 3;
  psx_sw_set_semi_transparency(enable, mode);
}

void gl_set_mask_bits(int set_mask, int check_mask) {
  int32_t check = check_mask != 0;
  if (check != g_gl_draw.check_mask && active()) psx_gl_flush_batches_at(kSiteMaskU, kSiteMaskT);
  if (check && !g_gl_draw.check_mask && active()) {
    psx_gl_flush_cpu_uploads_now();
    psx_gl_wide_stencil_refresh();
  }
  g_gl_draw.set_mask = set_mask != 0;
  g_gl_draw.check_mask = check;
  psx_sw_set_mask_bits(set_mask, check_mask);
}

void gl_set_texture_window(uint32_t word) {
  g_gl_draw.twin_mask_x = static_cast<int32_t>(word & 31);
  g_gl_draw.twin_mask_y = static_cast<int32_t>((word >> 5) & 31);
  g_gl_draw.twin_off_x = static_cast<int32_t>((word >> 10) & 31);
  g_gl_draw.twin_off_y = static_cast<int32_t>((word >> 15) & 31);
  psx_sw_set_texture_window(word);
}

void gl_set_texture_blend(int r, int g, int b, int raw) {
  g_gl_draw.blend_r = r;
  g_gl_draw.blend_g = g;
  g_gl_draw.blend_b = b;
  g_gl_draw.blend_raw = raw;
  psx_sw_set_texture_blend(r, g, b, raw);
}

void gl_set_precise_vertices(int enable, int x0, int y0, int x1, int y1, int x2, int y2) {
  GlDrawState& d = g_gl_draw;
  d.precise_valid = enable != 0;
  if (d.precise_valid) {
    const int xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2};
    for (int i = 0; i < 3; ++i) {
      d.precise_x[i] = static_cast<float>(xs[i]) / 65536.0f;
      d.precise_y[i] = static_cast<float>(ys[i]) / 65536.0f;
    }
  }
  psx_sw_set_precise_vertices(enable, x0, y0, x1, y1, x2, y2);
}

int gl_set_vertex_w(int enable, float w0, float w1, float w2) {
  GlDrawState& d = g_gl_draw;
  d.w_valid = enable != 0 && w0 > 0 && w1 > 0 && w2 > 0;
  d.w[0] = w0;
  d.w[1] = w1;
  d.w[2] = w2;
  return psx_sw_set_vertex_w(enable, w0, w1, w2);
}

void gl_set_dither(int enable) { g_gl_draw.dither = enable != 0; }

void gl_set_vertex_depth(int enable, float z0, float z1, float z2) {
  GlDrawState& d = g_gl_draw;
  d.depth_valid = enable != 0 && z0 > 0 && z1 > 0 && z2 > 0;
  d.z[0] = z0;
  d.z[1] = z1;
  d.z[2] = z2;
}

void gl_set_draw_area(int left, int top, int right, int bottom) {
  GlDrawState& d = g_gl_draw;
  bool changed = left != d.area_left || top != d.area_top || right != d.area_right || bottom != d.area_bottom;
  if (changed && g_gl_pipeline.settings.pgxp_depth && !g_gl_pipeline.settings.pgxp_depth_clean)
    g_gl_pipeline.settings.pgxp_depth_reason = 1;
  if (active()) psx_gl_flush_batches_at(kSiteArea, kSiteArea);
  d.area_left = left;
  d.area_top = top;
  d.area_right = right;
  d.area_bottom = bottom;
  psx_sw_set_draw_area(left, top, right, bottom);
}

void gl_get_draw_area(int* left, int* top, int* right, int* bottom) { psx_sw_get_draw_area(left, top, right, bottom); }

void gl_set_draw_offset(int x, int y) {
  if (active()) psx_gl_flush_batches_at(kSiteOffset, kSiteOffset);
  g_gl_draw.offset_x = x;
  g_gl_draw.offset_y = y;
}

// ---- VRAM operations ----------------------------------------------------------

void gl_fill_rect(int x, int y, int w, int h, uint16_t colour) {
  GlPipelineState& p = g_gl_pipeline;
  if (p.settings.pgxp_depth && !p.settings.pgxp_depth_clean) p.settings.pgxp_depth_reason = 2;
  psx_gl_draw_prologue();
  software_pass([&] { psx_sw_fill_rect(x, y, w, h, colour); });
  if (!active() || w < 1 || h < 1) return;
  psx_gl_flush_batches_at(kSiteFillU, kSiteFillT);
  psx_gl_flush_cpu_uploads_now();
  int32_t s = p.hr_scale;
  x &= 1023;
  y &= 511;
  w = w > 1024 ? 1024 : w;
  h = h > 512 ? 512 : h;
  float rgb[3];
  fill_colour(colour, rgb);
  g_gl.BindFramebuffer(GL_FRAMEBUFFER, p.hr_fbo);
  g_gl.Viewport(0, 0, 1024 * s, 512 * s);
  g_gl.Enable(GL_SCISSOR_TEST);
  g_gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  g_gl.ClearColor(rgb[0], rgb[1], rgb[2], 0.0f);
  g_gl.ClearStencil(0);
  g_gl.StencilMask(0xFF);
  // The rectangle wraps at the VRAM edges: up to four pieces.
  const int32_t xs[2][2] = {{x, (x + w > 1024 ? 1024 : x + w) - x}, {0, x + w > 1024 ? x + w - 1024 : 0}};
  const int32_t ys[2][2] = {{y, (y + h > 512 ? 512 : y + h) - y}, {0, y + h > 512 ? y + h - 512 : 0}};
  for (const auto& px : xs)
    for (const auto& py : ys) {
      if (px[1] <= 0 || py[1] <= 0) continue;
      g_gl.Scissor(px[0] * s, py[0] * s, px[1] * s, py[1] * s);
      g_gl.Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
      if (p.windowed) psx_gl_clear_hires_windows(px[0], py[0], px[0] + px[1] - 1, py[0] + py[1] - 1);
      gl_rect_widen(&g_gl_coherence.vram_raw_stale_rect, px[0], py[0], px[0] + px[1] - 1, py[0] + py[1] - 1);
      pend_readback(px[0], py[0], px[0] + px[1] - 1, py[0] + py[1] - 1);
    }
  g_gl.Disable(GL_SCISSOR_TEST);
  g_gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
  psx_gl_coherence_log(kCohFill, x, y, x + w - 1, y + h - 1);
  psx_gl_tile_map_set(x, y, x + w - 1 > 1023 ? 1023 : x + w - 1, y + h - 1 > 511 ? 511 : y + h - 1, 1);
  ++g_vram_writes;
}

void gl_copy_rect(int sx, int sy, int dx, int dy, int w, int h) {
  GlPipelineState& p = g_gl_pipeline;
  psx_gl_draw_prologue();
  software_pass([&] { psx_sw_copy_rect(sx, sy, dx, dy, w, h); });
  if (!active() || w < 1 || h < 1) return;
  psx_gl_flush_batches_at(kSiteCopyU, kSiteCopyT);
  psx_gl_flush_cpu_uploads_now();
  sx = sx < 0 ? 0 : sx;
  sy = sy < 0 ? 0 : sy;
  dx = dx < 0 ? 0 : dx;
  dy = dy < 0 ? 0 : dy;
  // The GL copy is cut at the VRAM edges, not wrapped.
  if (sx + w > 1024) w = 1024 - sx;
  if (dx + w > 1024) w = 1024 - dx;
  if (sy + h > 512) h = 512 - sy;
  if (dy + h > 512) h = 512 - dy;
  if (w <= 0 || h <= 0) return;
  int32_t s = p.hr_scale;
  if (!psx_gl_ensure_scratch(p.copy_scratch, &p.copy_scratch_width, &p.copy_scratch_height, w * s, h * s,
                             "copy/stencil scratch", &p.copy_scratch_refused))
    return;
  // Through the scratch, so overlapping rectangles copy what was there before.
  g_gl.BindFramebuffer(GL_READ_FRAMEBUFFER, p.hr_fbo);
  g_gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, p.copy_scratch_fbo);
  g_gl.Disable(GL_SCISSOR_TEST);
  g_gl.BlitFramebuffer(sx * s, sy * s, (sx + w) * s, (sy + h) * s, 0, 0, w * s, h * s, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  g_gl.BindFramebuffer(GL_FRAMEBUFFER, p.hr_fbo);
  g_gl.Viewport(0, 0, 1024 * s, 512 * s);
  g_gl.Enable(GL_SCISSOR_TEST);
  g_gl.Scissor(dx * s, dy * s, w * s, h * s);
  g_gl.Disable(GL_BLEND);
  g_gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  g_gl.UseProgram(p.copy_program);
  g_gl.ActiveTexture(GL_TEXTURE0);
  g_gl.BindTexture(GL_TEXTURE_2D, p.copy_scratch);
  g_gl.Uniform1i(p.copy_loc.src, 0);
  g_gl.Uniform1i(p.copy_loc.maskset, g_gl_draw.set_mask);
  g_gl.Uniform1i(p.copy_loc.src_div, 1);
  g_gl.Uniform2i(p.copy_loc.src_off, -dx * s, -dy * s);
  float a = static_cast<float>(dx), b = static_cast<float>(dy);
  float c = static_cast<float>(dx + w), d = static_cast<float>(dy + h);
  const float v[12] = {a, b, c, b, a, d, c, b, c, d, a, d};
  g_gl.BindVertexArray(p.rect_vao);
  g_gl.BindBuffer(GL_ARRAY_BUFFER, p.rect_vbo);
  g_gl.BufferData(GL_ARRAY_BUFFER, sizeof v, v, GL_STREAM_DRAW);
  // Stencil bit 0 is the destination's mask bit: with check on, masked
  // pixels keep their value; the bit becomes the copied mask (or set-mask).
  g_gl.Enable(GL_STENCIL_TEST);
  g_gl.StencilMask(0x01);
  for (int pass = 1; pass <= 2; ++pass) {
    g_gl.Uniform1i(p.copy_loc.stp_pass, pass);
    bool new_bit = pass == 2 || g_gl_draw.set_mask;
    if (g_gl_draw.check_mask) {
      g_gl.StencilFunc(GL_EQUAL, 0, 0x01);
      g_gl.StencilOp(GL_KEEP, GL_KEEP, new_bit ? GL_INVERT : GL_KEEP);
    } else {
      g_gl.StencilFunc(GL_ALWAYS, new_bit ? 1 : 0, 0x01);
      g_gl.StencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    }
    g_gl.DrawArrays(GL_TRIANGLES, 0, 6);
  }
  g_gl.Uniform1i(p.copy_loc.stp_pass, 0);
  g_gl.Uniform2i(p.copy_loc.src_off, 0, 0);
  g_gl.StencilMask(0xFF);
  g_gl.Disable(GL_STENCIL_TEST);
  g_gl.Disable(GL_SCISSOR_TEST);
  g_gl.BlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
  g_gl.BindBuffer(GL_ARRAY_BUFFER, 0);
  g_gl.BindVertexArray(0);
  g_gl.UseProgram(0);
  g_gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
  gl_rect_widen(&g_gl_coherence.vram_raw_stale_rect, dx, dy, dx + w - 1, dy + h - 1);
  pend_readback(dx, dy, dx + w - 1, dy + h - 1);
  psx_gl_coherence_log(kCohCopySrc, sx, sy, sx + w - 1, sy + h - 1);
  psx_gl_coherence_log(kCohCopy, dx, dy, dx + w - 1, dy + h - 1);
  psx_gl_tile_map_set(dx, dy, dx + w - 1, dy + h - 1, 1);
  ++g_vram_writes;
}

void gl_poke(int x, int y, uint16_t value) {
  psx_gl_draw_prologue();
  psx_sw_poke(x, y, value);
  psx_gl_queue_cpu_upload_rect(x & 1023, y & 511, x & 1023, y & 511);
}

void gl_upload_vram(int x, int y, int w, int h, const uint16_t* src) {
  psx_gl_draw_prologue();
  psx_sw_upload_vram(x, y, w, h, src);
  // A movie frame stays in the CPU VRAM, from which the 24-bit display is
  // presented; only a whole-VRAM one reaches GL too.
  if (gl_upload_is_movie_frame(x, y, w, h)) {
    if (w >= 1024 && h >= 512) {
      psx_gl_queue_cpu_upload_wrapped(x, y, w, h);
      g_gl_coherence.d24_area = GlRect{};
    }
    psx_video_d24_area_extend();
  } else {
    psx_gl_queue_cpu_upload_wrapped(x, y, w, h);
  }
  psx_gl_coherence_log(kCohUpload, x, y, x + w - 1, y + h - 1);
}

// ---- read-out ---------------------------------------------------------------------

void make_cpu_current() {
  psx_gl_draw_prologue();
  psx_gl_readback_pending();
}

int gl_render_display(uint32_t* dst, int pitch_bytes, int x, int y, int w, int h) {
  make_cpu_current();
  return psx_sw_render_display(dst, pitch_bytes, x, y, w, h);
}

int gl_render_display_hires(uint32_t* dst, int pitch_bytes, int x, int y, int w, int h) {
  make_cpu_current();
  return psx_sw_render_display_hires(dst, pitch_bytes, x, y, w, h);
}

uint16_t gl_vram_read(int x, int y) {
  make_cpu_current();
  return psx_sw_vram_read(x, y);
}

void gl_vram_transfer_out(int x, int y, int w, int h, uint16_t* dst) {
  make_cpu_current();
  psx_sw_vram_transfer_out(x, y, w, h, dst);
}

}  // namespace

// ---- the table --------------------------------------------------------------------

const RendererOps gl_direct_ops = {
    "opengl",
    gl_init, gl_set_scale, gl_get_scale, gl_texture_filter, gl_get_texture_filter, gl_set_semi_transparency,
    gl_set_mask_bits, gl_set_texture_window, gl_set_texture_blend, gl_set_precise_vertices, gl_set_vertex_w,
    gl_set_dither,
    gl_fill_rect, gl_copy_rect,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // drawing: not built yet
    gl_render_display, gl_render_display_hires, gl_poke, gl_vram_read, gl_upload_vram, gl_vram_transfer_out,
    gl_set_draw_area, gl_get_draw_area, gl_set_draw_offset,
    gl_set_wide_layout, gl_set_wide_params, gl_select_wide_target, gl_clear_wide_target, gl_fill_wide_rows,
    gl_fill_wide_margins, gl_render_wide_display, gl_wide_dump_full,
    gl_set_vertex_depth, nullptr, nullptr,
};

const RendererOps* gl_ops_for_mode() { return &gl_direct_ops; }
