// The OpenGL renderer's settings and query entry points.  Setters acquire
// the renderer under their own name first (a no-op unless threaded mode
// runs); the ones with a GL side flush the batches and push the value into
// the primitive programs, and before set-up only store it.  Sections: the
// queueing decision, plain settings, GL-side settings, presentation values,
// texture banks, native-wide queries.
#include "render_gl/gl_settings.h"

#include <cmath>
#include <cstring>
#include <numeric>

#include "render_gl/gl_api.h"
#include "render_gl/gl_coherence.h"
#include "render_gl/gl_neighbours.h"
#include "render_gl/gl_pipeline.h"

namespace {

GLuint g_bank_textures[65536];  // bank texture names by the low 16 bits of a bank number; 0 = none yet

constexpr int16_t kRecordWideTriangleRecovery = 29;
constexpr int16_t kRecordWidescreenTriple = 33;
constexpr int32_t kSiteTextureLod = 5189;
constexpr int32_t kSiteAccurateBlending = 5209;
constexpr int32_t kSiteDithering = 5232;

GlSettings& S() { return g_gl_pipeline.settings; }
bool ready() { return g_gl_pipeline.renderer_active.load() != 0; }

void flush_at(int32_t site) {
  if (ready()) psx_gl_flush_batches_at(site, site);
}

// Sets an int uniform in a program, keeping whatever program was bound.
void set_program_int(GLuint program, GLint* cached, const char* name, int32_t value) {
  if (!program || !g_gl_pipeline.context.load()) return;
  if (*cached < 0) *cached = g_gl.GetUniformLocation(program, name);
  GLint bound = 0;
  g_gl.GetIntegerv(GL_CURRENT_PROGRAM, &bound);
  g_gl.UseProgram(program);
  g_gl.Uniform1i(*cached, value);
  g_gl.UseProgram(static_cast<GLuint>(bound));
}

void set_primitive_int(GLint GlPrimitiveLocations::*field, const char* name, int32_t value) {
  GlPipelineState& p = g_gl_pipeline;
  set_program_int(p.textured_program, &(p.textured_loc.*field), name, value);
  set_program_int(p.flat_program, &(p.flat_loc.*field), name, value);
}

int32_t derived_render_wanted() {
  const GlSettings& s = S();
  return (s.pgxp_depth || s.pgxp_color_perspective || s.pgxp_seam > 0 || s.bloom_strength > 0.0f) ? 1 : 0;
}

bool would_queue() { return gl_render_thread_active() && !on_render_thread() && !psx_gl_render_thread_held(); }

}  // namespace

// ---- the queueing decision ----------------------------------------------

int32_t render_thread_queueing() {
  if (!gl_render_thread_active() || on_render_thread() || psx_gl_render_thread_held()) return 0;
  if (!psx_gpu_display_is_24bit()) {
    if (psx_gl_proxy_wide_width() > 0) {
      int32_t triple[3] = {psx_ws_wide_draw_flag() ? 1 : 0, psx_ws_wide_half_extent(),
                           psx_ws_wide_surfaces_on() ? 1 : 0};
      if (std::memcmp(triple, S().ws_sent, sizeof triple) != 0) {
        std::memcpy(S().ws_sent, triple, sizeof triple);
        if (void* payload = render_ring_reserve(kRecordWidescreenTriple, 0, sizeof triple)) {
          std::memcpy(payload, triple, sizeof triple);
          render_ring_commit();
        }
      }
    }
    return 1;
  }
  // 24-bit (movie) displays never travel through the ring.
  gl_acquire("depth24");
  return 0;
}

void psx_gl_note_wide_triangle_recovery(uint32_t word) {
  if (render_thread_queueing()) {
    if (void* payload = render_ring_reserve(kRecordWideTriangleRecovery, 0, sizeof word)) {
      std::memcpy(payload, &word, sizeof word);
      render_ring_commit();
    }
    return;
  }
  if (word != 0 && ready() && S().wide_target_selected) ++S().wide_triangle_recoveries;
}

uint64_t wide_triangle_recovery_count() {
  gl_acquire("wide_triangle_recovery_count");
  return S().wide_triangle_recoveries;
}

// ---- plain settings -------------------------------------------------------

int32_t post_aa(int32_t mode) {
  gl_acquire("post_aa");
  S().post_aa = (mode == 1 || mode == 2) ? mode : 0;
  return 1;
}
int32_t post_aa_mode() {
  gl_acquire("post_aa");
  return S().post_aa;
}
uint64_t post_aa_stats() {
  gl_acquire("post_aa_stats");
  return S().post_aa_passes;
}
double post_aa_gpu_ms() { return 0.0; }

int32_t set_wide_fast(int32_t on) {
  gl_acquire("set_wide_fast");
  S().wide_fast = on != 0;
  return S().wide_fast;
}
int32_t wide_fast() { return S().wide_fast; }

int32_t psx_gl_pgxp_render_wanted() { return derived_render_wanted(); }

int32_t set_pgxp_depth(int32_t on) {
  gl_acquire("set_pgxp_depth");
  GlSettings& s = S();
  s.pgxp_depth = on != 0;
  s.pgxp_depth_clean = 0;
  s.pgxp_depth_reason = 0;
  s.prim_sz_present = 0;
  return derived_render_wanted();
}
int32_t pgxp_depth() { return S().pgxp_depth; }

int32_t set_pgxp_color_perspective(int32_t on) {
  gl_acquire("set_pgxp_color_perspective");
  S().pgxp_color_perspective = on != 0;
  return derived_render_wanted();
}
int32_t pgxp_color_perspective() { return S().pgxp_color_perspective; }

int32_t set_pgxp_seam(int32_t mode) {
  gl_acquire("set_pgxp_seam");
  S().pgxp_seam = mode < 0 ? 0 : mode > 2 ? 2 : mode;
  return derived_render_wanted();
}
int32_t pgxp_seam() { return S().pgxp_seam; }

void set_pgxp_depth_threshold(float threshold) {
  gl_acquire("set_pgxp_depth_threshold");
  S().pgxp_depth_threshold = threshold;
}
float pgxp_depth_threshold() { return S().pgxp_depth_threshold; }

void pgxp_depth_clear_reasons(uint64_t out[5]) {
  gl_acquire("pgxp_depth_clear_reasons");
  if (out) std::memcpy(out, S().pgxp_clear_reasons, sizeof S().pgxp_clear_reasons);
}

void pgxp_render_stats(uint64_t* depth_triangles, uint64_t* depth_clears, uint64_t* seam_triangles) {
  gl_acquire("pgxp_render_stats");
  if (depth_triangles) *depth_triangles = S().pgxp_depth_triangles;
  if (depth_clears) *depth_clears = S().pgxp_depth_clears;
  if (seam_triangles) *seam_triangles = S().pgxp_seam_triangles;
}

int32_t set_texture_window_batching(int32_t on) {
  gl_acquire("set_texture_window_batching");
  S().texture_window_batching = on != 0;
  return S().texture_window_batching;
}
int32_t texture_window_batching() { return S().texture_window_batching; }

uint64_t batch_diag(uint64_t out[9]) {
  gl_acquire("batch_diag");
  if (out) std::memcpy(out, S().batch_breaks, sizeof S().batch_breaks);
  return S().batch_breaks[0];
}

// ---- GL-side settings ---------------------------------------------------

void gl_settings_apply_aniso() {
  GlPipelineState& p = g_gl_pipeline;
  set_program_int(p.textured_program, &p.textured_loc.aniso, "u_aniso", S().anisotropy);
}

void gl_settings_apply_accurate() {
  if (!g_gl_pipeline.textured_program) return;
  set_primitive_int(&GlPrimitiveLocations::accurate, "u_accurate", S().accurate_blending);
}

void gl_settings_apply_dither() { set_primitive_int(&GlPrimitiveLocations::dither, "u_dither", S().dithering); }

void texture_lod(int32_t on, int32_t anisotropy) {
  gl_acquire("texture_lod");
  int32_t a = anisotropy < 1 ? 1 : anisotropy > 16 ? 16 : anisotropy;
  flush_at(kSiteTextureLod);
  S().texture_lod = on != 0;
  S().anisotropy = a;
  gl_settings_apply_aniso();
}
int32_t texture_lod_on() { return S().texture_lod; }
int32_t texture_lod_anisotropy() { return S().anisotropy; }

void accurate_blending(int32_t on) {
  gl_acquire("accurate_blending");
  flush_at(kSiteAccurateBlending);
  S().accurate_blending = on != 0;
  gl_settings_apply_accurate();
}
int32_t accurate_blending_on() { return S().accurate_blending; }

void dithering(int32_t mode) {
  gl_acquire("dithering");
  int32_t m = (mode == 1 || mode == 2) ? mode : 0;
  if (m == S().dithering) return;
  flush_at(kSiteDithering);
  S().dithering = m;
  gl_settings_apply_dither();
}
int32_t dithering_mode() { return S().dithering; }

// ---- presentation values ------------------------------------------------

int32_t fmv_chroma(int32_t on) {
  gl_acquire("fmv_chroma");
  S().fmv_chroma = on != 0;
  return S().fmv_chroma;
}
int32_t fmv_chroma_on() { return S().fmv_chroma; }
uint64_t fmv_chroma_stats() {
  gl_acquire("fmv_chroma_stats");
  return S().fmv_chroma_frames;
}

int32_t present_d24(int32_t on) {
  gl_acquire("present_d24");
  S().present_d24 = on != 0;
  return S().present_d24;
}
int32_t present_d24_on() { return S().present_d24; }

void set_fmv_filter(int32_t mode) {
  gl_acquire("set_fmv_filter");
  if (mode >= 0 && mode <= 3) S().fmv_filter = mode;
}
int32_t fmv_filter() { return S().fmv_filter; }

int32_t set_display_aspect(int32_t w, int32_t h) {
  gl_acquire("set_display_aspect");
  bool valid = w > 0 && h > 0;
  S().aspect_w = valid ? w : 4;
  S().aspect_h = valid ? h : 3;
  return S().aspect_w;
}
void display_aspect(int32_t* w, int32_t* h) {
  if (w) *w = S().aspect_w;
  if (h) *h = S().aspect_h;
}

int32_t set_scanlines(int32_t on, float strength) {
  gl_acquire("set_scanlines");
  S().scanlines = on != 0;
  // NaN fails both comparisons and would pass a plain clamp; it means none.
  S().scanline_strength = strength >= 0.0f ? (strength <= 1.0f ? strength : 1.0f) : 0.0f;
  return S().scanlines;
}
void scanlines(int32_t* on, float* strength) {
  if (on) *on = S().scanlines;
  if (strength) *strength = S().scanline_strength;
}

void set_post_gamma(float gamma) {
  gl_acquire("set_post_gamma");
  float g = std::isfinite(gamma) ? gamma : 1.0f;
  g = g < 0.5f ? 0.5f : g > 3.0f ? 3.0f : g;
  if (std::fabs(g - 1.0f) <= 0.005f) g = 1.0f;
  float old = S().post_gamma;
  if (g != old || std::isnan(old)) {
    S().post_gamma = g;
    psx_gl_tile_map_set_all();
    psx_present_cached_output_reset();
  }
}
float post_gamma() { return S().post_gamma; }

// ---- texture banks ------------------------------------------------------

int32_t select_texture_bank(uint32_t bank) {
  gl_acquire("select_texture_bank");
  GlSettings& s = S();
  s.live_clut = 0;
  uint32_t index = bank & 0xFFFF;
  if (index == 0) {
    s.texture_bank = 0;
    return 1;
  }
  if (!ready() || s.hd_texture_mode) return 0;
  if (s.cpu_auth_dual && !(psx_netprofile_is_active() && psx_netprofile_allows_texture_banks())) return 0;
  if (!g_bank_textures[index]) {
    int32_t width = 0, height = 0;
    uint16_t* image = psx_mod_bank_image(bank, &width, &height);
    if (!image || width <= 0 || height <= 0) return 0;
    GLint alignment = 4, row_length = 0;
    g_gl.GetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    g_gl.GetIntegerv(GL_UNPACK_ROW_LENGTH, &row_length);
    while (g_gl.GetError() != GL_NO_ERROR) {
    }
    GLuint texture = 0;
    g_gl.GenTextures(1, &texture);
    g_gl.ActiveTexture(GL_TEXTURE0);
    g_gl.BindTexture(GL_TEXTURE_2D, texture);
    g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    g_gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    g_gl.TexImage2D(GL_TEXTURE_2D, 0, GL_R16UI, width, height, 0, GL_RED_INTEGER, GL_UNSIGNED_SHORT, image);
    g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    g_gl.PixelStorei(GL_UNPACK_ROW_LENGTH, row_length);
    if (g_gl.GetError() != GL_NO_ERROR) {
      g_gl.DeleteTextures(1, &texture);
      return 0;
    }
    g_bank_textures[index] = texture;
  }
  s.texture_bank = g_bank_textures[index];
  return 1;
}

int32_t select_texture_bank_live_clut(uint32_t bank) {
  if (!select_texture_bank(bank)) return 0;
  S().live_clut = (bank & 0xFFFF) != 0;
  return 1;
}

void gl_settings_reset_objects() {
  GlPipelineState& p = g_gl_pipeline;
  if (p.context.load() && g_gl.DeleteTextures) {
    for (GLuint& t : g_bank_textures)
      if (t) g_gl.DeleteTextures(1, &t);
  }
  std::memset(g_bank_textures, 0, sizeof g_bank_textures);
  S().texture_bank = 0;
  S().live_clut = 0;
  for (int32_t& v : S().ws_sent) v = -1;
}

// ---- native-wide queries ------------------------------------------------

int32_t psx_gl_wide_target_active() {
  const GlSettings& s = S();
  if (!ready()) return 0;
  int32_t selected = would_queue() ? psx_gl_proxy_wide_selected() : s.wide_target_selected;
  return (selected && !s.hd_texture_mode && !s.cpu_auth_dual && !psx_gpu_display_is_24bit()) ? 1 : 0;
}

int32_t psx_gl_texture_banks_usable() {
  const GlSettings& s = S();
  if (!ready() || s.hd_texture_mode) return 0;
  return (!s.cpu_auth_dual || (psx_netprofile_is_active() && psx_netprofile_allows_texture_banks())) ? 1 : 0;
}

int32_t psx_gl_clamp_wide_aspect(int32_t base_width, int32_t* aspect_w, int32_t* aspect_h) {
  const GlPipelineState& p = g_gl_pipeline;
  int32_t limit = p.gl_max_dim;
  if (limit <= 0 || !ready()) return 0;
  int32_t s = p.effective_scale.load();
  if (p.dynres_ceiling > s) s = p.dynres_ceiling;
  if (s < 1) s = 1;
  int64_t widest = limit < 512 * s ? 1 : limit / s;
  if (widest < 1) widest = 1;
  if (base_width <= 0 || !aspect_w || !aspect_h) return 0;
  int64_t a = base_width, w = *aspect_w, h = *aspect_h;
  int64_t needed = a;
  if (w > 0 && h > 0 && 4 * h < 3 * w) needed = a + 2 * ((4 * h + a * (3 * w - 4 * h)) / (8 * h));
  if (widest >= needed) return 0;
  if (a < widest - 1) {
    int64_t nw = (widest - 1) * 4, nh = a * 3;
    int64_t g = std::gcd(nw, nh);
    *aspect_w = static_cast<int32_t>(nw / g);
    *aspect_h = static_cast<int32_t>(nh / g);
  } else {
    *aspect_w = 4;
    *aspect_h = 3;
  }
  return 1;
}
