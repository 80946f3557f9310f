// Native-wide surfaces on Mesa: made on first use at the layout width and
// the effective scale, four at most, refused once per layout past the GPU
// limit, released by a layout change; row and margin fills (colour, mask in
// alpha and stencil) read back with alpha 255; the dump's capacity rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gl_fixture.h"
#include "render_gl/gl_settings.h"
#include "render_gl/gl_direct_ops.h"
#include "render_gl/gl_draw_state.h"
#include "render_gl/gl_wide_ops.h"

namespace {

class GlWide : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"PSX_GL_MAX_DIM", "PSX_GL_VRAM_BUDGET_MB", "PSX_GL_HIRES_WINDOW"}) set_env(v, nullptr);
    g_gl_draw = GlDrawState{};
    accurate_blending(1);  // the k * 8 basis the expected bytes use
    ASSERT_TRUE(w_.open());
  }
  GlTestWindow w_;
};

GLint texture_width(GLuint texture) {
  GLint w = 0;
  g_gl.BindTexture(GL_TEXTURE_2D, texture);
  g_gl.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  return w;
}

}  // namespace

TEST_F(GlWide, SurfacesAreMadeOnFirstUseFourAtMost) {
  ASSERT_EQ(start_pipeline(w_, 2, nullptr), 1);
  const RendererOps& o = gl_direct_ops;
  o.set_wide_layout(1200, 88);
  auto* first = static_cast<GlWideSurface*>(o.select_wide_target(0));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(texture_width(first->texture), 2400);
  EXPECT_EQ(first->scale, 2);
  EXPECT_EQ(o.select_wide_target(0), first);  // the same display buffer: the same surface
  for (int key : {320, 640, 960}) EXPECT_NE(o.select_wide_target(key), nullptr) << key;
  EXPECT_EQ(o.select_wide_target(1280), nullptr);  // a fifth buffer is not served
  EXPECT_EQ(g_gl_draw.wide_surface, 0);
  // A new width releases them all.
  o.set_wide_layout(1100, 40);
  for (const GlWideSurface& s : g_gl_wide.slots) EXPECT_EQ(s.key, -1);
  EXPECT_NE(o.select_wide_target(1280), nullptr);
  o.set_wide_layout(0, 0);
  EXPECT_EQ(o.select_wide_target(0), nullptr);
}

TEST_F(GlWide, PastTheGpuLimitIsRefusedOncePerLayout) {
  set_env("PSX_GL_MAX_DIM", "1100");
  ASSERT_EQ(start_pipeline(w_, 1, nullptr), 1);
  const RendererOps& o = gl_direct_ops;
  o.set_wide_layout(1200, 88);
  testing::internal::CaptureStdout();
  EXPECT_EQ(o.select_wide_target(0), nullptr);
  EXPECT_EQ(o.fill_wide_rows(0, 0, 10, 0x1F), nullptr);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "vantorine: GL native-wide surface 1200x512 at 1x exceeds the GPU limit 1100; presenting 4:3\n");
  o.set_wide_layout(1000, 8);
  EXPECT_NE(o.select_wide_target(0), nullptr);
}

TEST_F(GlWide, RowAndMarginFillsReadBack) {
  ASSERT_EQ(start_pipeline(w_, 1, nullptr), 1);
  const RendererOps& o = gl_direct_ops;
  o.set_wide_layout(64, 8);
  ASSERT_NE(o.fill_wide_rows(320, 10, 4, 0x8000 | 0x001F), nullptr);
  o.fill_wide_margins(320, 10, 2, 0x7C00, 2);  // right margin of rows 10..11 only
  std::vector<uint32_t> px(64 * 4, 0);
  ASSERT_EQ(o.render_wide_display(px.data(), 64 * 4, 320, 10, 4), 64 * 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 64; ++x) {
      uint32_t expected = (y < 2 && x >= 56) ? 0xFF0000F8u : 0xFFF80000u;
      ASSERT_EQ(px[y * 64 + x], expected) << x << "," << y;
    }
  // The mask bit of the row fill went to stencil as well.
  GlWideSurface* s = static_cast<GlWideSurface*>(o.select_wide_target(320));
  uint8_t stencil[2] = {9, 9};
  g_gl.BindFramebuffer(GL_FRAMEBUFFER, s->fbo);
  g_gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
  g_gl.ReadPixels(0, 12, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil[0]);
  g_gl.ReadPixels(60, 10, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil[1]);
  g_gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
  EXPECT_EQ(stencil[0], 1);
  EXPECT_EQ(stencil[1], 0);

  // The dump: whole surface, or as many whole rows as the capacity holds.
  std::vector<uint32_t> dump(64 * 512, 0);
  int w = 0, h = 0;
  EXPECT_EQ(o.wide_dump_full(dump.data(), 64 * 512, &w, &h, 320), 64 * 512);
  EXPECT_EQ(w * 1000 + h, 64 * 1000 + 512);
  EXPECT_EQ(dump[11 * 64], 0xFFF80000u);
  EXPECT_EQ(o.wide_dump_full(dump.data(), 64 * 3 + 5, &w, &h, 320), 64 * 3);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(o.wide_dump_full(dump.data(), 10, &w, &h, 320), 0);
  EXPECT_EQ(o.render_wide_display(px.data(), 64 * 4, 999, 0, 4), 0);  // no surface for that buffer
}
