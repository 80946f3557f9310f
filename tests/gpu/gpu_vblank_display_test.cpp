// VBlank and the frame hook (order of the mod hook, the interrupt and the
// hook; the interlace field; draw-offset statistics; split-screen ages; the
// deferred runner's guard and re-run) and display geometry (DisplayInfo
// widths and vertical ranges, the 24-bit picture edge and row conversion,
// the screen-mode lookup and "PSX_SCREEN").
#include <gtest/gtest.h>

#include "core/irq_delivery.h"
#include "devices/irq_controller.h"
#include "gpu/crt_lut.h"
#include "gpu/gpu_display.h"
#include "gpu/gpu_frame_latch.h"
#include "gpu/gpu_ports.h"
#include "gpu/gpu_state.h"
#include "gpu/vram.h"
#include "platform/host_env.h"
#include "stubs/gpu_stand_ins.h"
#include "tests/support/machine.h"

namespace {

struct GpuVblank : ::testing::Test {
  void SetUp() override { test_reset_machine(); }
};

int g_hook_calls;
uint32_t g_hook_istat;
uint32_t g_hook_mod_vblanks;

TEST_F(GpuVblank, ModHookThenInterruptThenFrameHook) {
  g_hook_calls = 0;
  gpu_vblank();
  EXPECT_EQ(g_irq.i_stat & 1, 1u) << "raised with no hook registered";
  g_irq.i_stat = 0;
  frame_callback_set([] {
    g_hook_calls++;
    g_hook_istat = g_irq.i_stat;
    g_hook_mod_vblanks = g_stub_mod_vblanks;
  });
  gpu_vblank();
  EXPECT_EQ(g_stub_mod_vblank_istat & 1, 0u) << "the mod hook runs before the interrupt";
  EXPECT_EQ(g_hook_calls, 1);
  EXPECT_EQ(g_hook_istat & 1, 1u);
  EXPECT_EQ(g_hook_mod_vblanks, 2u);
  frame_callback_set(nullptr);
  gpu_vblank();
  EXPECT_EQ(g_hook_calls, 1);
}

TEST_F(GpuVblank, InterlaceFieldFollowsTheFieldBitOnlyWhenInterlaced) {
  for (int i = 0; i < 3; i++) {
    gpu_vblank();
    EXPECT_EQ(g_gpu.lcf, uint32_t((i + 1) & 1));
    EXPECT_EQ(g_gpu.interlace_field, 0u);
  }
  gp1_write(0x08000020);
  for (int i = 0; i < 3; i++) {
    gpu_vblank();
    EXPECT_EQ(g_gpu.interlace_field, g_gpu.lcf ^ 1u);
  }
}

TEST_F(GpuVblank, DrawOffsetStatisticsAndSplitAges) {
  g_gpu.doff_min = -8, g_gpu.doff_max = 16, g_gpu.doff_cnt = 3;
  gpu_vblank();
  gpu_vblank();  // a frame without E5 keeps the copy
  int32_t lo, hi;
  uint32_t n;
  psx_gpu_last_doff(&lo, &hi, &n);
  EXPECT_EQ(lo, -8);
  EXPECT_EQ(hi, 16);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(g_gpu.doff_min, 0x7FFFFFFF);
  EXPECT_EQ(uint32_t(g_gpu.doff_max), 0x80000001u);

  GpuSplitEvidence& e = g_gpu_split;
  e.left_half_seen = 1, e.frame_w = 640, e.frame_h = 240;
  gpu_vblank();
  EXPECT_EQ(e.left_half_age, 0);
  EXPECT_EQ(e.right_half_age, 255);
  gpu_vblank();
  EXPECT_EQ(e.left_half_age, 1);
  e.right_half_seen = 1, e.frame_w = 640, e.frame_h = 240;
  gpu_vblank();
  EXPECT_EQ(e.left_half_age, 2) << "same size pair: no restart";
  EXPECT_EQ(e.right_half_age, 0);
  e.frame_w = 320;
  gpu_vblank();
  EXPECT_EQ(e.left_half_age, 255) << "a new size pair restarts both ages";
  EXPECT_EQ(e.right_half_age, 255);
}

TEST_F(GpuVblank, DeferredRunnerGuardAndRerun) {
  g_hook_calls = 0;
  frame_callback_set([] {
    // The first run owes one more; a nested runner call is refused.
    if (++g_hook_calls == 1) psx_gpu_frame_pending_set();
    psx_gpu_run_deferred_frame_hook();
  });
  psx_gpu_run_deferred_frame_hook();
  EXPECT_EQ(g_hook_calls, 0) << "nothing pending";
  psx_gpu_frame_pending_set();
  g_irq_delivery.in_handler = 1;
  psx_gpu_run_deferred_frame_hook();
  EXPECT_EQ(g_hook_calls, 0) << "not inside a delivered interrupt";
  g_irq_delivery.in_handler = 0;
  psx_gpu_run_deferred_frame_hook();
  EXPECT_EQ(g_hook_calls, 2) << "re-run once for the flag the hook set again";
  EXPECT_EQ(psx_gpu_frame_pending(), 0);
  psx_gpu_frame_pending_set();
  psx_gpu_frame_pending_clear();
  psx_gpu_run_deferred_frame_hook();
  EXPECT_EQ(g_hook_calls, 2);
}

// ---- Display geometry ----

struct DisplayCase {
  const char* name;
  uint32_t gp1_mode;   // GP1(08) bits
  uint32_t x1, x2;     // GP1(06)
  uint32_t y1, y2;     // GP1(07)
  uint32_t width, height, frame_height, first_line, clipped;
  int32_t centre;
};

TEST_F(GpuVblank, DisplayInfoCases) {
  const DisplayCase cases[] = {
      {"320 wide", 0x01, 0x260, 0xC60, 16, 256, 320, 240, 240, 0, 0, 0},
      {"empty range: default 368", 0x41, 0xC60, 0x260, 16, 256, 368, 240, 240, 0, 0, 0},
      {"640 capped", 0x03, 0x000, 0xFFF, 16, 256, 640, 240, 240, 0, 0, 0},
      {"PAL full", 0x08, 0x260, 0xC60, 20, 308, 256, 288, 288, 0, 0, 1},
      {"empty vertical range", 0x00, 0x260, 0xC60, 40, 40, 256, 240, 240, 0, 0, 0},
      {"24-bit above the top", 0x11, 0x260, 0xC60, 10, 250, 320, 234, 240, 0, 6, -3},
      {"24-bit 480 lines", 0x15, 0x260, 0xC60, 16, 256, 320, 480, 480, 0, 0, 0},
      {"24-bit starts low", 0x11, 0x260, 0xC60, 100, 256, 320, 156, 240, 84, 0, 42},
  };
  for (const DisplayCase& c : cases) {
    gp1_write(0x08000000 | c.gp1_mode);
    gp1_write(0x06000000 | c.x2 << 12 | c.x1);
    gp1_write(0x07000000 | c.y2 << 10 | c.y1);
    DisplayInfo info{};
    psx_gpu_get_display_info(&info);
    EXPECT_EQ(info.width, c.width) << c.name;
    EXPECT_EQ(info.height, c.height) << c.name;
    EXPECT_EQ(info.frame_height, c.frame_height) << c.name;
    EXPECT_EQ(info.first_line, c.first_line) << c.name;
    EXPECT_EQ(info.clipped_top_lines, c.clipped) << c.name;
    EXPECT_EQ(info.center_offset, c.centre) << c.name;
  }
}

TEST_F(GpuVblank, TwentyFourBitPictureEdgeAndRows) {
  EXPECT_EQ(psx_gpu_fmv_visible_width(0, 320), 320u) << "15-bit display";
  gp1_write(0x08000010);
  EXPECT_EQ(psx_gpu_fmv_visible_width(0, 320), 0u) << "nothing uploaded";
  g_gpu.fmv_right_edge = 240;
  EXPECT_EQ(psx_gpu_fmv_visible_width(0, 320), 160u);
  EXPECT_EQ(psx_gpu_fmv_visible_width(1024 + 239, 320), 0u) << "x wraps; 2 bytes are no pixel";
  EXPECT_EQ(psx_gpu_fmv_visible_width(0, 0), 0u);

  g_vram[5 * kVramWidth + 1022] = 0x2211;  // bytes 2044, 2045
  g_vram[5 * kVramWidth + 1023] = 0x4433;
  DisplayInfo info{};
  info.is_24bit = 1;
  info.y = 5;
  uint32_t row[4];
  info.x = 1023;
  psx_gpu_display_row_24bit(&info, 0, row, 4);
  for (uint32_t w : row) EXPECT_EQ(w, 0xFF000000u);
  info.x = 1022;
  psx_gpu_display_row_24bit(&info, 0, row, 4);
  EXPECT_EQ(row[0], 0xFF112233u);
  EXPECT_EQ(row[1], 0xFF000000u);
  uint8_t r, g, b;
  psx_gpu_fetch_display_pixel(&info, 0, 0, &r, &g, &b);
  EXPECT_EQ(r << 16 | g << 8 | b, 0x112233);
  psx_gpu_fetch_display_pixel(&info, 1, 0, &r, &g, &b);
  EXPECT_EQ(r | g | b, 0) << "beyond the line end";
}

TEST_F(GpuVblank, ScreenModeLookupAndRawOverride) {
  g_vram[0] = 0x7C1F;  // red 31, blue 31
  DisplayInfo info{};
  EXPECT_EQ(psx_gpu_display_pixel_argb(&info, 0, 0), 0xFFF800F8u) << "raw: low three bits zero";
  psx_gpu_set_screen_mode(kCrtCrt);
  CrtLutConfig config{kCrtCrt, -1.0, 0};
  uint8_t* table = psx_crt_lut_build(&config);
  uint8_t r, g, b;
  psx_crt_lut_lookup(table, 0x7C1F, &r, &g, &b);
  psx_crt_lut_free(table);
  EXPECT_EQ(psx_gpu_display_pixel_argb(&info, 0, 0), 0xFF000000u | r << 16 | g << 8 | b);
  host_env_set("PSX_SCREEN", "raw");
  psx_gpu_set_screen_mode(kCrtComposite);  // a change rebuilds, reading the variable again
  EXPECT_EQ(psx_gpu_display_pixel_argb(&info, 0, 0), 0xFFF800F8u);
  host_env_set("PSX_SCREEN", "bogus");
  psx_gpu_set_screen_mode(kCrtCrt);
  EXPECT_EQ(psx_gpu_display_pixel_argb(&info, 0, 0), 0xFF000000u | r << 16 | g << 8 | b) << "ignored value";
  host_env_unset("PSX_SCREEN");
}

}  // namespace
