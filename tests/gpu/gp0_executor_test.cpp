// The GP0 executor through a recording renderer: quad triangle order and
// the oversize test, quads drawn as rectangles (semi-transparent axis
// quads, full-view quads, rectangle-shaped textured quads), state words,
// fatal and ignored commands, mod-banked triangles, rectangle and fill
// sizes, copies and transfer set-up, and the precise-vertex clearing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "debug/fatal.h"
#include "gpu/gp0_executor.h"
#include "gpu/gpu_ports.h"
#include "gpu/gpu_state.h"
#include "tests/gpu/recording_ops.h"
#include "tests/support/machine.h"

namespace {

using Calls = std::vector<std::string>;

struct Gp0Exec : ::testing::Test {
  void SetUp() override {
    test_reset_machine();
    rec::activate(&rec::g_full);
    for (uint32_t w : {0xE3000000u, 0xE4000000u | 511u << 10 | 1023u}) gp0_write(w);
  }
};

uint32_t vertex(int x, int y) { return (uint32_t(y) & 0x7FF) << 16 | (uint32_t(x) & 0x7FF); }

// Sends a command; returns the drawing calls it made (settings left out).
Calls run(std::initializer_list<uint32_t> words) {
  rec::g_calls.clear();
  for (uint32_t w : words) gp0_write(w);
  Calls drawn;
  for (const std::string& c : rec::g_calls)
    if (c.rfind("semi", 0) != 0 && c.rfind("blend", 0) != 0 && c.rfind("precise", 0) != 0 &&
        c.rfind("vertex_w", 0) != 0)
      drawn.push_back(c);
  return drawn;
}

void print_fatal_reason_at_exit() { std::fprintf(stderr, "fatal reason: %s\n", psx_fatal_reason()); }

TEST_F(Gp0Exec, QuadTrianglesAndTheOversizeTest) {
  EXPECT_EQ(run({0x28000000, vertex(0, 0), vertex(10, 0), vertex(0, 10), vertex(10, 12)}),
            (Calls{"flat_tri 0,0,10,0,0,10,0", "flat_tri 0,10,10,0,10,12,0"}));
  EXPECT_EQ(run({0x20000000, vertex(0, 0), vertex(1023, 0), vertex(0, 10)}),
            Calls{"flat_tri 0,0,1023,0,0,10,0"});
  EXPECT_EQ(run({0x20000000, vertex(-1, 0), vertex(1023, 0), vertex(0, 10)}), Calls{}) << "span 1024";
  EXPECT_EQ(run({0x28000000, vertex(-1, 0), vertex(1023, 0), vertex(1000, 10), vertex(1010, 20)}),
            Calls{"flat_tri 1000,10,1023,0,1010,20,0"})
      << "only the second triangle, in the order 2, 1, 3";
  EXPECT_EQ(run({0x20000000, vertex(2000, 600), vertex(2001, 600), vertex(2000, 601)}), Calls{})
      << "outside the draw area";
}

TEST_F(Gp0Exec, FlatQuadsDrawnAsOneRectangle) {
  gp0_write(0xE5000000 | (2u << 11) | 5u);  // draw offset (5, 2)
  EXPECT_EQ(run({0x2A000000, vertex(10, 10), vertex(50, 10), vertex(10, 30), vertex(50, 30)}),
            Calls{"rect 15,12,40,20,0"});
  EXPECT_EQ(run({0x28000000, vertex(10, 10), vertex(50, 10), vertex(10, 30), vertex(50, 30)}).size(), 2u)
      << "opaque: two triangles";
  // Covering the whole view (256 x 240 after reset): one rectangle.
  EXPECT_EQ(run({0x28000010, vertex(-500, -1), vertex(300, -1), vertex(-500, 250), vertex(300, 250)}),
            Calls{"rect -495,1,800,251,2"});
}

TEST_F(Gp0Exec, TexturedQuadsAsSprites) {
  auto quad = [](int u1, int v1, int x1) {
    return run({0x2C808080, vertex(0, 0), 0x7FC00000, vertex(x1, 0), 0x00080000 | uint32_t(u1),
                vertex(0, 16), uint32_t(v1) << 8, vertex(x1, 16), uint32_t(v1) << 8 | uint32_t(u1)});
  };
  EXPECT_EQ(quad(16, 16, 16), Calls{"sprite 0,0,16,16"});
  EXPECT_EQ(quad(32, 16, 16), Calls{"sprite_scaled 0,0,16,16"});
  EXPECT_EQ(g_gpu.texpage_x, 8u) << "the page bits of the second texture word";
  EXPECT_EQ(quad(16, 16, -16), Calls{"sprite_scaled -16,0,16,16"}) << "mirrored";
  EXPECT_EQ(run({0x2C808080, vertex(0, 0), 0x7FC00000, vertex(16, 0), 0x00080010, vertex(0, 16), 0x1000,
                 vertex(16, 16), 0x1005})
                .size(),
            2u)
      << "not rectangle-shaped in texture space: triangles";
}

TEST_F(Gp0Exec, StateWords) {
  gp0_write(0xE1003FFF);
  EXPECT_EQ(gpustat_read() & 0x87FF, 0x87FFu) << "bits 0-11 only; 12-13 ignored";
  EXPECT_EQ(rec::g_calls.back(), "dither 1");
  struct Case {
    uint32_t word;
    int x, y;
  } offsets[] = {{0xE5000000 | 0x003FF800, 0, -1}, {0xE5000400, -1024, 0}, {0xE5000000 | 3u << 11 | 0x3FF, 1023, 3}};
  for (const Case& c : offsets) {
    gp0_write(c.word);
    EXPECT_EQ(g_gpu.draw_offset_x, c.x);
    EXPECT_EQ(g_gpu.draw_offset_y, c.y);
  }
  EXPECT_EQ(g_gpu.doff_min, -1);
  EXPECT_EQ(g_gpu.doff_max, 3);
  EXPECT_EQ(g_gpu.doff_cnt, 3u);
  gp0_write(0xE6000003);
  EXPECT_EQ(rec::g_calls.back(), "mask 1,1");
  gp0_write(0xE2012345);
  EXPECT_EQ(rec::g_calls.back(), "texwin 74565");
  for (uint32_t op : {0x03u, 0x1Eu, 0xE0u, 0xE7u, 0xEFu, 0x00u, 0xFFu})
    EXPECT_EQ(run({op << 24 | 0x123}), Calls{}) << std::hex << op;
  EXPECT_EXIT(
      {
        std::atexit(print_fatal_reason_at_exit);
        gp0_write(0x1F00ABCD);
      },
      ::testing::ExitedWithCode(1), "GPU GP0 unimplemented command 0x1F \\(word 0x1F00ABCD\\)");
}

TEST_F(Gp0Exec, ModBankedTriangleIsNotDrawnBySoftware) {
  auto tri = [] {
    return run({0x34808080, vertex(0, 0), 0, 0x808080, vertex(10, 0), 0, 0x808080, vertex(0, 10), 0});
  };
  EXPECT_EQ(tri().size(), 1u);
  g_stub_mod_texture_bank = 0x0102;
  EXPECT_EQ(tri(), Calls{});
}

TEST_F(Gp0Exec, RectangleFillCopyAndTransferSizes) {
  EXPECT_EQ(run({0x60000010, vertex(0, 0), 0xFFFFFFFF}), Calls{"rect 0,0,1023,511,2"});
  EXPECT_EQ(run({0x78000000, vertex(-100, -100)}), Calls{"rect -100,-100,16,16,0"}) << "no area test";
  EXPECT_EQ(run({0x70000000, vertex(-100, -100)}), Calls{}) << "8 x 8 outside";
  EXPECT_EQ(run({0x02000000, vertex(0x3F5, 7), 0x00030001}), Calls{"fill 1008,7,16,3,0"}) << "width 1 gives 16";
  EXPECT_EQ(run({0x02000000, 0, 0x00030000}).front(), "fill 0,0,0,3,0");
  EXPECT_EQ(run({0x80000000, 0x00010002, 0x00030004, 0}), Calls{"copy 2,1,4,3,1024,512"});
  run({0xA0000000, 0x00050006, 0});
  EXPECT_EQ(g_gpu.vram_write_w, 1024);
  EXPECT_EQ(g_gpu.vram_write_h, 512);
  EXPECT_EQ(g_gpu.vram_write_remaining, 262144);
  EXPECT_EQ(rec::g_calls.front(), "hd_upload 1");
  gp1_write(0x01000000);
  run({0xA0000000, 0, 0x00010003});
  EXPECT_EQ(g_gpu.vram_write_remaining, 2);
  gp0_write(0x00020001);
  gp0_write(0x00040003);
  EXPECT_EQ(g_gpu.gp0_state, 0u);
  run({0xC0000000, 0x00000000, 0x00010003});
  EXPECT_EQ(gpuread_read(), 0x00020001u);
  EXPECT_EQ(gpuread_read(), 0x0003u) << "the readback gives the uploaded pixels";
}

TEST_F(Gp0Exec, TrianglesClearPreciseVerticesWithCorrectionsOff) {
  rec::g_calls.clear();
  for (uint32_t w : {0x24808080u, vertex(0, 0), 0u, vertex(10, 0), 0u, vertex(0, 10), 0u}) gp0_write(w);
  EXPECT_EQ(rec::g_calls, (Calls{"blend 128,128,128,0", "semi 0,0", "vertex_w 0,0,0,0", "precise 0", "vertex_w 0,0,0,0",
                                 "tex_tri 0,0,10,0,0,10"}));
}

}  // namespace
