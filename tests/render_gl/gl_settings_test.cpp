// The GL settings entry points: clamps and replacements from the edge-case
// list, flushes only when the pipeline is ready and the value changes, the
// derived PGXP flag, texture banks (bank 0x10000 is bank 0, a mod image is
// uploaded once, refusals), the wide-aspect clamp, and the Vulkan entry
// points of a build without Vulkan.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "gl_fixture.h"
#include "render_gl/gl_settings.h"
#include "render_gl/vulkan_backend.h"

extern int32_t g_stub_gl_flushes;
extern int32_t g_stub_gl_last_flush_site;
extern uint16_t* (*g_stub_bank_image)(uint32_t bank, int32_t* width, int32_t* height);

TEST(GlSettings, ClampsAndReplacements) {
  post_aa(3);
  EXPECT_EQ(post_aa_mode(), 0);
  post_aa(2);
  EXPECT_EQ(post_aa_mode(), 2);

  struct Lod {
    int32_t in, stored;
  } const lods[] = {{0, 1}, {1, 1}, {-3, 1}, {8, 8}, {16, 16}, {17, 16}};
  for (const Lod& l : lods) {
    texture_lod(1, l.in);
    EXPECT_EQ(texture_lod_anisotropy(), l.stored) << l.in;
  }

  EXPECT_EQ(set_display_aspect(16, 0), 4);
  int32_t w = 0, h = 0;
  display_aspect(&w, &h);
  EXPECT_EQ(w * 10 + h, 43);
  EXPECT_EQ(set_display_aspect(21, 9), 21);

  EXPECT_EQ(set_pgxp_seam(7), 1);
  EXPECT_EQ(pgxp_seam(), 2);
  EXPECT_EQ(set_pgxp_seam(-2), 0);
  EXPECT_EQ(pgxp_seam(), 0);
  EXPECT_EQ(set_pgxp_color_perspective(5), 1);
  EXPECT_EQ(set_pgxp_color_perspective(0), 0);
  EXPECT_EQ(set_pgxp_depth(1), 1);
  EXPECT_EQ(psx_gl_pgxp_render_wanted(), 1);
  EXPECT_EQ(set_pgxp_depth(0), 0);

  struct Gamma {
    float in, stored;
  } const gammas[] = {{1.004f, 1.0f},
                      {0.996f, 1.0f},
                      {10.0f, 3.0f},
                      {0.1f, 0.5f},
                      {2.2f, 2.2f},
                      {std::numeric_limits<float>::infinity(), 1.0f},
                      {std::numeric_limits<float>::quiet_NaN(), 1.0f}};
  for (const Gamma& g : gammas) {
    set_post_gamma(g.in);
    EXPECT_EQ(post_gamma(), g.stored) << g.in;
  }

  set_fmv_filter(3);
  set_fmv_filter(4);
  set_fmv_filter(-1);
  EXPECT_EQ(fmv_filter(), 3);
  EXPECT_EQ(set_scanlines(2, 1.5f), 1);
  float strength = 0;
  int32_t on = 0;
  scanlines(&on, &strength);
  EXPECT_EQ(strength, 1.0f);
  set_scanlines(1, -0.5f);
  scanlines(&on, &strength);
  EXPECT_EQ(strength, 0.0f);
  EXPECT_EQ(set_wide_fast(9), 1);
  EXPECT_EQ(fmv_chroma(3), 1);
  EXPECT_EQ(present_d24(0), 0);
  EXPECT_EQ(post_aa_gpu_ms(), 0.0);
}

TEST(GlSettings, DitheringStoresZeroForOtherModesAndFlushesOnlyOnChange) {
  // Before set-up only the value is stored.
  int32_t flushes = g_stub_gl_flushes;
  dithering(2);
  EXPECT_EQ(dithering_mode(), 2);
  EXPECT_EQ(g_stub_gl_flushes, flushes);

  g_gl_pipeline.renderer_active.store(1);  // no GL work without programs
  struct Case {
    int32_t in, stored;
    bool flush;
  } const cases[] = {{3, 0, true}, {-1, 0, false}, {0, 0, false}, {1, 1, true}, {1, 1, false}, {2, 2, true}};
  for (const Case& c : cases) {
    flushes = g_stub_gl_flushes;
    dithering(c.in);
    EXPECT_EQ(dithering_mode(), c.stored) << c.in;
    EXPECT_EQ(g_stub_gl_flushes - flushes, c.flush ? 1 : 0) << c.in;
  }
  EXPECT_EQ(g_stub_gl_last_flush_site, 5232);
  accurate_blending(0);
  EXPECT_EQ(g_stub_gl_last_flush_site, 5209);
  texture_lod(0, 1);
  EXPECT_EQ(g_stub_gl_last_flush_site, 5189);
  g_gl_pipeline.renderer_active.store(0);
}

TEST(GlSettings, WideAspectClamp) {
  GlPipelineState& p = g_gl_pipeline;
  struct Case {
    int32_t limit, scale, active, base, w, h;
    int32_t result, out_w, out_h;
  } const cases[] = {
      {8192, 4, 1, 512, 21, 9, 0, 21, 9},     // F 2048 >= needed 896
      {4096, 8, 1, 320, 21, 9, 1, 511, 240},  // F 512 < 560: (511 x 4):(320 x 3)
      {4096, 8, 1, 512, 21, 9, 1, 4, 3},      // the base is not below F - 1
      {4096, 8, 1, 512, 4, 3, 0, 4, 3},       // 4:3 needs only the base
      {0, 8, 1, 320, 21, 9, 0, 21, 9},        // no limit known
      {4096, 8, 0, 320, 21, 9, 0, 21, 9},     // renderer inactive
      {4096, 8, 1, 0, 21, 9, 0, 21, 9},       // no base width
      {1000, 2, 1, 320, 16, 9, 1, 4, 3},      // L < 512 s: F = 1
  };
  for (const Case& c : cases) {
    p.gl_max_dim = c.limit;
    p.effective_scale.store(c.scale);
    p.renderer_active.store(static_cast<uint8_t>(c.active));
    int32_t w = c.w, h = c.h;
    EXPECT_EQ(psx_gl_clamp_wide_aspect(c.base, &w, &h), c.result) << c.limit << " " << c.base;
    EXPECT_EQ(w, c.out_w);
    EXPECT_EQ(h, c.out_h);
  }
  p.renderer_active.store(1);
  EXPECT_EQ(psx_gl_clamp_wide_aspect(320, nullptr, nullptr), 0);
  p.renderer_active.store(0);
  p.gl_max_dim = 0;
  p.effective_scale.store(1);
}

namespace {

uint16_t g_bank_pixels[4 * 2] = {1, 2, 3, 4, 5, 6, 7, 0x8008};
int g_bank_requests = 0;
uint16_t* bank_image(uint32_t bank, int32_t* width, int32_t* height) {
  ++g_bank_requests;
  if ((bank & 0xFFFF) != 5) return nullptr;
  *width = 4;
  *height = 2;
  return g_bank_pixels;
}

}  // namespace

TEST(GlSettings, TextureBanks) {
  GlTestWindow w;
  ASSERT_TRUE(w.open());
  // Before the renderer runs: bank 0 (0x10000 too) clears, others are refused.
  EXPECT_EQ(select_texture_bank(0x10000), 1);
  EXPECT_EQ(g_gl_pipeline.settings.texture_bank, 0u);
  EXPECT_EQ(select_texture_bank(5), 0);
  EXPECT_EQ(psx_gl_texture_banks_usable(), 0);

  ASSERT_EQ(start_pipeline(w, 1, nullptr), 1);
  g_stub_bank_image = bank_image;
  EXPECT_EQ(psx_gl_texture_banks_usable(), 1);
  EXPECT_EQ(select_texture_bank(6), 0);  // the mod has no image
  EXPECT_EQ(g_gl_pipeline.settings.texture_bank, 0u);
  EXPECT_EQ(select_texture_bank_live_clut(0x20005), 1);
  GLuint bank5 = g_gl_pipeline.settings.texture_bank;
  ASSERT_NE(bank5, 0u);
  EXPECT_EQ(g_gl_pipeline.settings.live_clut, 1);
  int requests = g_bank_requests;
  EXPECT_EQ(select_texture_bank(5), 1);  // uploaded once
  EXPECT_EQ(g_bank_requests, requests);
  EXPECT_EQ(g_gl_pipeline.settings.texture_bank, bank5);
  EXPECT_EQ(g_gl_pipeline.settings.live_clut, 0);

  // The upload holds the words as given.
  GLuint fbo = 0;
  ASSERT_EQ(gl_fbo_attach_check(&fbo, bank5, 0), 1);
  uint16_t words[8] = {};
  g_gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
  g_gl.PixelStorei(GL_PACK_ALIGNMENT, 2);
  g_gl.ReadPixels(0, 0, 4, 2, GL_RED_INTEGER, GL_UNSIGNED_SHORT, words);
  g_gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
  EXPECT_EQ(std::memcmp(words, g_bank_pixels, sizeof words), 0);

  // HD texture mode and the dual raster (without a netplay profile) refuse.
  g_gl_pipeline.settings.hd_texture_mode = 1;
  EXPECT_EQ(select_texture_bank(5), 0);
  g_gl_pipeline.settings.hd_texture_mode = 0;
  g_gl_pipeline.settings.cpu_auth_dual = 1;
  EXPECT_EQ(select_texture_bank(5), 0);
  EXPECT_EQ(psx_gl_texture_banks_usable(), 0);
  EXPECT_EQ(select_texture_bank(0x10000), 1);
  EXPECT_EQ(g_gl_pipeline.settings.texture_bank, 0u);
  g_gl_pipeline.settings.cpu_auth_dual = 0;
  g_stub_bank_image = nullptr;
}

TEST(GlSettings, SettingsReachThePrimitivePrograms) {
  GlTestWindow w;
  ASSERT_TRUE(w.open());
  texture_lod(1, 9);
  dithering(2);
  accurate_blending(0);
  ASSERT_EQ(start_pipeline(w, 1, nullptr), 1);
  auto get_uniform = reinterpret_cast<PFNGLGETUNIFORMIVPROC>(sdl_host_gl_proc_address("glGetUniformiv"));
  ASSERT_NE(get_uniform, nullptr);
  const GlPipelineState& p = g_gl_pipeline;
  GLint v = -1;
  get_uniform(p.textured_program, p.textured_loc.aniso, &v);
  EXPECT_EQ(v, 9);
  get_uniform(p.flat_program, p.flat_loc.dither, &v);
  EXPECT_EQ(v, 2);
  get_uniform(p.textured_program, p.textured_loc.accurate, &v);
  EXPECT_EQ(v, 0);
  // A later change reaches both programs and keeps the bound program.
  g_gl.UseProgram(p.copy_program);
  accurate_blending(1);
  dithering(1);
  get_uniform(p.flat_program, p.flat_loc.accurate, &v);
  EXPECT_EQ(v, 1);
  get_uniform(p.textured_program, p.textured_loc.dither, &v);
  EXPECT_EQ(v, 1);
  GLint bound = 0;
  g_gl.GetIntegerv(GL_CURRENT_PROGRAM, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), p.copy_program);
}

TEST(VulkanBackend, EveryRequestEndsWithSoftware) {
  EXPECT_EQ(psx_vulkan_ops(), nullptr);
  EXPECT_EQ(psx_vulkan_init(nullptr), 0);
  EXPECT_EQ(psx_vulkan_present_display(0, 0, 320, 240), 0);
  EXPECT_EQ(psx_vulkan_present_oversize(0, 0, 240, 1), 0);
  char buf[8];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(psx_vulkan_perf_json(buf, sizeof buf, 60), 2);
  EXPECT_STREQ(buf, "[]");
  EXPECT_EQ(psx_vulkan_perf_json(buf, 3, 60), 2);
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(psx_vulkan_perf_json(buf, 2, 60), 0);
  EXPECT_EQ(buf[0], 'x');
  EXPECT_EQ(psx_vulkan_perf_json(nullptr, 100, 60), 0);
}
