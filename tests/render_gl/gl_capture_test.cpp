// High-resolution capture and scale figures: the largest usable scale
// table, the capture's bounds, capacity and stride refusals, alpha 255 on
// every pixel, the software fallback of capture_display_hires, and
// scale_info with and without a running renderer.
#include <gtest/gtest.h>

#include <vector>

#include "gl_fixture.h"
#include "render_gl/gl_settings.h"
#include "gpu/soft_raster.h"
#include "gpu/vram.h"
#include "render_gl/gl_capture.h"
#include "render_gl/gl_direct_ops.h"
#include "render_gl/gl_scale.h"

TEST(GlCapture, LargestUsableScale) {
  struct Case {
    int32_t d;
    uint64_t budget_mib;
    int32_t expected;
  } const cases[] = {{8192, 2048, 16}, {16384, 256, 32}, {0, 2048, 22}, {0, 0, 32},
                     {0, 4096, 32},    {1024, 2048, 2},  {0, 3, 1},     {512, 0, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(gl_max_usable_scale(c.d, c.budget_mib * kMiB), c.expected) << c.d << " " << c.budget_mib;
}

TEST(GlCapture, ScaleInfoWithoutRenderer) {
  EXPECT_EQ(scale_info(nullptr), 0);
  ScaleInfo info{};
  info.fbo_w = 99;
  EXPECT_EQ(scale_info(&info), 0);
  EXPECT_EQ(info.effective_scale, 0);
  EXPECT_EQ(info.fbo_w, 0);
  EXPECT_EQ(info.hr_scale, 0);
}

class GlCaptureGl : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"PSX_GL_MAX_DIM", "PSX_GL_VRAM_BUDGET_MB", "PSX_GL_HIRES_WINDOW"}) set_env(v, nullptr);
    accurate_blending(1);  // the k * 8 basis the expected bytes use
    ASSERT_TRUE(w_.open());
  }
  GlTestWindow w_;
};

TEST_F(GlCaptureGl, BoundsCapacityAndAlpha) {
  for (int scale : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    psx_sw_reset();
    ASSERT_EQ(start_pipeline(w_, scale, nullptr), 1);
    gl_direct_ops.init(g_vram);
    gl_direct_ops.fill_rect(1000, 10, 24, 4, 0x001F);  // mask bit clear: surface alpha 0
    int32_t big_w = 24 * scale, big_h = 4 * scale;
    std::vector<uint32_t> px(static_cast<size_t>(big_w) * big_h + 64, 0);
    int32_t w = 0, h = 0;
    EXPECT_EQ(read_display_hires(1000, 10, 25, 4, px.data(), static_cast<int32_t>(px.size()), &w, &h), 0);
    EXPECT_EQ(read_display_hires(1000, 10, 24, 4, px.data(), big_w * big_h - 1, &w, &h), 0);
    EXPECT_EQ(read_display_hires(-1, 10, 24, 4, px.data(), static_cast<int32_t>(px.size()), &w, &h), 0);
    ASSERT_EQ(read_display_hires(1000, 10, 24, 4, px.data(), big_w * big_h, &w, &h), big_w * big_h);
    EXPECT_EQ(w, big_w);
    EXPECT_EQ(h, big_h);
    for (int32_t i = 0; i < big_w * big_h; ++i) ASSERT_EQ(px[i], 0xFFF80000u) << i;  // red 31 as the surface holds it, alpha 255
    ScaleInfo info{};
    EXPECT_EQ(scale_info(&info), 1);
    EXPECT_EQ(info.effective_scale, scale);
    EXPECT_EQ(info.fbo_w, 1024 * scale);
    EXPECT_EQ(info.fbo_h, 512 * scale);
    EXPECT_EQ(info.gl_budget_mib, 2048);
    EXPECT_EQ(info.drawable_w, 64);
    EXPECT_EQ(info.hr_scale, scale);
    EXPECT_EQ(info.windowed, 0);
    gl_pipeline_shutdown();
  }
}

TEST_F(GlCaptureGl, OddStrideFallsBackToTheSoftwarePicture) {
  psx_sw_reset();
  for (uint32_t i = 0; i < kVramPixels; ++i) g_vram[i] = static_cast<uint16_t>(i * 7);
  ASSERT_EQ(start_pipeline(w_, 1, nullptr), 1);
  gl_direct_ops.init(g_vram);
  gl_direct_ops.fill_rect(0, 0, 8, 2, 0x7C00);  // drawn by GL only: reaches the CPU by readback
  const int32_t stride = 8 * 4 + 2;
  std::vector<uint8_t> got(stride * 2, 0), want(stride * 2, 0);
  int32_t n = capture_display_hires(reinterpret_cast<uint32_t*>(got.data()), stride, 0, 0, 8, 2);
  EXPECT_EQ(n, psx_sw_render_display_hires(reinterpret_cast<uint32_t*>(want.data()), stride, 0, 0, 8, 2));
  EXPECT_EQ(got, want);
  EXPECT_EQ(reinterpret_cast<uint32_t*>(got.data())[0], 0xFF0000FFu);  // blue 31 widened
  // A packed stride takes the GL path, which reads the surface as it is.
  std::vector<uint32_t> packed(16, 0);
  EXPECT_EQ(capture_display_hires(packed.data(), 8 * 4, 0, 0, 8, 2), 16);
  EXPECT_EQ(packed[0], 0xFF0000F8u);  // the surface's k * 8
}

extern int32_t g_stub_hires_window_count;
extern uint32_t g_stub_hires_windows[4][3];

TEST_F(GlCaptureGl, WindowModeReadsFromTheWindowThatCoversTheRectangle) {
  set_env("PSX_GL_MAX_DIM", "1024");  // scale 2 takes the window mode
  ASSERT_EQ(start_pipeline(w_, 2, nullptr), 1);
  ASSERT_EQ(g_gl_pipeline.windowed, 1);
  // Two windows (0, 320) and (320, 640) at the display scale; the second
  // cleared to a colour so its pixels show where they came from.
  GLuint tex[2], fbo[2] = {0, 0};
  for (int i = 0; i < 2; ++i) {
    tex[i] = gl_texture_create(GL_RGBA8, 320 * 2, 512 * 2, GL_RGBA, GL_UNSIGNED_BYTE);
    ASSERT_EQ(gl_fbo_attach_check(&fbo[i], tex[i], 0), 1);
    g_gl.BindFramebuffer(GL_FRAMEBUFFER, fbo[i]);
    g_gl.ClearColor(i ? 1.0f : 0.0f, 0.0f, i ? 0.0f : 1.0f, 0.0f);
    g_gl.Clear(GL_COLOR_BUFFER_BIT);
    g_stub_hires_windows[i][0] = 320 * i;
    g_stub_hires_windows[i][1] = 320 * (i + 1);
    g_stub_hires_windows[i][2] = fbo[i];
  }
  g_gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
  g_stub_hires_window_count = 2;
  std::vector<uint32_t> px(640 * 2 * 2, 0);
  int32_t w = 0, h = 0;
  EXPECT_EQ(read_display_hires(300, 0, 40, 1, px.data(), static_cast<int32_t>(px.size()), &w, &h), 0);
  ASSERT_EQ(read_display_hires(320, 0, 320, 1, px.data(), static_cast<int32_t>(px.size()), &w, &h), 640 * 2);
  EXPECT_EQ(px[0], 0xFFFF0000u);
  EXPECT_EQ(px[640 * 2 - 1], 0xFFFF0000u);
  ScaleInfo info{};
  EXPECT_EQ(scale_info(&info), 1);
  EXPECT_EQ(info.windowed, 1);
  EXPECT_EQ(info.hires_window_tiles, 2);
  EXPECT_EQ(info.hires_window_w, 320);
  EXPECT_EQ(info.hires_fbo_w, 640);
  EXPECT_EQ(info.hires_window_mib, 2 * 320 * 4 * 4096 >> 20);
  g_stub_hires_window_count = 0;
}
