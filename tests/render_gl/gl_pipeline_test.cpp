// Real starts of the OpenGL pipeline on a hidden window (Mesa llvmpipe):
// scale 1, scale 2, the high-resolution window mode forced by a limit,
// start-stop-start, a hidden required entry point, surface allocation
// failing at 2 (retry) and at 1 (failure exit), program build failures,
// swap interval and bezel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gl_fixture.h"
#include "render_gl/gl_scale.h"
#include "render_gl/gl_shader_sources.h"

namespace {

bool has(const std::string& text, const char* needle) { return text.find(needle) != std::string::npos; }

GLint texture_width(GLuint texture) {
  GLint w = 0;
  g_gl.BindTexture(GL_TEXTURE_2D, texture);
  g_gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  return w;
}

class GlPipeline : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"PSX_GL_MAX_DIM", "PSX_GL_VRAM_BUDGET_MB", "PSX_GL_HIRES_WINDOW"}) set_env(v, nullptr);
    gl_loader_seam_set(nullptr, 0);
    ASSERT_TRUE(w_.open());
  }
  void TearDown() override { gl_loader_seam_set(nullptr, 0); }
  GlTestWindow w_;
};

}  // namespace

TEST_F(GlPipeline, StartsAtScaleOneAndTwo) {
  struct Case {
    int scale;
    const char* ready;
  } const cases[] = {
      {1, "vantorine: GL GPU pipeline ready (internal scale 1x, mask-bit stencil, texture window, GPU copy/upload)\n"},
      {2, "vantorine: GL GPU pipeline ready (internal scale 2x, mask-bit stencil, texture window, GPU copy/upload)\n"},
  };
  for (const Case& c : cases) {
    std::string out;
    ASSERT_EQ(start_pipeline(w_, c.scale, &out), 1) << out;
    const GlPipelineState& p = g_gl_pipeline;
    EXPECT_TRUE(has(out, "vantorine: OpenGL context created (")) << out;
    EXPECT_TRUE(has(out, c.ready)) << out;
    EXPECT_TRUE(has(out, "vantorine: GL textured batching = LLE\n")) << out;
    EXPECT_FALSE(has(out, "clamped")) << out;
    EXPECT_FALSE(has(out, "dynamic resolution")) << out;
    EXPECT_EQ(p.effective_scale.load(), c.scale);
    EXPECT_EQ(p.hr_scale, c.scale);
    EXPECT_EQ(p.hr_surface_scale.load(), c.scale);
    EXPECT_EQ(p.windowed, 0);
    EXPECT_EQ(p.renderer_active.load(), 1);
    EXPECT_GE(p.gl_max_dim, 8192);
    EXPECT_EQ(p.gl_alloc_retries, 0);
    EXPECT_EQ(texture_width(p.hr_color), 1024 * c.scale);
    EXPECT_EQ(p.copy_scratch_width, 1024 * c.scale);
    EXPECT_EQ(texture_width(p.vram_raw), 1024);
    EXPECT_FLOAT_EQ(p.sample_shift_hr, gl_sample_shift(c.scale));
    EXPECT_NE(p.flat_vao, 0u);
    EXPECT_NE(p.textured_vao, 0u);
    EXPECT_EQ(p.window_copy_scratch, 0u);
    EXPECT_EQ(g_gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    gl_pipeline_shutdown();
  }
}

TEST_F(GlPipeline, LimitForcesTheHighResolutionWindow) {
  set_env("PSX_GL_MAX_DIM", "1024");
  std::string out;
  ASSERT_EQ(start_pipeline(w_, 2, &out), 1) << out;
  const GlPipelineState& p = g_gl_pipeline;
  EXPECT_TRUE(has(out,
                  "vantorine: GL internal scale 2x: the full-VRAM surface stops at 1x here (GPU max texture 1024, "
                  "budget 2048 MiB); keeping VRAM at 1x and the displayed area at 2x (high-resolution window)\n"))
      << out;
  EXPECT_TRUE(has(out, "ready (internal scale 2x windowed, mask-bit stencil")) << out;
  EXPECT_EQ(p.windowed, 1);
  EXPECT_EQ(p.effective_scale.load(), 2);
  EXPECT_EQ(p.hr_scale, 1);
  EXPECT_EQ(p.hr_surface_scale.load(), 1);
  EXPECT_EQ(p.gl_clamp_reason.load(), 0);
  EXPECT_EQ(p.gl_max_dim, 1024);
  EXPECT_EQ(p.window_copy_scratch_width, 64);
  EXPECT_NE(p.window_copy_scratch_fbo, 0u);
  EXPECT_FLOAT_EQ(p.sample_shift_hr, gl_sample_shift(1));
  EXPECT_FLOAT_EQ(p.sample_shift_effective, gl_sample_shift(2));

  // Forbidding the window gives the plain clamp instead.
  gl_pipeline_shutdown();
  set_env("PSX_GL_HIRES_WINDOW", "0");
  ASSERT_EQ(start_pipeline(w_, 2, &out), 1) << out;
  EXPECT_TRUE(has(out, "vantorine: GL internal scale 2x clamped to 1x (texture limit ; GPU max texture 1024, budget "
                       "2048 MiB)\n"))
      << out;
  EXPECT_EQ(g_gl_pipeline.windowed, 0);
  EXPECT_EQ(g_gl_pipeline.gl_clamp_reason.load(), kGlClampTextureLimit);
}

TEST_F(GlPipeline, StopLeavesEverythingReadyForANewStart) {
  ASSERT_EQ(start_pipeline(w_, 2, nullptr), 1);
  ASSERT_EQ(set_bezel(std::vector<uint8_t>(16, 255).data(), 2, 2), 1);
  gl_pipeline_shutdown();
  const GlPipelineState& p = g_gl_pipeline;
  EXPECT_EQ(p.context.load(), nullptr);
  EXPECT_EQ(p.renderer_active.load(), 0);
  EXPECT_EQ(p.hr_fbo, 0u);
  EXPECT_EQ(p.hr_surface_scale.load(), 0);
  EXPECT_EQ(p.bezel_texture, 0u);
  EXPECT_EQ(p.textured_program, 0u);
  EXPECT_EQ(p.upload_buffer, nullptr);
  EXPECT_EQ(get_swap_interval(), -2);

  std::string out;
  ASSERT_EQ(start_pipeline(w_, 1, &out), 1) << out;
  EXPECT_EQ(g_gl_pipeline.hr_surface_scale.load(), 1);
  EXPECT_EQ(texture_width(g_gl_pipeline.hr_color), 1024);
}

TEST_F(GlPipeline, FailuresFallBackWithTheContextDestroyed) {
  const char* fallback = "vantorine: GL pipeline init failed \u2014 falling back to software renderer\n";
  // A required entry point missing; an optional one missing does not matter.
  gl_loader_seam_set("glBlitFramebuffer", 0);
  std::string out;
  EXPECT_EQ(start_pipeline(w_, 1, &out), 0);
  EXPECT_TRUE(has(out, "vantorine: OpenGL context created (")) << out;
  EXPECT_TRUE(has(out, fallback)) << out;
  EXPECT_EQ(g_gl_pipeline.context.load(), nullptr);
  EXPECT_EQ(g_gl_pipeline.renderer_active.load(), 0);

  gl_loader_seam_set("glFenceSync", 0);
  ASSERT_EQ(start_pipeline(w_, 1, &out), 1) << out;
  EXPECT_EQ(g_gl.FenceSync, nullptr);
  gl_pipeline_shutdown();

  // Surface storage failing from 2048 pixels: 2x retries at 1x.
  gl_loader_seam_set(nullptr, 2048);
  ASSERT_EQ(start_pipeline(w_, 2, &out), 1) << out;
  EXPECT_TRUE(has(out, "vantorine: GL hr surface 2048x1024 (2x) failed to allocate; retrying at 1x\n")) << out;
  EXPECT_TRUE(has(out, "ready (internal scale 1x,")) << out;
  EXPECT_EQ(g_gl_pipeline.gl_alloc_retries, 1);
  EXPECT_EQ(g_gl_pipeline.effective_scale.load(), 1);
  EXPECT_EQ(g_gl_pipeline.hr_surface_scale.load(), 1);
  gl_pipeline_shutdown();

  // Failing at 1x as well: the failure exit.
  gl_loader_seam_set(nullptr, 1024);
  EXPECT_EQ(start_pipeline(w_, 2, &out), 0);
  EXPECT_TRUE(has(out, "retrying at 1x\n")) << out;
  EXPECT_TRUE(has(out, fallback)) << out;
  EXPECT_EQ(g_gl_pipeline.context.load(), nullptr);
  EXPECT_EQ(g_gl_pipeline.hr_surface_scale.load(), 0);
}

TEST_F(GlPipeline, ProgramBuildPrintsTheDriverLogInOneLine) {
  ASSERT_EQ(start_pipeline(w_, 1, nullptr), 1);
  // The dynamic-resolution resample program builds beside the pipeline's eight.
  EXPECT_NE(gl_program_build(kGlFullscreenVertexSource, kGlResampleFragmentSource, 0), 0u);

  testing::internal::CaptureStdout();
  GLuint broken = gl_program_build(kGlFullscreenVertexSource,
                                   "#version 330\nout vec4 frag;\nvoid main() {\n  frag = undefined_thing;\n}\n", 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(broken, 0u);
  ASSERT_TRUE(out.rfind("vantorine: GL shader compile failed: ", 0) == 0) << out;
  EXPECT_EQ(out.find('\n'), out.size() - 1) << out;

  testing::internal::CaptureStdout();
  broken = gl_program_build(kGlFullscreenVertexSource, "#version 330\nvoid helper();\nvoid main() { helper(); }\n", 0);
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(broken, 0u);
  ASSERT_TRUE(out.rfind("vantorine: GL program link failed: ", 0) == 0) << out;
  EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
}

TEST_F(GlPipeline, SwapIntervalAndBezel) {
  EXPECT_EQ(get_swap_interval(), -2);
  EXPECT_EQ(set_bezel(nullptr, 0, 0), 1);
  const uint8_t pixel[4] = {1, 2, 3, 4};
  EXPECT_EQ(set_bezel(pixel, 1, 1), 0);  // no context

  // Xvfb's GLX offers no swap control: SDL refuses every interval and
  // reports 0, so the refused adaptive request is what happens here.
  set_swap_interval(-1);
  EXPECT_EQ(g_gl_pipeline.swap_interval, -1);  // no context: only stored
  ASSERT_EQ(start_pipeline(w_, 1, nullptr), 1);
  EXPECT_EQ(g_gl_pipeline.swap_interval, 1);    // refused at set-up
  EXPECT_EQ(get_swap_interval(), 0);
  uint32_t generation = g_gl_pipeline.swap_interval_generation.load();
  set_swap_interval(-1);
  EXPECT_EQ(g_gl_pipeline.swap_interval_generation.load(), generation + 1);
  EXPECT_EQ(g_gl_pipeline.swap_interval, 1);
  set_swap_interval(2);
  EXPECT_EQ(g_gl_pipeline.swap_interval, 2);    // a refused non-adaptive value stays stored

  EXPECT_EQ(set_bezel(pixel, 1, 1), 1);
  EXPECT_NE(g_gl_pipeline.bezel_texture, 0u);
  EXPECT_EQ(set_bezel(pixel, 0, 5), 1);
  EXPECT_EQ(g_gl_pipeline.bezel_texture, 0u);
}
