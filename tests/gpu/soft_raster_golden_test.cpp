// Golden scenes of the software rasterizer: flat, Gouraud, textured (CLUT
// pages, texture window, 8- and 15-bit pages), semi-transparency, and a
// stretched backdrop in a widescreen side buffer, each at scale 1 and 2.
// Each scene is frozen as XXH64 hashes of VRAM and of the scaled and side
// buffers.  The PNGs in tests/gpu/golden/ (scale 1, and the side buffer at
// scale 2) show what the hashes stand for; VT_GOLDEN_WRITE=<folder> writes
// every scene as PNG and prints its hashes, to be looked at before a frozen
// value is changed.
#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <xxhash.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gpu/soft_raster_internal.h"
#include "gpu/ws_classify.h"
#include "platform/host_env.h"
#include "tests/gpu/raster_fixture.h"

namespace {

// VRAM layout of the scenes: display at (0, 0) 320x240; a 4-bit page at
// (640, 0) with CLUTs at row 480; an 8-bit page at (768, 0); a 15-bit page
// at (640, 256).
constexpr int kPage4 = 10;
constexpr int kPage8 = 12 | 0x80;
constexpr int kPage15 = 10 | 0x10 | 0x100;
constexpr int kClutX = 0, kClutY = 480;

uint16_t rgb(int r, int g, int b) { return static_cast<uint16_t>(r | (g << 5) | (b << 10)); }

void load_textures() {
  // 4-bit: 64x64 texels of rings and a diagonal stripe; index 0 transparent.
  for (int v = 0; v < 64; ++v) {
    for (int w = 0; w < 16; ++w) {
      uint16_t word = 0;
      for (int n = 0; n < 4; ++n) {
        int u = w * 4 + n;
        int dx = u - 32, dy = v - 32;
        int ring = (dx * dx + dy * dy) / 40;
        int idx = (u + v) % 16 == 0 ? 15 : (ring % 8 == 7 ? 0 : 1 + ring % 14);
        word = static_cast<uint16_t>(word | (idx << (4 * n)));
      }
      g_vram[v * 1024 + 640 + w] = word;
    }
  }
  // CLUT row: a warm ramp; second CLUT (x 16): cool ramp with bit 15 on odd entries.
  for (int i = 0; i < 16; ++i) {
    g_vram[kClutY * 1024 + kClutX + i] = i == 0 ? 0 : rgb(31, 2 * i, i);
    g_vram[kClutY * 1024 + kClutX + 16 + i] = i == 0 ? 0 : static_cast<uint16_t>(rgb(i, 2 * i, 31) | ((i & 1) << 15));
  }
  // 8-bit: 64x64 texels, index = (u ^ v) & 255, CLUT of 256 at row 481.
  for (int v = 0; v < 64; ++v)
    for (int w = 0; w < 32; ++w) {
      int u0 = w * 2, u1 = w * 2 + 1;
      g_vram[v * 1024 + 768 + w] = static_cast<uint16_t>(((u0 ^ v) & 255) | (((u1 ^ v) & 255) << 8));
    }
  for (int i = 0; i < 256; ++i) g_vram[481 * 1024 + i] = rgb(i & 31, (i >> 3) & 31, 31 - (i & 31));
  // 15-bit: 64x64 direct colours, a soft gradient with a black frame carrying bit 15.
  for (int v = 0; v < 64; ++v)
    for (int u = 0; u < 64; ++u) {
      bool frame = u < 2 || v < 2 || u > 61 || v > 61;
      g_vram[(256 + v) * 1024 + 640 + u] = frame ? 0x8000 : rgb(u / 2, v / 2, 31 - u / 2);
    }
}

void background() { psx_sw_fill_rect(0, 0, 320, 240, rgb(2, 3, 6)); }

void scene_flat() {
  background();
  psx_sw_draw_flat_triangle(20, 20, 150, 40, 60, 200, rgb(31, 0, 0));
  psx_sw_draw_flat_triangle(160, 10, 300, 10, 230, 120, rgb(0, 31, 0));
  psx_sw_draw_flat_triangle(200, 230, 310, 130, 180, 140, rgb(0, 0, 31));
  // A quad as two triangles sharing the diagonal, and thin slivers.
  psx_sw_draw_flat_triangle(170, 150, 240, 140, 160, 220, rgb(31, 31, 0));
  psx_sw_draw_flat_triangle(240, 140, 160, 220, 250, 200, rgb(31, 20, 0));
  psx_sw_draw_flat_triangle(5, 230, 315, 228, 5, 232, rgb(31, 31, 31));
  psx_sw_draw_flat_rect(100, 100, 40, 30, rgb(31, 0, 31));
  psx_sw_draw_flat_line(0, 0, 319, 239, rgb(31, 31, 31));
  psx_sw_draw_flat_line(319, 0, 0, 239, rgb(16, 16, 16));
  psx_sw_set_draw_area(10, 10, 309, 229);
  psx_sw_draw_flat_triangle(-50, 120, 400, 100, 150, 300, rgb(0, 15, 15));  // clipped
}

void scene_gouraud() {
  background();
  psx_sw_draw_shaded_triangle(10, 10, rgb(31, 0, 0), 310, 30, rgb(0, 31, 0), 100, 230, rgb(0, 0, 31));
  psx_sw_draw_shaded_triangle(200, 120, rgb(31, 31, 31), 310, 230, rgb(0, 0, 0), 180, 235, rgb(31, 31, 0));
  psx_sw_draw_shaded_line(0, 239, rgb(31, 0, 0), 319, 200, rgb(0, 0, 31));
  psx_sw_draw_shaded_line(300, 5, rgb(0, 31, 0), 250, 100, rgb(31, 0, 31));
}

void scene_textured() {
  background();
  // A rotated 4-bit quad (affine), modulated by a light tint.
  psx_sw_set_texture_blend(160, 128, 96, 0);
  psx_sw_draw_textured_triangle(30, 20, 0, 0, 150, 40, 63, 0, 10, 140, 0, 63, kClutX, kClutY, kPage4);
  psx_sw_draw_textured_triangle(150, 40, 63, 0, 10, 140, 0, 63, 130, 160, 63, 63, kClutX, kClutY, kPage4);
  // A sprite through a texture window repeating 16 texels, second CLUT.
  psx_sw_set_texture_blend(128, 128, 128, 0);
  psx_sw_set_texture_window(2 | (2 << 5) | (1 << 10) | (1 << 15));
  psx_sw_draw_textured_rect(170, 10, 140, 70, 0, 0, kClutX + 16, kClutY, kPage4);
  psx_sw_set_texture_window(0);
  // Gouraud-textured 8-bit triangle and a raw 15-bit stretched sprite.
  psx_sw_draw_shaded_textured_triangle(170, 90, 0, 0, 0xFF4040, 310, 100, 63, 0, 0x40FF40, 200, 230, 0, 63,
                                       0x4040FF, 0, 481, kPage8, 0);
  psx_sw_set_texture_blend(128, 128, 128, 1);
  psx_sw_draw_textured_rect_scaled(20, 170, 128, 64, 0, 0, 64, 64, 0, 0, kPage15);
}

void scene_semi() {
  for (int i = 0; i < 8; ++i) psx_sw_fill_rect(i * 40, 0, 40, 240, rgb(i * 4, 16, 31 - i * 4));
  const uint16_t c = rgb(31, 24, 8);
  for (int mode = 0; mode < 4; ++mode) {
    psx_sw_set_semi_transparency(1, mode);
    psx_sw_draw_flat_rect(10 + mode * 78, 10, 70, 60, c);
    psx_sw_draw_shaded_triangle(10 + mode * 78, 80, rgb(31, 0, 0), 80 + mode * 78, 80, rgb(0, 31, 0),
                                45 + mode * 78, 150, rgb(0, 0, 31));
  }
  // Textured with bit-15 texels (odd CLUT entries blend in mode 1, even are opaque).
  psx_sw_set_semi_transparency(1, 1);
  psx_sw_draw_textured_rect(10, 160, 64, 64, 0, 0, kClutX + 16, kClutY, kPage4);
  // The 15-bit page's black frame carries bit 15: it adds nothing in mode 1.
  psx_sw_draw_textured_rect(90, 160, 64, 64, 0, 0, 0, 0, kPage15);
  // Mask bits: set on a stripe, then check-mask protects it from a later fill.
  psx_sw_set_semi_transparency(0, 0);
  psx_sw_set_mask_bits(1, 0);
  psx_sw_draw_flat_rect(170, 160, 140, 20, rgb(31, 31, 31));
  psx_sw_set_mask_bits(0, 1);
  psx_sw_draw_flat_rect(160, 170, 160, 60, rgb(0, 10, 0));
  psx_sw_set_mask_bits(0, 0);
}

// Widescreen: a backdrop sprite classified for stretching fills the whole
// side buffer; foreground geometry left and right of the display survives
// in the margins.
void scene_backdrop() {
  psx_sw_set_wide_layout(426, 53);
  psx_sw_select_wide_target(0);
  psx_sw_set_draw_area(0, 0, 319, 239);
  g_ws_debug_stretch.mode = 7;
  psx_sw_set_texture_blend(128, 128, 128, 1);
  psx_sw_draw_textured_rect_scaled(0, 0, 320, 240, 0, 0, 64, 64, 0, 0, kPage15);
  g_ws_debug_stretch.mode = 0;
  psx_sw_set_texture_blend(128, 128, 128, 0);
  psx_sw_draw_flat_triangle(-50, 150, 60, 200, -40, 235, rgb(31, 0, 0));
  psx_sw_draw_shaded_triangle(280, 40, rgb(0, 31, 0), 370, 80, rgb(0, 0, 31), 300, 140, rgb(31, 31, 0));
  psx_sw_draw_textured_rect(140, 90, 64, 64, 0, 0, kClutX, kClutY, kPage4);
  psx_sw_draw_flat_line(-53, 120, 372, 120, rgb(31, 31, 31));
}

struct Scene {
  const char* name;
  void (*draw)();
  uint64_t vram_hash[2];    // scale 1, 2
  uint64_t scaled_hash;     // scale 2
  uint64_t wide_hash[2];    // side buffer at scale 1, 2 (0 = none)
};

Scene g_scenes[] = {
    {"flat", scene_flat, {0x892efb0118466ea5, 0x892efb0118466ea5}, 0x90cc7b6d6211cc08, {0, 0}},
    {"gouraud", scene_gouraud, {0x582aea4f0403058c, 0x582aea4f0403058c}, 0x2de385e26f8c2d99, {0, 0}},
    {"textured", scene_textured, {0x06bf57e61c87aa5d, 0x06bf57e61c87aa5d}, 0xf91669836506f4e2, {0, 0}},
    {"semi", scene_semi, {0xe7dc8bef29923fcc, 0xe7dc8bef29923fcc}, 0x52368b290f6e183b, {0, 0}},
    {"backdrop", scene_backdrop, {0xb6d31cf0fee5ac46, 0xb6d31cf0fee5ac46}, 0x03fc2eaf814082e0,
     {0xf77473ca5c17c02c, 0xf1b5691d5cff18c7}},
};

uint64_t hash(const void* p, size_t bytes) { return XXH64(p, bytes, 0); }

void append_png(void* ctx, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(ctx);
  out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

void write_png(const std::string& path, const std::vector<uint32_t>& argb, int w, int h) {
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < argb.size(); ++i) {
    rgb[i * 3] = static_cast<uint8_t>(argb[i] >> 16);
    rgb[i * 3 + 1] = static_cast<uint8_t>(argb[i] >> 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(argb[i]);
  }
  std::vector<uint8_t> png;
  ASSERT_NE(stbi_write_png_to_func(append_png, &png, w, h, 3, rgb.data(), w * 3), 0);
  test_write_file(path, png.data(), png.size());
}

class RasterGolden : public RasterTest, public ::testing::WithParamInterface<int> {};

TEST_P(RasterGolden, SceneHashes) {
  const Scene& sc = g_scenes[GetParam()];
  for (int s : {1, 2}) {
    psx_sw_reset();
    std::memset(g_vram, 0, sizeof g_vram);
    g_ws_debug_stretch = DebugStretchSelection{};
    psx_sw_init(g_vram);
    psx_sw_set_scale(s);
    load_textures();
    if (s > 1) psx_sw_upload_vram(0, 0, 1024, 512, std::vector<uint16_t>(g_vram, g_vram + kVramPixels).data());
    sc.draw();
    uint64_t vh = hash(g_vram, kVramBytes);
    uint64_t sh = s > 1 ? hash(g_sw.scaled, static_cast<size_t>(g_sw.scaled_width) * g_sw.scaled_height * 2) : 0;
    uint16_t* wide = sw_wide_buffer_for_key(0);
    uint64_t wh = g_sw.wide_width > 0 && wide != nullptr
                      ? hash(wide, static_cast<size_t>(g_sw.wide_width) * s * 512 * s * 2)
                      : 0;
    const char* dir = host_env_get("VT_GOLDEN_WRITE");
    if (dir != nullptr && dir[0] != '\0') {
      std::printf("golden %s scale %d: vram 0x%016" PRIx64 " scaled 0x%016" PRIx64 " wide 0x%016" PRIx64 "\n",
                  sc.name, s, vh, sh, wh);
      std::vector<uint32_t> img(static_cast<size_t>(320 * s) * 240 * s);
      ASSERT_EQ(psx_sw_render_display_hires(img.data(), 320 * s * 4, 0, 0, 320, 240), 320 * 240 * s * s);
      write_png(std::string(dir) + "/" + sc.name + "_x" + std::to_string(s) + ".png", img, 320 * s, 240 * s);
      if (wh != 0) {
        std::vector<uint32_t> side(static_cast<size_t>(426 * s) * 240 * s);
        ASSERT_GT(psx_sw_render_wide_display(side.data(), 426 * s * 4, 0, 0, 240), 0);
        write_png(std::string(dir) + "/" + sc.name + "_wide_x" + std::to_string(s) + ".png", side, 426 * s,
                  240 * s);
      }
      continue;
    }
    EXPECT_EQ(vh, sc.vram_hash[s - 1]) << sc.name << " scale " << s;
    if (s > 1) {
      EXPECT_EQ(sh, sc.scaled_hash) << sc.name;
    }
    EXPECT_EQ(wh, sc.wide_hash[s - 1]) << sc.name << " scale " << s;
  }
}

INSTANTIATE_TEST_SUITE_P(Scenes, RasterGolden, ::testing::Range(0, 5),
                         [](const ::testing::TestParamInfo<int>& i) { return std::string(g_scenes[i.param].name); });

}  // namespace
