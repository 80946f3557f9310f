// The CPU picture's filters: FMV start blanking and the right-edge trim of
// 24-bit pictures, 60 FPS smoothing (duplicates, mixes, cuts, the pinned
// hash) and the frame blend.
#include <gtest/gtest.h>

#include <vector>

#include "core/scheduler.h"
#include "devices/mdec.h"
#include "frontend/present_step.h"
#include "gpu/gpu_state.h"
#include "gpu/vram.h"
#include "platform/host_env.h"
#include "tests/support/machine.h"

namespace {

constexpr uint32_t kBlack = 0xFF000000u;

// 32 x 4 lines of a 6-line frame, starting at output line 1.
DisplayInfo movie_display() {
  DisplayInfo d{};
  d.width = 32;
  d.height = 4;
  d.frame_height = 6;
  d.first_line = 1;
  d.is_24bit = 1;
  return d;
}

void mdec_decoded_now(bool now) { g_mdec.last_decode_cycle = now ? int64_t(psx_sched_now()) : -1000; }

TEST(PresentFilters, MovieStartIsBlackForTwoFramesThenTrimmedAtTheRightEdge) {
  test_reset_machine();
  psx_present_reset();
  g_gpu.display_depth = 1;
  for (uint32_t i = 0; i < kVramPixels; i++) g_vram[i] = 0x5555;
  const DisplayInfo d = movie_display();
  std::vector<uint32_t> out(32 * 6);

  mdec_decoded_now(false);
  psx_fmv_blank_update(1);
  mdec_decoded_now(true);
  for (int frame = 0; frame < 3; frame++) {
    psx_fmv_blank_update(1);
    psx_present_24bit(&d, out.data(), 32);
    const bool blanked = frame < 2;
    EXPECT_EQ(out[1 * 32 + 0] == kBlack, blanked) << "frame " << frame;
    EXPECT_EQ(out[4 * 32 + 23] == kBlack, blanked) << "frame " << frame;
    for (uint32_t x = 24; x < 32; x++) EXPECT_EQ(out[2 * 32 + x], kBlack) << "trim column " << x;
    EXPECT_EQ(out[0], kBlack) << "line above the picture";
    EXPECT_EQ(out[5 * 32 + 3], kBlack) << "line below the picture";
  }
  EXPECT_EQ(out[2 * 32], 0xFF555555u);
  // A movie that keeps decoding does not blank again.
  psx_fmv_blank_update(1);
  EXPECT_EQ(g_present.blank_frames, 0);
}

TEST(PresentFilters, NarrowerUploadedPictureTrimsFromItsOwnEdge) {
  test_reset_machine();
  psx_present_reset();
  g_gpu.display_depth = 1;
  for (uint32_t i = 0; i < kVramPixels; i++) g_vram[i] = 0x5555;
  g_gpu.fmv_right_edge = 15;  // 30 bytes uploaded: 10 pixels
  const DisplayInfo d = movie_display();
  std::vector<uint32_t> out(32 * 6);
  psx_present_24bit(&d, out.data(), 32);
  EXPECT_NE(out[1 * 32 + 9], kBlack);
  EXPECT_EQ(out[1 * 32 + 10], kBlack);
}

TEST(PresentFilters, SmoothingHashStartValueIsPinned) {
  const uint32_t frame[2] = {0xFF000000u, 0xFF0000FFu};
  EXPECT_EQ(psx_smooth60_hash(frame, 2), 0xA90F1B1387FF0DF0ull);
}

TEST(PresentFilters, SmoothingMixesFramesThatFollowADuplicateUnlessCut) {
  test_reset_machine();
  psx_present_reset();
  psx_smoothing_set(true);
  constexpr uint32_t kW = 8, kH = 4;
  auto frame = [](uint32_t v) { return std::vector<uint32_t>(kW * kH, v); };
  struct Step {
    uint32_t in, out;
  } steps[] = {
      {0xFF202020, 0xFF202020},  // first frame: held
      {0xFF202020, 0xFF202020},  // duplicate: shown unmixed
      {0xFF404040, 0xFF303030},  // new after a duplicate: 50/50
      {0xFF404040, 0xFF404040},  // duplicate
      {0xFF808080, 0xFF606060},  // new after a duplicate: 50/50
      {0xFF000000, 0xFF000000},  // new, not after a duplicate: unchanged
      {0xFF000000, 0xFF000000},  // duplicate
      {0xFFFFFFFF, 0xFFFFFFFF},  // cut (every sample changes by 765): unmixed
  };
  for (const Step& s : steps) {
    std::vector<uint32_t> f = frame(s.in);
    psx_smooth60_filter(f.data(), kW, kH, true);
    EXPECT_EQ(f[5], s.out) << std::hex << s.in;
  }
  std::vector<uint32_t> f = frame(0xFF101010);
  psx_smooth60_filter(f.data(), kW, kH, false);
  EXPECT_EQ(f[0], 0xFF101010u) << "not eligible: untouched";
}

TEST(PresentFilters, FrameBlendHalvesWithTheHeldFrameUpToItsLimit) {
  test_reset_machine();
  psx_present_reset();
  host_env_set("PSX_FRAME_BLEND", "1");
  ASSERT_TRUE(psx_frame_blend_enabled());
  std::vector<uint32_t> a(16, 0xFF204060), b(16, 0xFF406080);
  psx_frame_blend(a.data(), 16);
  EXPECT_EQ(a[0], 0xFF204060u) << "first frame is held, not changed";
  psx_frame_blend(b.data(), 16);
  EXPECT_EQ(b[3], 0xFF305070u);
  std::vector<uint32_t> big(0x50001, 0xFF808080);
  psx_frame_blend(big.data(), 0x50001);
  psx_frame_blend(big.data(), 0x50001);
  EXPECT_EQ(big[7], 0xFF808080u);
  host_env_set("PSX_FRAME_BLEND", "0");
  EXPECT_TRUE(psx_frame_blend_enabled()) << "read once";
}

}  // namespace
