// The renderer dispatch layer: selection and its fallback lines, answers
// for empty slots, the HD-texture notices (drawn boxes clipped by the draw
// area, copy brackets, the upload bracket around transfers but not around a
// restore, texture pages) and the perspective flag.
#include <gtest/gtest.h>

#include "gpu/renderer_dispatch.h"
#include "gpu/soft_raster.h"
#include "tests/gpu/recording_ops.h"
#include "tests/support/machine.h"

namespace {

using Calls = std::vector<std::string>;

struct Dispatch : ::testing::Test {
  void SetUp() override { test_reset_machine(); }
};

std::string select_output(int number) {
  ::testing::internal::CaptureStdout();
  renderer_select(number);
  return ::testing::internal::GetCapturedStdout();
}

TEST_F(Dispatch, SelectionAndFallbackLines) {
  struct Case {
    int number;
    const RendererOps* gl;
    const char* line;
    int kind;
    const RendererOps* active;
  } cases[] = {
      {2, &rec::g_full,
       "vantorine: renderer = vulkan requested but unavailable \xE2\x80\x94 falling back to software\n", 0,
       &g_software_renderer_ops},
      {1, nullptr, "vantorine: renderer = opengl requested but unavailable \xE2\x80\x94 falling back to software\n",
       0, &g_software_renderer_ops},
      {1, &rec::g_full, "vantorine: renderer = opengl (opengl)\n", 1, &rec::g_full},
      {7, &rec::g_full, "", 0, &g_software_renderer_ops},
      {0, &rec::g_full, "", 0, &g_software_renderer_ops},
  };
  for (const Case& c : cases) {
    g_test_gl_ops = c.gl;
    std::string out = select_output(c.number);
    EXPECT_EQ(out, c.line) << c.number;
    if (c.line[0] == 'v' && c.kind == 0) {
      EXPECT_EQ(out.size(), 84u);
    }
    EXPECT_EQ(psx_gpu_renderer_kind(), c.kind);
    EXPECT_EQ(psx_gpu_active_ops(), c.active);
  }
  // The OpenGL table follows the render thread; software stays put.
  rec::activate(&rec::g_full);
  g_test_gl_ops = &rec::g_bare;
  psx_gpu_refresh_ops();
  EXPECT_EQ(psx_gpu_active_ops(), &rec::g_bare);
  psx_gpu_dispatch_reset();
  psx_gpu_refresh_ops();
  EXPECT_EQ(psx_gpu_active_ops(), &g_software_renderer_ops);
}

TEST_F(Dispatch, EmptySlotAnswers) {
  rec::activate(&rec::g_bare);
  psx_gpu_set_dither(1);
  psx_gpu_set_vertex_depth(1, 1, 1, 1);
  psx_gpu_set_precise_vertices(1, 0, 0, 0, 0, 0, 0);
  psx_gpu_set_wide_layout(400, 40);
  psx_gpu_fill_wide_margins(0, 0, 1, 0, 3);
  psx_gpu_set_upload_active(1);
  psx_gpu_transfer_begin(0, 0, 4, 4);
  EXPECT_EQ(psx_gpu_set_vertex_w(1, 1, 1, 1), 0);
  EXPECT_EQ(psx_gpu_set_wide_params(1, 0, 0, 0), 0);
  EXPECT_EQ(psx_gpu_select_wide_target(0), nullptr);
  EXPECT_EQ(psx_gpu_clear_wide_target(), 0);
  EXPECT_EQ(psx_gpu_fill_wide_rows(0, 0, 1, 0), nullptr);
  EXPECT_EQ(psx_gpu_render_wide_display(nullptr, 0, 0, 0, 4), 0);
  EXPECT_EQ(psx_gpu_wide_dump_full(nullptr, 0, nullptr, nullptr, 0), 0);
  EXPECT_EQ(psx_gpu_has_wide_display(), 0);
  EXPECT_TRUE(rec::g_calls.empty());
  rec::activate(&rec::g_full);
  EXPECT_EQ(psx_gpu_has_wide_display(), 1);
  psx_gpu_dispatch_reset();
  EXPECT_EQ(psx_gpu_has_wide_display(), 1) << "software";
  EXPECT_EQ(psx_gpu_set_vertex_w(1, 1, 2, 3), 1) << "the software slot's answer";
}

TEST_F(Dispatch, NoticesThroughTheTableInDrawingOrder) {
  rec::activate(&rec::g_full);
  psx_gpu_fill_rect(0, 0, 8, 8, 1);
  EXPECT_EQ(rec::g_calls, Calls{"fill 0,0,8,8,1"}) << "no notice while HD textures are off";
  g_stub_hdtex_replacing = 1;
  psx_gpu_set_draw_area(10, 10, 100, 100);
  struct Case {
    const char* name;
    void (*draw)();
    Calls calls;
  } cases[] = {
      {"triangle clipped", [] { psx_gpu_draw_flat_triangle(0, 50, 60, 5, 200, 90, 7); },
       Calls{"flat_tri 0,50,60,5,200,90,7", "track 0,10,10,91,81,0,0"}},
      {"triangle outside", [] { psx_gpu_draw_flat_triangle(200, 200, 300, 200, 250, 300, 7); },
       Calls{"flat_tri 200,200,300,200,250,300,7"}},
      {"empty rectangle", [] { psx_gpu_draw_flat_rect(20, 20, 0, 5, 7); }, Calls{"rect 20,20,0,5,7"}},
      {"line", [] { psx_gpu_draw_flat_line(50, 40, 20, 30, 7); },
       Calls{"line 50,40,20,30,7", "track 0,20,30,31,11,0,0"}},
      {"fill unclipped", [] { psx_gpu_fill_rect(0, 0, 4, 4, 1); }, Calls{"fill 0,0,4,4,1", "track 0,0,0,4,4,0,0"}},
      {"copy brackets", [] { psx_gpu_copy_rect(1, 2, 3, 4, 5, 6); },
       Calls{"track 3,3,4,5,6,1,2", "copy 1,2,3,4,5,6", "track 4,0,0,0,0,0,0"}},
      {"transfer start", [] { psx_gpu_transfer_begin(64, 0, 16, 2); },
       Calls{"hd_upload 1", "track 2,64,0,16,2,0,0"}},
      {"upload closes the bracket",
       [] {
         uint16_t px[1] = {9};
         psx_gpu_upload_vram(64, 0, 1, 1, px);
       },
       Calls{"upload 64,0,1,1,9", "track 1,64,0,1,1,0,0", "hd_upload 0"}},
      {"restore leaves it",
       [] {
         uint16_t px[1] = {9};
         psx_gpu_restore_vram(64, 0, 1, 1, px);
       },
       Calls{"upload 64,0,1,1,9", "track 1,64,0,1,1,0,0"}},
  };
  for (const Case& c : cases) {
    rec::g_calls.clear();
    c.draw();
    EXPECT_EQ(rec::g_calls, c.calls) << c.name;
  }
  EXPECT_EQ(g_stub_hdtex_calls, 0u) << "a table with the notice slot gets them all";
}

TEST_F(Dispatch, NoticesGoToTheHooksWithoutTheSlot) {
  g_stub_hdtex_dumping = 1;  // software: no notice slot, no upload bracket
  psx_gpu_set_draw_area(0, 0, 1023, 511);
  psx_gpu_copy_rect(1, 2, 3, 4, 5, 6);
  psx_gpu_transfer_begin(8, 9, 2, 2);
  psx_gpu_draw_textured_rect(10, 20, 16, 8, 32, 40, 0, 480, 0x100);
  ASSERT_EQ(g_stub_hdtex_calls, 5u);
  const StubHdtexCall* log = g_stub_hdtex_log;
  EXPECT_EQ(log[0].what, 'c');
  EXPECT_EQ(log[0].a[0], 1);
  EXPECT_EQ(log[0].a[2], 3);
  EXPECT_EQ(log[1].what, 'f');
  EXPECT_EQ(log[2].what, 'w') << "the transfer start as a written rectangle";
  EXPECT_EQ(log[3].what, 'p');
  EXPECT_EQ(log[3].a[0], 0x100);
  EXPECT_EQ(log[3].a[3], 32) << "u min";
  EXPECT_EQ(log[3].a[5], 47) << "u max: the last texel";
  EXPECT_EQ(log[4].what, 'w');
  EXPECT_EQ(log[4].a[2], 16);
  // The OpenGL renderer keeps its own texture-page record.
  rec::activate(&rec::g_bare);
  g_stub_hdtex_calls = 0;
  psx_gpu_draw_textured_rect(10, 20, 16, 8, 32, 40, 0, 480, 0x100);
  ASSERT_EQ(g_stub_hdtex_calls, 1u);
  EXPECT_EQ(g_stub_hdtex_log[0].what, 'w');
}

TEST_F(Dispatch, EveryTriangleClearsThePerspectiveFlag) {
  void (*draws[])() = {
      [] { psx_gpu_draw_flat_triangle(0, 0, 0, 0, 0, 0, 1); },
      [] { psx_gpu_draw_shaded_triangle(0, 0, 1, 0, 0, 1, 0, 0, 1); },
      [] { psx_gpu_draw_textured_triangle(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); },
      [] { psx_gpu_draw_shaded_textured_triangle(0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0); },
  };
  for (auto draw : draws) {
    (void)psx_gpu_set_vertex_w(1, 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(g_wrapper_shadows.perspective, 1);
    draw();  // degenerate: draws nothing
    EXPECT_EQ(g_wrapper_shadows.perspective, 0);
  }
  (void)psx_gpu_set_vertex_w(1, 1.0f, 0.0f, 3.0f);
  EXPECT_EQ(g_wrapper_shadows.perspective, 0) << "a weight of 0 is no perspective";
}

}  // namespace
