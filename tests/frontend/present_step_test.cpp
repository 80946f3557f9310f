// The presentation step: blank frames, the direct OpenGL branch (through
// presentation's recording stand-in), and the SDL 2D renderer on a hidden
// window read back through the present screenshot: letterbox, aspect and
// fill, the slow-present watchdog, and a failed pixel read.
#include <gtest/gtest.h>
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

#include <chrono>
#include <string>
#include <thread>

#include "app/config_layers.h"
#include "frontend/present_step.h"
#include "gpu/gpu_ports.h"
#include "gpu/renderer_dispatch.h"
#include "gpu/vram.h"
#include "platform/host_env.h"
#include "platform/host_fs.h"
#include "platform/sdl_host.h"
#include "present/present_layer.h"
#include "stubs/present_layer_record.h"
#include "tests/support/machine.h"

extern int32_t g_stub_ws_native_active;

namespace {

// The display as the guest sets it: 320 wide at (x, y), `lines` lines from
// line 16.
void set_display(uint32_t x, uint32_t y, uint32_t lines) {
  gp1_write(0x05000000 | y << 10 | x);
  gp1_write(0x06C60260);
  gp1_write(0x07000000 | (16 + lines) << 10 | 16);
  gp1_write(0x08000001);
  gp1_write(0x03000000);  // display on
}

void fill_vram(uint16_t v) {
  for (uint32_t i = 0; i < kVramPixels; i++) g_vram[i] = v;
}

void fresh() {
  test_reset_machine();
  psx_present_reset();
  present_layer_record_reset();
  g_present_flags = PresentFlags{};
}

TEST(PresentStep, DisabledDisplayPresentsBlackOnceUntilEnabledOrRepaint) {
  fresh();
  g_run_video_state.opengl_active = true;
  set_display(0, 0, 240);
  gp1_write(0x03000001);
  for (int i = 0; i < 3; i++) EXPECT_EQ(psx_present_step(), 1);
  EXPECT_EQ(g_present_layer_record.blank_calls, 1u);
  g_present.repaint_pending = 1;
  (void)psx_present_step();
  EXPECT_EQ(g_present_layer_record.blank_calls, 2u);
  EXPECT_EQ(g_present_layer_record.flush_calls, 1u) << "a repaint flushes CPU uploads first";
  gp1_write(0x03000000);
  (void)psx_present_step();
  EXPECT_EQ(g_present_layer_record.oversize_calls, 1u);
  gp1_write(0x03000001);
  (void)psx_present_step();
  EXPECT_EQ(g_present_layer_record.blank_calls, 3u);
  PresentRingEntry e{};
  ASSERT_EQ(psx_present_ring_get(psx_present_ring_count() - 1, &e), 1);
  EXPECT_EQ(e.kind, 0u);
}

TEST(PresentStep, DirectOpenGlPassesStartSizeFilterAndHeldFlag) {
  struct Case {
    bool filter, native_wide;
    int32_t want_filter, want_flag;
  } cases[] = {{false, false, 0, 0}, {true, true, 1, 1}};
  for (const Case& c : cases) {
    fresh();
    g_run_video_state.opengl_active = true;
    g_present_flags.display_filter = c.filter;
    g_present_flags.native_wide = c.native_wide;
    set_display(16, 8, 224);
    (void)psx_present_step();
    const int32_t want[6] = {16, 8, 320, 224, c.want_filter, c.want_flag};
    for (int i = 0; i < 6; i++) EXPECT_EQ(g_present_layer_record.oversize_args[i], want[i]) << i;
    EXPECT_EQ(g_present_layer_record.present_calls, 0u);
  }
}

TEST(PresentStep, RefusedWidePresentFallsThroughToTheCpuPicture) {
  fresh();
  g_run_video_state.opengl_active = true;
  g_stub_ws_native_active = 1;
  if (psx_gpu_has_wide_display() == 0) GTEST_SKIP() << "the software renderer holds no wide display";
  set_display(0, 0, 240);
  (void)psx_present_step();
  EXPECT_EQ(g_present_layer_record.wide_calls, 1u);
  EXPECT_EQ(g_present_layer_record.sync_cpu_calls, 1u);
  EXPECT_EQ(g_present_layer_record.present_calls, 1u);
  EXPECT_EQ(g_present_layer_record.present_args[1], 240);
}

TEST(PresentStep, LogicalLetterboxOfA224LineDisplay) {
  bool logical = false;
  const SdlHostRect d = psx_present_destination(1, 640, true, 224, 0, 0, 640, 480, &logical);
  EXPECT_TRUE(logical);
  EXPECT_EQ(d.y, 16);
  EXPECT_EQ(d.h, 448);
  EXPECT_EQ(d.w, 640);
}

// The start-up window, hidden, with SDL's software 2D renderer.
bool open_window(int w, int h) {
  host_env_set("SDL_RENDER_DRIVER", "software");
  const char* error = nullptr;
  bool ok = sdl_host_init_video_and_gamepads(&error);
  for (int attempt = 0; !ok && attempt < 10; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ok = sdl_host_init_video_and_gamepads(&error);
  }
  if (!ok) {
    ADD_FAILURE() << "no video (run under xvfb-run with SDL_VIDEODRIVER=x11): " << error;
    return false;
  }
  ok = sdl_host_create_window("vantorine-test", w, h, true, false, &error);
  if (!ok) ADD_FAILURE() << "no window: " << error;
  return ok;
}

struct Shot {
  int w = 0, h = 0;
  stbi_uc* rgb = nullptr;
  ~Shot() { stbi_image_free(rgb); }
  // First and last rows whose centre pixel is not black, -1 when none.
  void lit_rows(int* first, int* last) const {
    *first = *last = -1;
    for (int y = 0; y < h; y++) {
      const stbi_uc* p = rgb + (size_t(y) * w + w / 2) * 3;
      if (p[0] | p[1] | p[2]) {
        if (*first < 0) *first = y;
        *last = y;
      }
    }
  }
};

void set_or_unset(const char* name, const char* value) {
  if (value != nullptr) {
    host_env_set(name, value);
  } else {
    host_env_unset(name);
  }
}

bool present_and_shoot(const std::string& path, Shot* shot) {
  psx_video_request_present_shot(path.c_str());
  (void)psx_present_step();
  int n = 0;
  shot->rgb = stbi_load(path.c_str(), &shot->w, &shot->h, &n, 3);
  return shot->rgb != nullptr;
}

TEST(PresentStep, SdlLetterboxFollowsAspectAndFillSettingsFrameByFrame) {
  fresh();
  if (!open_window(640, 480)) return;
  fill_vram(0x7FFF);
  g_present_flags.native_wide = true;  // the picture keeps 4:3
  struct Case {
    uint32_t lines;
    const char* aspect;
    const char* fill;
    int first, last;
  } cases[] = {
      {176, nullptr, nullptr, 64, 415},  // 176 of 240 lines of a 4:3 window, centred
      {240, "16:9", nullptr, 60, 419},   // 640 x 360, centred
      {240, "16:9", "1", 0, 479},        // fill wins
  };
  const std::string dir = test_temp_dir();
  int i = 0;
  for (const Case& c : cases) {
    set_display(0, 0, c.lines);
    set_or_unset("PS1_DORVASK_OUTPUT_ASPECT", c.aspect);
    set_or_unset("PS1_DORVASK_FILL_SCREEN", c.fill);
    Shot shot;
    ASSERT_TRUE(present_and_shoot(dir + "/shot" + std::to_string(i++) + ".png", &shot));
    EXPECT_EQ(psx_video_shot_result(), 1);
    ASSERT_EQ(shot.w, 640);
    ASSERT_EQ(shot.h, 480);
    int first = 0, last = 0;
    shot.lit_rows(&first, &last);
    EXPECT_EQ(first, c.first) << c.lines << " lines";
    EXPECT_EQ(last, c.last) << c.lines << " lines";
  }
  EXPECT_EQ(psx_video_shot_count(), 3u);
  psx_video_release();
}

TEST(PresentStep, ShotIsTheRenderersPictureAndAFailedReadWritesNothing) {
  fresh();
  if (!open_window(320, 240)) return;
  set_display(0, 0, 240);
  fill_vram(0);
  for (uint32_t x = 0; x < 320; x++) g_vram[100 * kVramWidth + x] = 0x001F;  // one red line
  Shot shot;
  const std::string dir = test_temp_dir();
  ASSERT_TRUE(present_and_shoot(dir + "/ok.png", &shot));
  ASSERT_EQ(shot.w, 320);
  ASSERT_EQ(shot.h, 240);
  const stbi_uc* red = shot.rgb + (size_t(100) * 320 + 50) * 3;
  EXPECT_EQ(red[0], 0xF8);
  EXPECT_EQ(red[1], 0);
  EXPECT_EQ(shot.rgb[(size_t(99) * 320 + 50) * 3], 0);

  sdl_host_renderer_fail_next_read();
  psx_video_request_present_shot((dir + "/failed.png").c_str());
  (void)psx_present_step();
  EXPECT_EQ(psx_video_shot_result(), 0);
  EXPECT_TRUE(host_file_missing((dir + "/failed.png").c_str()));
  EXPECT_EQ(psx_video_shot_count(), 2u);
  psx_video_release();
}

uint64_t g_fake_ns;
uint64_t slow_clock() { return g_fake_ns += 260000000; }  // every present takes 260 ms

TEST(PresentStep, ThirdSlowPresentTurnsVsyncOffOnce) {
  fresh();
  if (!open_window(320, 240)) return;
  set_display(0, 0, 240);
  psx_present_set_clock(slow_clock);
  for (int frame = 1; frame <= 4; frame++) {
    (void)psx_present_step();
    EXPECT_EQ(g_present.slow_present_count, uint32_t(frame));
    EXPECT_EQ(g_present.vsync_off_done, frame >= 3 ? 1 : 0) << "frame " << frame;
  }
  psx_video_release();
}

}  // namespace
