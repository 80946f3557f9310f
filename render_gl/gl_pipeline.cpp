// Set-up and teardown of the OpenGL renderer: the context on the game
// window, the entry points, the internal scale that the GL limit and the
// VRAM budget allow (or the high-resolution window mode), the whole-VRAM
// surface with a retry one scale down, the companion textures, programs
// and vertex arrays; then the renderer entry points for swap interval and
// bezel.  Any failure after the context exists destroys it and leaves the
// software renderer to the caller.
#include "render_gl/gl_pipeline.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host_env.h"
#include "platform/sdl_host.h"
#include "render_gl/gl_api.h"
#include "render_gl/gl_coherence.h"
#include "render_gl/gl_neighbours.h"
#include "render_gl/gl_scale.h"
#include "render_gl/gl_shader_sources.h"
#include "render_gl/gl_wide_ops.h"

GlPipelineState g_gl_pipeline;

namespace {

constexpr size_t kUploadBufferBytes = 1024 * 512 * 4;

void say(const char* line) {
  std::fputs(line, stdout);
  std::fflush(stdout);
}

void drain_gl_errors() {
  while (g_gl.GetError() != GL_NO_ERROR) {
  }
}

void destroy_context() {
  (void)sdl_host_gl_make_current(g_gl_pipeline.window, nullptr);
  sdl_host_gl_context_delete(g_gl_pipeline.context.load());
  g_gl_pipeline.context.store(nullptr);
}

// Every GL name of this Part, zeroed (the objects went with the context or
// were deleted just before).
void forget_objects() {
  GlPipelineState& p = g_gl_pipeline;
  p.hr_color = p.hr_depth_stencil = p.hr_fbo = 0;
  p.hr_surface_scale.store(0);
  p.upload_texture = p.vram_raw = p.vram_raw_fbo = 0;
  p.copy_scratch = p.copy_scratch_fbo = 0;
  p.copy_scratch_width = p.copy_scratch_height = 0;
  p.window_copy_scratch = p.window_copy_scratch_fbo = 0;
  p.window_copy_scratch_width = p.window_copy_scratch_height = 0;
  p.display_texture = 0;
  for (GLuint& t : p.blend_capture) t = 0;
  p.bezel_texture = 0;
  for (GlPresentSlot& s : p.present_slots) s = GlPresentSlot{};
  p.present_program = p.blend_program = p.flat_program = p.textured_program = 0;
  p.copy_program = p.wide_copy_program = p.pack_program = p.mask_program = 0;
  p.present_vao = p.fullscreen_vao = 0;
  p.flat_vao = p.flat_vbo = p.textured_vao = p.textured_vbo = p.rect_vao = p.rect_vbo = 0;
  p.dynres_resample_program = 0;
  gl_settings_reset_objects();
  psx_gl_wide_targets_reset();
}

int fail_exit() {
  say("vantorine: GL pipeline init failed \u2014 falling back to software renderer\n");
  destroy_context();
  g_gl_pipeline.renderer_active.store(0);
  forget_objects();
  std::free(g_gl_pipeline.upload_buffer);
  g_gl_pipeline.upload_buffer = nullptr;
  gl_api_clear();
  return 0;
}

GLuint clamp_texture() {
  GLuint t = 0;
  g_gl.GenTextures(1, &t);
  g_gl.BindTexture(GL_TEXTURE_2D, t);
  g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return t;
}

GLint loc(GLuint program, const char* name) { return g_gl.GetUniformLocation(program, name); }

void lookup_primitive(GLuint program, GlPrimitiveLocations* l) {
  *l = GlPrimitiveLocations{loc(program, "u_vram"),    loc(program, "u_palette"), loc(program, "u_semipass"),
                            loc(program, "u_semimode"), loc(program, "u_maskset"), loc(program, "u_aniso"),
                            loc(program, "u_hd_texture"), loc(program, "u_bcls"), loc(program, "u_badd"),
                            loc(program, "u_xoff"),    loc(program, "u_xhalf"),   loc(program, "u_xscale"),
                            loc(program, "u_xcenter"), loc(program, "u_shift"),   loc(program, "u_zbias"),
                            loc(program, "u_accurate"), loc(program, "u_dither")};
}

void lookup_copy(GLuint program, GlCopyLocations* l) {
  *l = GlCopyLocations{loc(program, "u_src"),     loc(program, "u_stp_pass"), loc(program, "u_maskset"),
                       loc(program, "u_src_div"), loc(program, "u_src_off"),  loc(program, "u_shift"),
                       loc(program, "u_xoff"),    loc(program, "u_xhalf")};
}

// Canonical (not native-wide) placement of the primitive programs.
void set_primitive_defaults(GLuint program, const GlPrimitiveLocations& l) {
  g_gl.UseProgram(program);
  g_gl.Uniform1f(l.xscale, 1.0f);
  g_gl.Uniform1f(l.xcenter, 0.0f);
  g_gl.Uniform1f(l.shift, g_gl_pipeline.sample_shift_hr);
  g_gl.Uniform1f(l.xoff, 0.0f);
  g_gl.Uniform1f(l.xhalf, 512.0f);
}

void attribute(GLuint index, GLint components, GLsizei stride, size_t offset) {
  g_gl.VertexAttribPointer(index, components, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offset));
  g_gl.EnableVertexAttribArray(index);
}

void make_vertex_array(GLuint* vao, GLuint* vbo) {
  g_gl.GenVertexArrays(1, vao);
  g_gl.BindVertexArray(*vao);
  g_gl.GenBuffers(1, vbo);
  g_gl.BindBuffer(GL_ARRAY_BUFFER, *vbo);
}

void create_vertex_arrays() {
  GlPipelineState& p = g_gl_pipeline;
  make_vertex_array(&p.flat_vao, &p.flat_vbo);
  attribute(0, 2, 24, 0);  // a_pos
  attribute(1, 4, 24, 8);  // a_col
  make_vertex_array(&p.textured_vao, &p.textured_vbo);
  struct {
    GLint components;
    size_t offset;
  } const textured[] = {{2, 0},  {2, 8},  {4, 16}, {2, 32}, {2, 40}, {1, 48},  {1, 52},
                        {4, 56}, {1, 72}, {1, 76}, {1, 80}, {4, 84}, {1, 100}, {1, 104}};
  for (GLuint i = 0; i < 14; ++i) attribute(i, textured[i].components, 108, textured[i].offset);
  make_vertex_array(&p.rect_vao, &p.rect_vbo);
  attribute(0, 2, 8, 0);
  g_gl.GenVertexArrays(1, &p.fullscreen_vao);
  g_gl.BindVertexArray(0);
  g_gl.BindBuffer(GL_ARRAY_BUFFER, 0);
}

void scratch_size(int32_t s, int32_t* w, int32_t* h) {
  if (s < 3) {
    *w = 1024 * s;
    *h = 512 * s;
  } else {
    *w = 2048;
    *h = 512 * s < 2048 ? 512 * s : 2048;
  }
}

void delete_texture(GLuint* t) {
  if (*t) g_gl.DeleteTextures(1, t);
  *t = 0;
}
void delete_framebuffer(GLuint* f) {
  if (*f) g_gl.DeleteFramebuffers(1, f);
  *f = 0;
}

// hr_surface at scale s with copy_scratch; true when complete.  On failure
// nothing of the five objects remains.
bool allocate_surface(int32_t s) {
  GlPipelineState& p = g_gl_pipeline;
  drain_gl_errors();
  p.hr_color = gl_texture_create(GL_RGBA8, 1024 * s, 512 * s, GL_RGBA, GL_UNSIGNED_BYTE);
  scratch_size(s, &p.copy_scratch_width, &p.copy_scratch_height);
  p.copy_scratch = gl_texture_create(GL_RGBA8, p.copy_scratch_width, p.copy_scratch_height, GL_RGBA,
                                     GL_UNSIGNED_BYTE);
  g_gl.GenRenderbuffers(1, &p.hr_depth_stencil);
  g_gl.BindRenderbuffer(GL_RENDERBUFFER, p.hr_depth_stencil);
  g_gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, 1024 * s, 512 * s);
  g_gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
  bool ok = false;
  if (g_gl.GetError() == GL_NO_ERROR) {
    if (!gl_fbo_attach_check(&p.hr_fbo, p.hr_color, p.hr_depth_stencil)) {
      std::printf("vantorine: GL FBO incomplete (0x%X)\n", p.last_fbo_status);
    } else if (!gl_fbo_attach_check(&p.copy_scratch_fbo, p.copy_scratch, 0)) {
      std::printf("vantorine: GL FBO incomplete (0x%X)\n", p.last_fbo_status);
    } else {
      ok = g_gl.GetError() == GL_NO_ERROR;
    }
    std::fflush(stdout);
  }
  if (ok) return true;
  delete_framebuffer(&p.copy_scratch_fbo);
  delete_framebuffer(&p.hr_fbo);
  if (p.hr_depth_stencil) g_gl.DeleteRenderbuffers(1, &p.hr_depth_stencil);
  p.hr_depth_stencil = 0;
  delete_texture(&p.copy_scratch);
  delete_texture(&p.hr_color);
  p.hr_surface_scale.store(0);
  p.copy_scratch_width = p.copy_scratch_height = 0;
  return false;
}

void set_initial_uniforms() {
  GlPipelineState& p = g_gl_pipeline;
  p.sample_shift_hr = gl_sample_shift(p.hr_scale);
  p.sample_shift_effective = gl_sample_shift(p.effective_scale.load());
  lookup_primitive(p.flat_program, &p.flat_loc);
  lookup_primitive(p.textured_program, &p.textured_loc);
  lookup_copy(p.copy_program, &p.copy_loc);
  lookup_copy(p.wide_copy_program, &p.wide_copy_loc);
  p.pack_loc = GlPackLocations{loc(p.pack_program, "u_hr"), loc(p.pack_program, "u_scale")};
  p.mask_loc = GlMaskLocations{loc(p.mask_program, "u_src"), loc(p.mask_program, "u_off")};
  set_primitive_defaults(p.flat_program, p.flat_loc);
  set_primitive_defaults(p.textured_program, p.textured_loc);
  g_gl.UseProgram(p.copy_program);
  g_gl.Uniform1f(p.copy_loc.shift, p.sample_shift_hr);
  g_gl.UseProgram(0);
  gl_settings_apply_aniso();
  gl_settings_apply_accurate();
  gl_settings_apply_dither();
}

void lookup_present_uniforms() {
  GlPipelineState& p = g_gl_pipeline;
  GLuint pr = p.present_program;
  p.present_loc = GlPresentLocations{loc(pr, "u_tex"),          loc(pr, "u_uv_rect"),
                                     loc(pr, "u_tex_size"),     loc(pr, "u_sharp_scale"),
                                     loc(pr, "u_sharp"),        loc(pr, "u_gamma"),
                                     loc(pr, "u_chroma"),       loc(pr, "u_scanline"),
                                     loc(pr, "u_scanline_strength"), loc(pr, "u_scanline_lines"),
                                     loc(pr, "u_scanline_scale")};
  GLuint b = p.blend_program;
  p.blend_loc = GlBlendLocations{loc(b, "u_scanline"),       loc(b, "u_scanline_strength"),
                                 loc(b, "u_scanline_lines"), loc(b, "u_scanline_scale"),
                                 loc(b, "u_prev"),           loc(b, "u_curr"),
                                 loc(b, "u_alpha"),          loc(b, "u_uv_rect"),
                                 loc(b, "u_blend_mode"),     loc(b, "u_gamma")};
}

}  // namespace

void gl_pipeline_request_scale(int32_t scale) {
  g_gl_pipeline.requested_scale = scale < 1 ? 1 : scale > kGlMaxScale ? kGlMaxScale : scale;
}

void gl_acquire(const char* reason) {
  if (gl_render_thread_active() && !on_render_thread() && !psx_gl_render_thread_held()) psx_gl_sync_named(reason);
}

int gl_pipeline_init(SDL_Window* window) {
  GlPipelineState& p = g_gl_pipeline;
  // 1-4: the context.
  p.window = window;
  p.display_texture_width = p.display_texture_height = 0;
  sdl_host_gl_request_buffers();
  void* context = sdl_host_gl_context_create(window);
  if (!context) {
    std::printf("vantorine: GL context creation failed (%s)\n", sdl_host_last_error());
    std::fflush(stdout);
    return 0;
  }
  p.context.store(context);
  if (!sdl_host_gl_make_current(window, context)) {
    std::printf("vantorine: MakeCurrent failed (%s)\n", sdl_host_last_error());
    std::fflush(stdout);
    sdl_host_gl_context_delete(context);
    p.context.store(nullptr);
    return 0;
  }
  // 5: the swap interval asked for before the context existed.
  if (!sdl_host_gl_set_swap_interval(p.swap_interval) && p.swap_interval < 0) {
    (void)sdl_host_gl_set_swap_interval(1);
    p.swap_interval = 1;
  }
  // 6-7: entry points (the GL 1.1 ones come through the same loader).
  const char* missing = gl_api_load();
  if (g_gl.Disable) {
    g_gl.Disable(GL_DEPTH_TEST);
    g_gl.Disable(GL_CULL_FACE);
  }
  const GLubyte* version = g_gl.GetString ? g_gl.GetString(GL_VERSION) : nullptr;
  std::printf("vantorine: OpenGL context created (%s)\n", version ? reinterpret_cast<const char*>(version) : "?");
  std::fflush(stdout);
  if (missing) return fail_exit();
  g_gl.BindFramebuffer = psx_gl_bind_framebuffer_hook;

  // 8: presentation's texture, programs and vertex array.
  p.display_texture = clamp_texture();
  p.present_program = gl_program_build(kGlPresentVertexSource, kGlPresentFragmentSource, 0);
  p.blend_program = gl_program_build(kGlPresentVertexSource, kGlBlendFragmentSource, 0);
  if (!p.present_program || !p.blend_program) return fail_exit();
  g_gl.GenVertexArrays(1, &p.present_vao);
  lookup_present_uniforms();
  for (GLuint& t : p.blend_capture) t = clamp_texture();
  g_gl.BindTexture(GL_TEXTURE_2D, 0);

  // 9-11: limit, budget, clamp.
  GLint max_texture = 0, max_renderbuffer = 0, viewport[2] = {0, 0};
  g_gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &max_texture);
  g_gl.GetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &max_renderbuffer);
  g_gl.GetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  drain_gl_errors();
  p.gl_max_dim = gl_limit_decide(max_texture, max_renderbuffer, viewport[0], viewport[1],
                                 host_env_get("PSX_GL_MAX_DIM"));
  p.vram_budget_bytes = gl_budget_from_text(host_env_get("PSX_GL_VRAM_BUDGET_MB"));
  const char* window_env = host_env_get("PSX_GL_HIRES_WINDOW");
  GlScaleDecision d =
      gl_scale_decide(p.requested_scale, p.gl_max_dim, p.vram_budget_bytes, window_env ? window_env[0] : 0);

  // 12: what later steps fill.
  p.windowed = 0;
  psx_present_hires_windows_reset();
  p.window_copy_scratch = p.window_copy_scratch_fbo = 0;
  p.window_copy_scratch_width = p.window_copy_scratch_height = 0;
  p.copy_scratch_refused = p.window_copy_scratch_refused = 0;

  // 13: the window decision and its line.
  p.windowed = d.windowed ? 1 : 0;
  p.effective_scale.store(d.effective_scale);
  p.hr_scale = d.hr_scale;
  p.gl_clamp_reason.store(d.clamp_reason);
  char line[512];
  if (gl_scale_line(d, p.gl_max_dim, p.vram_budget_bytes, line, sizeof line)) say(line);

  // 14-16: primitive and VRAM programs, the upload buffer, native textures.
  p.gl_alloc_retries = 0;
  p.flat_program = gl_program_build(kGlFlatVertexSource, kGlFlatFragmentSource, 0);
  p.textured_program = gl_program_build(kGlTexturedVertexSource, kGlTexturedFragmentSource, 1);
  p.copy_program = gl_program_build(kGlCopyVertexSource, kGlCopyFragmentSource, 0);
  p.wide_copy_program = gl_program_build(kGlWideCopyVertexSource, kGlCopyFragmentSource, 0);
  p.pack_program = gl_program_build(kGlFullscreenVertexSource, kGlPackFragmentSource, 0);
  p.mask_program = gl_program_build(kGlFullscreenVertexSource, kGlMaskFragmentSource, 0);
  if (!p.flat_program || !p.textured_program || !p.copy_program || !p.wide_copy_program || !p.pack_program ||
      !p.mask_program)
    return fail_exit();
  p.upload_buffer = static_cast<uint8_t*>(std::calloc(1, kUploadBufferBytes));
  if (!p.upload_buffer) return fail_exit();
  p.upload_texture = gl_texture_create(GL_RGBA8, 1024, 512, GL_RGBA, GL_UNSIGNED_BYTE);
  const uint8_t zero_rgba[4] = {0, 0, 0, 0};
  g_gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, zero_rgba);
  p.vram_raw = gl_texture_create(GL_R16UI, 1024, 512, GL_RED_INTEGER, GL_UNSIGNED_SHORT);
  const uint16_t zero_word = 0;
  g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  g_gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RED_INTEGER, GL_UNSIGNED_SHORT, &zero_word);
  g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  g_gl.Finish();

  // 17-18: hr_surface, one scale down after each failure.
  int32_t s = p.hr_scale;
  while (!allocate_surface(s)) {
    if (s < 2) return fail_exit();
    std::printf("vantorine: GL hr surface %dx%d (%dx) failed to allocate; retrying at %dx\n", 1024 * s, 512 * s, s,
                s - 1);
    std::fflush(stdout);
    --s;
    p.hr_scale = s;
    p.effective_scale.store(s);
    ++p.gl_alloc_retries;
  }
  p.hr_surface_scale.store(s);
  if (!gl_fbo_attach_check(&p.vram_raw_fbo, p.vram_raw, 0)) {
    std::printf("vantorine: GL FBO incomplete (0x%X)\n", p.last_fbo_status);
    std::fflush(stdout);
    return fail_exit();
  }

  // 19: the window mode's own copy scratch (not fatal).
  if (p.windowed) {
    p.window_copy_scratch = gl_texture_create(GL_RGBA8, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE);
    if (gl_fbo_attach_check(&p.window_copy_scratch_fbo, p.window_copy_scratch, 0)) {
      p.window_copy_scratch_width = p.window_copy_scratch_height = 64;
    } else {
      delete_framebuffer(&p.window_copy_scratch_fbo);
      delete_texture(&p.window_copy_scratch);
      p.window_copy_scratch_width = p.window_copy_scratch_height = 0;
    }
  }

  // 20-22: uniforms, vertex arrays, a clean surface.
  set_initial_uniforms();
  create_vertex_arrays();
  g_gl.BindFramebuffer(GL_FRAMEBUFFER, p.hr_fbo);
  g_gl.Disable(GL_SCISSOR_TEST);
  g_gl.ClearColor(0, 0, 0, 0);
  g_gl.ClearStencil(0);
  g_gl.StencilMask(0xFF);
  g_gl.Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  g_gl.BindFramebuffer(GL_FRAMEBUFFER, 0);

  // 23: draw state; the whole CPU VRAM goes up at the first flush.
  psx_gl_coherence_reset();
  psx_gl_queue_cpu_upload_rect(0, 0, 1023, 511);
  psx_gl_wide_targets_reset();
  p.dynres_ceiling = 0;
  p.dynres_pending = 0;
  p.renderer_active.store(1);

  // 24: dynamic resolution, when it was asked for before the start.
  if (p.dynres_requested && !p.windowed && !p.settings.cpu_auth_dual && p.hr_scale > 1) {
    if (psx_dynres_build_step_resources()) {
      p.dynres_ceiling = p.hr_scale;
      std::printf("vantorine: GL dynamic resolution: levels 1x..%dx (surfaces allocated at the level, ceiling %dx)\n",
                  p.dynres_ceiling, p.dynres_ceiling);
    } else {
      std::printf("vantorine: GL dynamic resolution unavailable (step resources failed); the scale stays %dx\n",
                  p.hr_scale);
    }
  }

  // 25: the ready lines.
  const char* windowed = p.windowed ? " windowed" : "";
  if (p.settings.cpu_auth_dual)
    std::printf("vantorine: GL GPU pipeline ready (dual-raster, internal scale %dx%s, SW@1x authority, no FBO "
                "readback)\n",
                p.effective_scale.load(), windowed);
  else
    std::printf("vantorine: GL GPU pipeline ready (internal scale %dx%s, mask-bit stencil, texture window, GPU "
                "copy/upload)\n",
                p.effective_scale.load(), windowed);
  std::printf("vantorine: GL textured batching = %s\n", "LLE");
  std::fflush(stdout);
  return 1;
}

void gl_pipeline_shutdown() {
  GlPipelineState& p = g_gl_pipeline;
  // 1: the render thread gives the context back first.
  if (gl_render_thread_active()) {
    render_thread_stop();
    gl_render_thread_stop();
  }
  // 2: presentation flags and the HD replacement textures.
  psx_present_gl_reset_records();
  clear_hd_texture_cache();
  // 3: GL objects, then the context.
  if (p.context.load()) {
    psx_present_gl_release();
    gl_settings_reset_objects();  // bank textures go with the context
    (void)set_bezel(nullptr, 0, 0);
    psx_gl_readback_pending();
    destroy_context();
  }
  forget_objects();
  gl_api_clear();
  // 4: CPU side.
  std::free(p.upload_buffer);
  p.upload_buffer = nullptr;
  p.renderer_active.store(0);
  p.display_texture_width = p.display_texture_height = 0;
  p.dynres_ceiling = 0;
  p.dynres_pending = 0;
}

void set_swap_interval(int32_t interval) {
  gl_acquire("set_swap_interval");
  GlPipelineState& p = g_gl_pipeline;
  p.swap_interval = interval;
  p.swap_interval_generation.fetch_add(1);
  if (p.context.load() && !sdl_host_gl_set_swap_interval(interval) && interval < 0) {
    (void)sdl_host_gl_set_swap_interval(1);
    p.swap_interval = 1;
  }
}

int32_t get_swap_interval() {
  gl_acquire("get_swap_interval");
  if (!g_gl_pipeline.context.load()) return -2;
  if (present_thread_held_slot() >= 0) return g_gl_pipeline.swap_interval;
  int interval = 0;
  return sdl_host_gl_get_swap_interval(&interval) ? interval : -2;
}

int32_t set_bezel(const uint8_t* rgba, int32_t width, int32_t height) {
  gl_acquire("set_bezel");
  GlPipelineState& p = g_gl_pipeline;
  if (p.bezel_texture && p.context.load() && g_gl.DeleteTextures) g_gl.DeleteTextures(1, &p.bezel_texture);
  p.bezel_texture = 0;
  if (!rgba || width <= 0 || height <= 0) return 1;
  if (!p.context.load() || !p.renderer_active.load()) return 0;
  g_gl.GenTextures(1, &p.bezel_texture);
  if (!p.bezel_texture) return 0;
  g_gl.ActiveTexture(GL_TEXTURE0);
  g_gl.BindTexture(GL_TEXTURE_2D, p.bezel_texture);
  g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  g_gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  return 1;
}

int psx_gl_ready_query() { return g_gl_pipeline.renderer_active.load(std::memory_order_relaxed) != 0 ? 1 : 0; }
