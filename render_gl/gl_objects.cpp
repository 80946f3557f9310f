// GL object helpers shared by every GL file: program building with the
// driver's log on failure, framebuffer completeness, plain textures, the
// render targets of presentation and dynamic resolution, the rectangle
// resample between scales, and the present-slot framebuffers that stand in
// for the window while the present thread runs.
#include <cstdio>

#include "platform/sdl_host.h"
#include "render_gl/gl_api.h"
#include "render_gl/gl_neighbours.h"
#include "render_gl/gl_pipeline.h"

namespace {

constexpr int kInfoLogBytes = 1024;
uint64_t g_wide_target_creations = 0;

void drain_gl_errors() {
  while (g_gl.GetError() != GL_NO_ERROR) {
  }
}

// The driver's log on one line: embedded newlines become spaces and the
// trailing ones go.
void print_log_line(const char* what, char* log) {
  size_t n = 0;
  for (; log[n]; ++n)
    if (log[n] == '\n' || log[n] == '\r') log[n] = ' ';
  while (n > 0 && log[n - 1] == ' ') log[--n] = 0;
  std::printf("vantorine: GL %s failed: %s\n", what, log);
  std::fflush(stdout);
}

GLuint compile(GLenum kind, const char* source) {
  GLuint shader = g_gl.CreateShader(kind);
  g_gl.ShaderSource(shader, 1, &source, nullptr);
  g_gl.CompileShader(shader);
  GLint ok = 0;
  g_gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok) return shader;
  char log[kInfoLogBytes] = {};
  g_gl.GetShaderInfoLog(shader, kInfoLogBytes, nullptr, log);
  print_log_line("shader compile", log);
  g_gl.DeleteShader(shader);
  return 0;
}

void delete_target(GLuint* texture, GLuint* renderbuffer, GLuint* fbo) {
  if (*fbo) g_gl.DeleteFramebuffers(1, fbo);
  if (*renderbuffer) g_gl.DeleteRenderbuffers(1, renderbuffer);
  if (*texture) g_gl.DeleteTextures(1, texture);
  *fbo = *renderbuffer = *texture = 0;
}

// Texture, renderbuffer and framebuffer of width x height; 1 when complete
// with no GL error pending (the framebuffer is left bound).
int32_t make_target(int32_t width, int32_t height, GLuint* texture, GLuint* renderbuffer, GLuint* fbo) {
  drain_gl_errors();
  *texture = gl_texture_create(GL_RGBA8, width, height, GL_RGBA, GL_UNSIGNED_BYTE);
  g_gl.GenRenderbuffers(1, renderbuffer);
  g_gl.BindRenderbuffer(GL_RENDERBUFFER, *renderbuffer);
  g_gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  g_gl.BindRenderbuffer(GL_RENDERBUFFER, 0);
  g_gl.GenFramebuffers(1, fbo);
  g_gl.BindFramebuffer(GL_FRAMEBUFFER, *fbo);
  g_gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, *texture, 0);
  g_gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, *renderbuffer);
  GLenum status = g_gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    std::printf("vantorine: GL FBO incomplete (0x%X)\n", status);
    std::fflush(stdout);
    return 0;
  }
  return g_gl.GetError() == GL_NO_ERROR ? 1 : 0;
}

}  // namespace

GLuint gl_program_build(const char* vertex_source, const char* fragment_source, int32_t dual_source) {
  GLuint vs = compile(GL_VERTEX_SHADER, vertex_source);
  GLuint fs = compile(GL_FRAGMENT_SHADER, fragment_source);
  if (!vs || !fs) {
    if (vs) g_gl.DeleteShader(vs);
    if (fs) g_gl.DeleteShader(fs);
    return 0;
  }
  GLuint program = g_gl.CreateProgram();
  g_gl.AttachShader(program, vs);
  g_gl.AttachShader(program, fs);
  if (dual_source) {
    g_gl.BindFragDataLocationIndexed(program, 0, 0, "frag");
    g_gl.BindFragDataLocationIndexed(program, 0, 1, "blend_factor");
  }
  g_gl.LinkProgram(program);
  g_gl.DeleteShader(vs);
  g_gl.DeleteShader(fs);
  GLint ok = 0;
  g_gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok) return program;
  char log[kInfoLogBytes] = {};
  g_gl.GetProgramInfoLog(program, kInfoLogBytes, nullptr, log);
  print_log_line("program link", log);
  if (g_gl.DeleteProgram) g_gl.DeleteProgram(program);
  return 0;
}

int32_t gl_fbo_attach_check(GLuint* fbo, GLuint color_texture, GLuint depth_stencil_renderbuffer) {
  g_gl.GenFramebuffers(1, fbo);
  g_gl.BindFramebuffer(GL_FRAMEBUFFER, *fbo);
  g_gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_texture, 0);
  if (depth_stencil_renderbuffer)
    g_gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                 depth_stencil_renderbuffer);
  g_gl_pipeline.last_fbo_status = g_gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
  g_gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
  return g_gl_pipeline.last_fbo_status == GL_FRAMEBUFFER_COMPLETE ? 1 : 0;
}

GLuint gl_texture_create(GLenum internal_format, int32_t width, int32_t height, GLenum format, GLenum type) {
  GLuint texture = 0;
  g_gl.GenTextures(1, &texture);
  g_gl.BindTexture(GL_TEXTURE_2D, texture);
  g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  g_gl.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal_format), width, height, 0, format, type, nullptr);
  return texture;
}

int32_t psx_gl_create_target(int32_t s, GLuint* texture, GLuint* renderbuffer, GLuint* fbo) {
  *texture = *renderbuffer = *fbo = 0;
  if (!make_target(1024 * s, 512 * s, texture, renderbuffer, fbo)) {
    delete_target(texture, renderbuffer, fbo);
    g_gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    return 0;
  }
  g_gl.Disable(GL_SCISSOR_TEST);
  g_gl.StencilMask(0xFF);
  g_gl.DepthMask(GL_TRUE);
  g_gl.ClearStencil(0);
  g_gl.ClearDepth(1.0);
  g_gl.Clear(GL_STENCIL_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  g_gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
  return 1;
}

int32_t psx_gl_create_target_ex(int32_t s, GLuint* texture, GLuint* renderbuffer, GLuint* fbo) {
  *texture = *renderbuffer = *fbo = 0;
  ++g_wide_target_creations;
  int32_t width = g_gl_pipeline.wide_layout_width > 0 ? g_gl_pipeline.wide_layout_width : 1024;
  if (!make_target(width * s, 512 * s, texture, renderbuffer, fbo)) {
    delete_target(texture, renderbuffer, fbo);
    g_gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    return 0;
  }
  g_gl.Disable(GL_SCISSOR_TEST);
  g_gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  g_gl.StencilMask(0xFF);
  g_gl.ClearColor(0, 0, 0, 0);
  g_gl.ClearStencil(0);
  g_gl.Clear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  g_gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
  return 1;
}

uint64_t psx_gl_wide_target_creations() { return g_wide_target_creations; }

void psx_gl_resample_rect(GLuint src_texture, int32_t src_x, int32_t src_y, int32_t old_scale, GLuint dst_fbo,
                          int32_t x, int32_t y, int32_t w, int32_t h, int32_t new_scale) {
  GlPipelineState& p = g_gl_pipeline;
  if (!p.dynres_resample_program) return;
  g_gl.BindFramebuffer(GL_FRAMEBUFFER, dst_fbo);
  g_gl.Viewport(x * new_scale, y * new_scale, w * new_scale, h * new_scale);
  g_gl.Disable(GL_SCISSOR_TEST);
  g_gl.Disable(GL_BLEND);
  g_gl.Disable(GL_STENCIL_TEST);
  g_gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  g_gl.UseProgram(p.dynres_resample_program);
  g_gl.ActiveTexture(GL_TEXTURE0);
  g_gl.BindTexture(GL_TEXTURE_2D, src_texture);
  g_gl.Uniform1i(p.dynres_resample_loc[0], 0);
  g_gl.Uniform1i(p.dynres_resample_loc[1], old_scale);
  g_gl.Uniform1i(p.dynres_resample_loc[2], new_scale);
  g_gl.Uniform2i(p.dynres_resample_loc[3], x * new_scale, y * new_scale);
  g_gl.Uniform2i(p.dynres_resample_loc[4], src_x, src_y);
  g_gl.BindVertexArray(p.fullscreen_vao);
  g_gl.DrawArrays(GL_TRIANGLES, 0, 3);
  g_gl.BindVertexArray(0);
  g_gl.UseProgram(0);
  g_gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
}

GLuint present_slot_fbo() {
  int32_t slot = present_thread_held_slot();
  if (slot < 0 || slot >= kGlMaxPresentSlots) return 0;
  GlPresentSlot& s = g_gl_pipeline.present_slots[slot];
  int32_t w = 0, h = 0;
  if (g_gl_pipeline.window) sdl_host_window_pixel_size(g_gl_pipeline.window, &w, &h);
  if (w <= 0) w = 1;
  if (h <= 0) h = 1;
  if (s.fbo && s.width == w && s.height == h) return s.fbo;
  GLint bound_texture = 0, bound_renderbuffer = 0;
  g_gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &bound_texture);
  g_gl.GetIntegerv(GL_RENDERBUFFER_BINDING, &bound_renderbuffer);
  delete_target(&s.texture, &s.renderbuffer, &s.fbo);
  s.texture = gl_texture_create(g_gl_pipeline.present_slot_format, w, h, GL_RGBA, GL_UNSIGNED_BYTE);
  g_gl.GenRenderbuffers(1, &s.renderbuffer);
  g_gl.BindRenderbuffer(GL_RENDERBUFFER, s.renderbuffer);
  g_gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
  g_gl.GenFramebuffers(1, &s.fbo);
  g_gl.real_bind_framebuffer(GL_FRAMEBUFFER, s.fbo);
  g_gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s.texture, 0);
  g_gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, s.renderbuffer);
  if (g_gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    std::printf("vantorine: present thread: slot FBO incomplete\n");
    std::fflush(stdout);
  }
  g_gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound_texture));
  g_gl.BindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(bound_renderbuffer));
  s.width = w;
  s.height = h;
  ++s.reallocations;
  return s.fbo;
}

void APIENTRY psx_gl_bind_framebuffer_hook(GLenum target, GLuint framebuffer) {
  if (framebuffer == 0) {
    GLuint slot = present_slot_fbo();
    if (slot) framebuffer = slot;
  }
  g_gl.real_bind_framebuffer(target, framebuffer);
}
