// GLSL results on Mesa, drawn into small framebuffers and read back:
// pack maps every word back to itself (and takes a block's first pixel at
// scale 2), the copy stage is exact with its STP passes and set-mask, the
// dither matrix in both modes, col5 in both bases with the transparent
// texel, the flat vertex codes' depth and mask, and the present stage's
// gamma and FMV chroma against a CPU reference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "gl_fixture.h"
#include "render_gl/gl_settings.h"

namespace {

class GlShaders : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"PSX_GL_MAX_DIM", "PSX_GL_VRAM_BUDGET_MB", "PSX_GL_HIRES_WINDOW"}) set_env(v, nullptr);
    ASSERT_TRUE(w_.open());
    ASSERT_EQ(start_pipeline(w_, 1, nullptr), 1);
  }

  // Clears hr_surface to a sentinel colour so discarded fragments show.
  void clear_surface(uint8_t sentinel) {
    const GlPipelineState& p = g_gl_pipeline;
    g_gl.BindFramebuffer(GL_FRAMEBUFFER, p.hr_fbo);
    g_gl.Viewport(0, 0, 1024 * p.hr_scale, 512 * p.hr_scale);
    float v = sentinel / 255.0f;
    g_gl.ClearColor(v, v, v, v);
    g_gl.ClearDepth(0.0);
    g_gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }

  void draw_vertices(GLuint vao, GLuint vbo, const std::vector<float>& v, int floats_per_vertex) {
    g_gl.BindVertexArray(vao);
    g_gl.BindBuffer(GL_ARRAY_BUFFER, vbo);
    g_gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(), GL_STREAM_DRAW);
    g_gl.DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(v.size() / floats_per_vertex));
    g_gl.BindVertexArray(0);
    g_gl.BindBuffer(GL_ARRAY_BUFFER, 0);
  }

  // Two triangles over the native rectangle; `extra` follows each position.
  static void quad(std::vector<float>* out, float x0, float y0, float x1, float y1, const std::vector<float>& extra,
                   bool uv_from_pos = false) {
    const float corners[6][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (const auto& c : corners) {
      out->push_back(c[0]);
      out->push_back(c[1]);
      if (uv_from_pos) {
        out->push_back(c[0] - x0);
        out->push_back(c[1] - y0);
      }
      out->insert(out->end(), extra.begin(), extra.end());
    }
  }

  GlTestWindow w_;
};

std::vector<uint16_t> read_words(int x, int y, int w, int h) {
  std::vector<uint16_t> words(static_cast<size_t>(w) * h);
  g_gl.BindFramebuffer(GL_FRAMEBUFFER, g_gl_pipeline.vram_raw_fbo);
  g_gl.PixelStorei(GL_PACK_ALIGNMENT, 2);
  g_gl.ReadPixels(x, y, w, h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, words.data());
  g_gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
  return words;
}

void run_pack() {
  const GlPipelineState& p = g_gl_pipeline;
  g_gl.BindFramebuffer(GL_FRAMEBUFFER, p.vram_raw_fbo);
  g_gl.Viewport(0, 0, 1024, 512);
  g_gl.UseProgram(p.pack_program);
  g_gl.ActiveTexture(GL_TEXTURE0);
  g_gl.BindTexture(GL_TEXTURE_2D, p.hr_color);
  g_gl.Uniform1i(p.pack_loc.hr, 0);
  g_gl.Uniform1i(p.pack_loc.scale, p.hr_scale);
  g_gl.BindVertexArray(p.fullscreen_vao);
  g_gl.DrawArrays(GL_TRIANGLES, 0, 3);
  g_gl.BindVertexArray(0);
  g_gl.UseProgram(0);
}

uint8_t widen5(uint32_t k) { return static_cast<uint8_t>((k << 3) | (k >> 2)); }

}  // namespace

TEST_F(GlShaders, PackMapsEveryWordBackToItself) {
  // Every 15-bit colour with and without the mask bit, as the surface holds
  // them, then two alphas just around one half.
  std::vector<uint8_t> rgba(256 * 257 * 4, 0);
  for (uint32_t word = 0; word < 65536; ++word) {
    uint8_t* px = &rgba[word * 4];
    px[0] = widen5(word & 31);
    px[1] = widen5((word >> 5) & 31);
    px[2] = widen5((word >> 10) & 31);
    px[3] = (word & 0x8000) ? 255 : 0;
  }
  rgba[65536 * 4 + 3] = 125;  // 0.49: mask 0
  rgba[65537 * 4 + 3] = 128;  // 0.502: mask 1
  upload_rgba(g_gl_pipeline.hr_color, 0, 0, 256, 257, rgba.data());
  run_pack();
  std::vector<uint16_t> words = read_words(0, 0, 256, 257);
  int wrong = 0;
  for (uint32_t word = 0; word < 65536; ++word)
    if (words[word] != word && ++wrong < 5) ADD_FAILURE() << "word " << word << " packed to " << words[word];
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(words[65536], 0);
  EXPECT_EQ(words[65537], 0x8000);
}

TEST_F(GlShaders, PackTakesTheFirstPixelOfEachBlockAtScaleTwo) {
  gl_pipeline_shutdown();
  ASSERT_EQ(start_pipeline(w_, 2, nullptr), 1);
  // Native pixel (0, 0) as a 2 x 2 block: only its lowest-x, lowest-y pixel counts.
  const uint8_t block[2 * 2 * 4] = {widen5(3), widen5(4), widen5(5), 255, 255, 255, 255, 0,
                                    255,       255,       255,       0,   255, 255, 255, 0};
  upload_rgba(g_gl_pipeline.hr_color, 0, 0, 2, 2, block);
  run_pack();
  EXPECT_EQ(read_words(0, 0, 1, 1)[0], 0x8000 | 3 | (4 << 5) | (5 << 10));
}

TEST_F(GlShaders, CopyIsExactWithStpPassesAndSetMask) {
  const GlPipelineState& p = g_gl_pipeline;
  std::mt19937 rng(1234);
  std::vector<uint8_t> src(64 * 64 * 4);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(rng());
  for (size_t i = 3; i < src.size(); i += 4) src[i] = (src[i] & 1) ? 255 : 0;
  upload_rgba(p.upload_texture, 0, 0, 64, 64, src.data());
  std::vector<float> v;
  quad(&v, 0, 0, 64, 64, {});
  struct Case {
    int stp_pass, maskset;
  } const cases[] = {{0, 0}, {1, 0}, {2, 0}, {0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stp_pass " << c.stp_pass << " maskset " << c.maskset);
    clear_surface(7);
    g_gl.UseProgram(p.copy_program);
    g_gl.ActiveTexture(GL_TEXTURE0);
    g_gl.BindTexture(GL_TEXTURE_2D, p.upload_texture);
    g_gl.Uniform1i(p.copy_loc.src, 0);
    g_gl.Uniform1i(p.copy_loc.src_div, 1);
    g_gl.Uniform2i(p.copy_loc.src_off, 0, 0);
    g_gl.Uniform1i(p.copy_loc.stp_pass, c.stp_pass);
    g_gl.Uniform1i(p.copy_loc.maskset, c.maskset);
    draw_vertices(p.rect_vao, p.rect_vbo, v, 2);
    g_gl.UseProgram(0);
    std::vector<uint8_t> out = read_rgba(p.hr_fbo, 0, 0, 64, 64);
    int wrong = 0;
    for (size_t i = 0; i < 64 * 64; ++i) {
      const uint8_t* s = &src[i * 4];
      bool stp = s[3] == 255;
      bool written = c.stp_pass == 0 || (c.stp_pass == 1) != stp;
      uint8_t expected[4] = {7, 7, 7, 7};
      if (written) {
        std::memcpy(expected, s, 3);
        expected[3] = (stp || c.maskset) ? 255 : 0;
      }
      if (std::memcmp(expected, &out[i * 4], 4) != 0) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(GlShaders, DitherMatrixByNativePositionAndByOutputPixel) {
  const GlPipelineState& p = g_gl_pipeline;
  const int matrix[16] = {-4, 0, -3, 1, 2, -2, 3, -1, -3, 1, -4, 0, 3, -1, 2, -2};
  // Half-integer channel values keep every sum half a step from a boundary.
  const float c255[3] = {101.5f, 5.5f, 250.5f};
  const float dith_code = 2.0f * 131072.0f;  // mask 0, 2D, dither-eligible
  std::vector<float> v;
  quad(&v, 0, 0, 8, 4, {c255[0] / 255, c255[1] / 255, c255[2] / 255, dith_code});
  for (int mode : {1, 2}) {
    SCOPED_TRACE(testing::Message() << "dither mode " << mode);
    dithering(mode);
    clear_surface(0);
    g_gl.UseProgram(p.flat_program);
    // One native pixel to the right in output only: the two modes then see
    // different x phases.
    g_gl.Uniform1f(p.flat_loc.xoff, 1.0f);
    draw_vertices(p.flat_vao, p.flat_vbo, v, 6);
    g_gl.Uniform1f(p.flat_loc.xoff, 0.0f);
    g_gl.UseProgram(0);
    std::vector<uint8_t> out = read_rgba(p.hr_fbo, 1, 0, 8, 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) {
        int px = mode == 1 ? x & 3 : (x + 1) & 3;
        int off = matrix[(y & 3) * 4 + px];
        for (int ch = 0; ch < 3; ++ch) {
          int k = static_cast<int>(std::floor((c255[ch] + off) / 8.0f));
          k = k < 0 ? 0 : k > 31 ? 31 : k;
          EXPECT_EQ(out[(y * 8 + x) * 4 + ch], k * 8) << "x " << x << " y " << y << " ch " << ch;
        }
      }
  }
}

TEST_F(GlShaders, Col5InBothBasesAndTheTransparentTexel) {
  const GlPipelineState& p = g_gl_pipeline;
  // 32 texels covering every channel value, odd ones with the mask bit,
  // then a transparent 0.
  uint16_t words[33];
  for (uint32_t i = 0; i < 32; ++i)
    words[i] = static_cast<uint16_t>(i | ((31 - i) << 5) | (((i * 7) & 31) << 10) | ((i & 1) ? 0x8000 : 0));
  words[32] = 0;
  g_gl.BindTexture(GL_TEXTURE_2D, p.vram_raw);
  g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 2);
  g_gl.TexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 33, 1, GL_RED_INTEGER, GL_UNSIGNED_SHORT, words);
  g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // col, tpage, clut, depth 15-bit, raw, limits, semi, q, twin, hd source, hd mode, filter
  std::vector<float> v;
  quad(&v, 0, 0, 33, 1,
       {1, 1, 1, 1, 0, 0, 0, 0, 2, 1, 0, 0, 255, 255, 0, 0, 0, 0, 0, 1, 1, 0, 0}, true);
  dithering(0);
  for (int accurate : {1, 0}) {
    SCOPED_TRACE(testing::Message() << "accurate " << accurate);
    accurate_blending(accurate);
    clear_surface(7);
    g_gl.UseProgram(p.textured_program);
    g_gl.Uniform1i(p.textured_loc.vram, 0);
    g_gl.Uniform1i(p.textured_loc.palette, 1);
    g_gl.Uniform1i(p.textured_loc.hd_texture, 2);
    for (GLint l : {p.textured_loc.semipass, p.textured_loc.semimode, p.textured_loc.maskset, p.textured_loc.bcls})
      g_gl.Uniform1i(l, 0);
    g_gl.Uniform1f(p.textured_loc.zbias, 0.0f);
    g_gl.ActiveTexture(GL_TEXTURE2);
    g_gl.BindTexture(GL_TEXTURE_2D, p.upload_texture);
    g_gl.ActiveTexture(GL_TEXTURE1);
    g_gl.BindTexture(GL_TEXTURE_2D, p.vram_raw);
    g_gl.ActiveTexture(GL_TEXTURE0);
    g_gl.BindTexture(GL_TEXTURE_2D, p.vram_raw);
    draw_vertices(p.textured_vao, p.textured_vbo, v, 27);
    g_gl.UseProgram(0);
    std::vector<uint8_t> out = read_rgba(p.hr_fbo, 0, 0, 33, 1);
    for (uint32_t i = 0; i < 32; ++i) {
      for (int ch = 0; ch < 3; ++ch) {
        uint32_t k = (words[i] >> (5 * ch)) & 31;
        int expected = accurate ? static_cast<int>(k * 8) : static_cast<int>(std::lround(k * 255.0 / 31.0));
        EXPECT_EQ(out[i * 4 + ch], expected) << "texel " << i << " ch " << ch;
      }
      EXPECT_EQ(out[i * 4 + 3], (i & 1) ? 255 : 0) << "texel " << i;
    }
    const uint8_t sentinel[4] = {7, 7, 7, 7};
    EXPECT_EQ(std::memcmp(&out[32 * 4], sentinel, 4), 0) << "the transparent texel drew";
  }
}

TEST_F(GlShaders, FlatVertexCodesGiveDepthAndMask) {
  const GlPipelineState& p = g_gl_pipeline;
  struct Case {
    float code, zbias, depth;
    uint8_t alpha;
  } const cases[] = {
      {-1, 0, 0.9999f, 0},                                          // depth clear, mask forced 0
      {-1, 0.5f, 0.9999f, 0},                                       // whatever the bias
      {1, 0, 0, 255},                                               // sz 0: 2D, mask 1
      {2 * 1000, 0, 1 - 512.0f / 1256, 0},                          // PGXP 3D vertex
      {2 * 1000 + 1, 0.5f, 1 - 512.0f / (1000 * 0.5f - 48 + 256), 255},  // near bias of the colour pass
  };
  g_gl.Enable(GL_DEPTH_TEST);
  g_gl.DepthFunc(GL_ALWAYS);
  g_gl.DepthMask(GL_TRUE);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << " zbias " << c.zbias);
    clear_surface(7);
    std::vector<float> v;
    quad(&v, 0, 0, 4, 4, {0.5f, 0.5f, 0.5f, c.code});
    g_gl.UseProgram(p.flat_program);
    g_gl.Uniform1f(p.flat_loc.zbias, c.zbias);
    draw_vertices(p.flat_vao, p.flat_vbo, v, 6);
    g_gl.Uniform1f(p.flat_loc.zbias, 0.0f);
    g_gl.UseProgram(0);
    float depth = -1;
    g_gl.BindFramebuffer(GL_FRAMEBUFFER, p.hr_fbo);
    g_gl.ReadPixels(1, 1, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_NEAR(depth, (c.depth + 1) / 2, 2e-6);
    EXPECT_EQ(read_rgba(p.hr_fbo, 1, 1, 1, 1)[3], c.alpha);
  }
  g_gl.Disable(GL_DEPTH_TEST);
}

namespace {

// Draws `src` (16 x 16 RGBA) through present_program into a 16 x 16 target.
std::vector<uint8_t> present(const std::vector<uint8_t>& src, float gamma, int chroma) {
  const GlPipelineState& p = g_gl_pipeline;
  GLuint in = gl_texture_create(GL_RGBA8, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE);
  upload_rgba(in, 0, 0, 16, 16, src.data());
  GLuint out = gl_texture_create(GL_RGBA8, 16, 16, GL_RGBA, GL_UNSIGNED_BYTE);
  GLuint fbo = 0;
  EXPECT_EQ(gl_fbo_attach_check(&fbo, out, 0), 1);
  g_gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
  g_gl.Viewport(0, 0, 16, 16);
  g_gl.UseProgram(p.present_program);
  g_gl.ActiveTexture(GL_TEXTURE0);
  g_gl.BindTexture(GL_TEXTURE_2D, in);
  const GlPresentLocations& l = p.present_loc;
  g_gl.Uniform1i(l.tex, 0);
  g_gl.Uniform4f(l.uv_rect, 0, 1, 1, 0);
  g_gl.Uniform2f(l.tex_size, 16, 16);
  g_gl.Uniform2f(l.sharp_scale, 1, 1);
  g_gl.Uniform1i(l.sharp, 0);
  g_gl.Uniform1f(l.gamma, gamma);
  g_gl.Uniform1i(l.chroma, chroma);
  g_gl.Uniform1i(l.scanline, 0);
  g_gl.BindVertexArray(p.present_vao);
  g_gl.DrawArrays(GL_TRIANGLES, 0, 3);
  g_gl.BindVertexArray(0);
  g_gl.UseProgram(0);
  std::vector<uint8_t> px = read_rgba(fbo, 0, 0, 16, 16);
  g_gl.DeleteFramebuffers(1, &fbo);
  g_gl.DeleteTextures(1, &in);
  g_gl.DeleteTextures(1, &out);
  return px;
}

}  // namespace

TEST_F(GlShaders, PresentGammaOneOrZeroLeavesThePictureAlone) {
  std::mt19937 rng(99);
  std::vector<uint8_t> src(16 * 16 * 4);
  for (uint8_t& b : src) b = static_cast<uint8_t>(rng());
  EXPECT_EQ(present(src, 1.0f, 0), src);
  EXPECT_EQ(present(src, 0.0f, 0), src);
  std::vector<uint8_t> bright = present(src, 2.0f, 0);
  for (size_t i = 0; i < src.size(); ++i) {
    int expected = (i % 4 == 3) ? src[i] : static_cast<int>(std::lround(std::sqrt(src[i] / 255.0) * 255.0));
    EXPECT_NEAR(bright[i], expected, 1) << i;
  }
}

TEST_F(GlShaders, FmvChromaMatchesTheCpuReference) {
  std::mt19937 rng(7);
  std::vector<uint8_t> src(16 * 16 * 4);
  for (uint8_t& b : src) b = static_cast<uint8_t>(rng());
  std::vector<uint8_t> out = present(src, 1.0f, 1);
  auto texel = [&](int x, int y, int ch) {
    x = x < 0 ? 0 : x > 15 ? 15 : x;
    y = y < 0 ? 0 : y > 15 ? 15 : y;
    return src[(y * 16 + x) * 4 + ch] / 255.0;
  };
  int worst = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      double cb = 0, cr = 0;
      for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
          double w = (2 - std::abs(i)) * (2 - std::abs(j));
          double r = texel(x + i, y + j, 0), g = texel(x + i, y + j, 1), b = texel(x + i, y + j, 2);
          cb += w * (-0.168736 * r - 0.331264 * g + 0.5 * b);
          cr += w * (0.5 * r - 0.418688 * g - 0.081312 * b);
        }
      cb /= 16;
      cr /= 16;
      double luma = 0.299 * texel(x, y, 0) + 0.587 * texel(x, y, 1) + 0.114 * texel(x, y, 2);
      double rgb[3] = {luma + 1.402 * cr, luma - 0.344136 * cb - 0.714136 * cr, luma + 1.772 * cb};
      for (int ch = 0; ch < 3; ++ch) {
        double v = rgb[ch] < 0 ? 0 : rgb[ch] > 1 ? 1 : rgb[ch];
        int diff = std::abs(out[(y * 16 + x) * 4 + ch] - static_cast<int>(std::lround(v * 255)));
        worst = diff > worst ? diff : worst;
      }
      EXPECT_EQ(out[(y * 16 + x) * 4 + 3], src[(y * 16 + x) * 4 + 3]);
    }
  EXPECT_LE(worst, 1);
}
