// Code-text guard and dirty tracking: forced interpretation, the bus feed
// (dirty, modified and code-page bits), range checks with their mismatch
// record, static-code checks, sanctioned updates, the tag-14 chunk, resets
// and arming from a local executable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/code_text_guard.h"
#include "core/dispatch_bitmaps.h"
#include "core/memory_map.h"
#include "platform/host_env.h"
#include "tests/support/machine.h"

namespace {

constexpr uint32_t kTextStart = 0x10000;
constexpr uint32_t kTextLen = 0x3000;

// Arms the guard with a text image at 0x10000 and puts the same bytes in RAM.
void arm_text() {
  auto* image = static_cast<uint8_t*>(std::malloc(kTextLen));
  for (uint32_t i = 0; i < kTextLen; i++) image[i] = uint8_t(i * 31 + 7);
  std::memcpy(g_ram + kTextStart, image, kTextLen);
  psx_codetext_guard_arm(kTextStart, image, kTextLen);
}

void store32(uint32_t p, uint32_t v) {
  psx_mem_track_ram_write(p, 4, v);
  std::memcpy(g_ram + p, &v, 4);
}

uint32_t image_word(uint32_t p) {
  uint32_t v;
  std::memcpy(&v, g_codetext.image + (p - kTextStart), 4);
  return v;
}

class CodeTextGuardTest : public ::testing::Test {
 protected:
  void SetUp() override { test_reset_machine(); }
  void TearDown() override {
    unsetenv("PSX_FORCE_INTERP");
    unsetenv("PSX_SHELLWIN_INTERP");
  }
};

TEST_F(CodeTextGuardTest, ForceInterpretationRules) {
  struct Case {
    uint32_t address;
    int expect;
  };
  text_image_lo = 0x11000;
  const Case cases[] = {
      {0x80010000u, 1},  // below the game's text
      {0x80011000u, 0},  // game text, clean
      {0x80098000u, 1},  // overlay region
      {0x80298000u, 1},  // mirror of the overlay region
      {0xBFC00000u, 0},  // ROM is never forced
      {0x1F800000u, 0},  // nor the scratchpad
      {0x80001000u, 0},  // kernel page, clean
  };
  for (const Case& c : cases) EXPECT_EQ(psx_mem_force_interp_at(c.address), c.expect) << std::hex << c.address;

  setenv("PSX_SHELLWIN_INTERP", "1", 1);
  host_env_forget_all();
  EXPECT_EQ(psx_mem_force_interp_at(0x80030000u), 1);
  EXPECT_EQ(psx_mem_force_interp_at(0x8005AFFCu), 1);
  EXPECT_EQ(psx_mem_force_interp_at(0x8005B000u), 0);
}

TEST_F(CodeTextGuardTest, ForceInterpSwitchOverridesEverything) {
  arm_text();
  setenv("PSX_FORCE_INTERP", "1", 1);
  host_env_forget_all();
  EXPECT_EQ(psx_mem_force_interp_at(0x80010000u), 1);
  EXPECT_EQ(psx_mem_force_interp_at(0x8000FFFCu), 0) << "the dirty bit of page 15";
  psx_dirty_invalidate_range(0xF000, 4);
  EXPECT_EQ(psx_mem_force_interp_at(0x8000FFFCu), 1);
  GameFuncDescriptor r{0x80010000u, 0x100};
  EXPECT_EQ(psx_codetext_guard_check(&r, 1), 0);
  EXPECT_EQ(psx_mem_static_code_ok(0x10000), 0);
}

TEST_F(CodeTextGuardTest, KernelStoresDirtyTheirPageTextStoresDoNot) {
  arm_text();
  uint32_t gen = psx_dirty_generation();
  store32(0x1234, 0xAABBCCDD);
  EXPECT_EQ(psx_dirty_bitmap_word(0), 1u << 1);
  EXPECT_EQ(psx_dirty_generation(), gen + 1);
  store32(0x1238, 1);
  EXPECT_EQ(psx_dirty_generation(), gen + 1) << "only a newly set bit advances it";
  store32(0x11234, image_word(0x11234));
  EXPECT_EQ(psx_dirty_bitmap_word(0), 1u << 1);
  EXPECT_EQ(psx_dirty_page_modified(0), 0u) << "same bytes as the image";
  store32(0x11234, image_word(0x11234) ^ 0x100);
  EXPECT_EQ(psx_dirty_page_modified(0), 1u << 0x11);
}

TEST_F(CodeTextGuardTest, RangeCheckComparesFlaggedPagesAndRecordsTheMismatch) {
  arm_text();
  GameFuncDescriptor fn{0x80011200u, 0x80};
  EXPECT_EQ(psx_codetext_guard_check(&fn, 1), 1);
  uint32_t w = image_word(0x11234);
  store32(0x11234, w ^ 0x0000FF00);  // byte 0x11235 changes
  EXPECT_EQ(psx_codetext_guard_check(&fn, 1), 0);
  uint64_t count = 0;
  TextMismatchRecord rec{};
  psx_dirty_stats(&count, &rec);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(rec.range, 0x80011200u);
  EXPECT_EQ(rec.len, 0x80u);
  EXPECT_EQ(rec.mismatch, 0x11235u);
  EXPECT_EQ(rec.live, ((w >> 8) & 0xFF) ^ 0xFF);
  EXPECT_EQ(rec.ref, (w >> 8) & 0xFF);
  store32(0x11234, w);
  EXPECT_EQ(psx_codetext_guard_check(&fn, 1), 1) << "restored bytes pass again";
  // A range on the same page that does not cover the change still passes.
  store32(0x11F00, 0);
  GameFuncDescriptor other{0x80011000u, 0x100};
  EXPECT_EQ(psx_codetext_guard_check(&other, 1), 1);
}

TEST_F(CodeTextGuardTest, RangeCheckFailures) {
  GameFuncDescriptor fn{0x80011000u, 0x10};
  EXPECT_EQ(psx_codetext_guard_check(&fn, 1), 0) << "unarmed";
  arm_text();
  const GameFuncDescriptor bad[] = {
      {0x80011000u, 0},                          // length 0
      {0x8000F000u, 0x10},                       // before the text
      {0x80013000u, 4},                          // at the text end
      {0x80012FF0u, 0x20},                       // ends beyond the text
  };
  for (const GameFuncDescriptor& r : bad) EXPECT_EQ(psx_codetext_guard_check(&r, 1), 0) << std::hex << r.start;
  EXPECT_EQ(psx_codetext_guard_check(nullptr, 1), 0);
  EXPECT_EQ(psx_codetext_guard_check(&fn, 0), 0);
  const GameFuncDescriptor two[] = {fn, bad[0]};
  EXPECT_EQ(psx_codetext_guard_check(two, 2), 0) << "every range must pass";
  EXPECT_EQ(psx_codetext_guard_hits(), 7u) << "arming cleared the unarmed answer";
}

TEST_F(CodeTextGuardTest, StaticCodeOkDivergesOnce) {
  arm_text();
  EXPECT_EQ(psx_mem_static_code_ok(0x11000), 1);
  store32(0x11010, image_word(0x11010) + 1);
  EXPECT_EQ(psx_mem_static_code_ok(0x11100), 1) << "compares 256 bytes from the address only";
  EXPECT_EQ(psx_mem_static_code_ok(0x11000), 0);
  EXPECT_EQ(psx_text_diverged_pages(), 1u);
  store32(0x11010, image_word(0x11010));
  EXPECT_EQ(psx_mem_static_code_ok(0x11100), 0) << "a diverged page stays untrusted";
  EXPECT_EQ(psx_text_diverged_pages(), 1u);
  // Outside the image the dirty bits decide.
  EXPECT_EQ(psx_mem_static_code_ok(0x2000), 1);
  psx_dirty_invalidate_range(0x2000, 1);
  EXPECT_EQ(psx_mem_static_code_ok(0x2000), 0);
}

TEST_F(CodeTextGuardTest, SanctionedUpdate) {
  arm_text();
  store32(0x11010, image_word(0x11010) + 1);
  ASSERT_EQ(psx_mem_static_code_ok(0x11000), 0);
  store32(0x12010, image_word(0x12010) + 1);
  ASSERT_EQ(psx_mem_static_code_ok(0x12000), 0);
  uint32_t same = image_word(0x11010);
  psx_codetext_guard_update(0x80011010u, reinterpret_cast<const uint8_t*>(&same), 4);
  EXPECT_EQ(psx_dirty_page_diverged(0), (1u << 0x11) | (1u << 0x12)) << "equal bytes change nothing";
  uint32_t live;
  std::memcpy(&live, g_ram + 0x11010, 4);
  psx_codetext_guard_update(0x80011010u, reinterpret_cast<const uint8_t*>(&live), 4);
  EXPECT_EQ(image_word(0x11010), live);
  EXPECT_EQ(psx_dirty_page_diverged(0), 1u << 0x12) << "only the updated page is trusted again";
  EXPECT_EQ(psx_mem_static_code_ok(0x11000), 1);
}

TEST_F(CodeTextGuardTest, InvalidateRangeClipsToRam) {
  psx_dirty_invalidate_range(0x1FFFF0, 0x100);
  EXPECT_EQ(psx_dirty_bitmap_word(15), 0x80000000u);
  for (uint32_t i = 0; i < 15; i++) EXPECT_EQ(psx_dirty_bitmap_word(i), 0u);
  psx_dirty_invalidate_range(0x1FF000, 0xFFFFFFFFu);  // wraps: still only the last page
  EXPECT_EQ(psx_dirty_bitmap_word(0), 0u);
  psx_dirty_invalidate_range(0x200000, 4);  // not below ram_size
  psx_dirty_invalidate_range(0x1000, 0);
  EXPECT_EQ(psx_dirty_bitmap_word(0), 0u);
  EXPECT_EQ(psx_dirty_bitmap_words(), 16u);
}

TEST_F(CodeTextGuardTest, DirtyChunkSizes) {
  std::vector<uint8_t> chunk(256, 0);
  chunk[0] = 0x05;
  EXPECT_FALSE(psx_dirty_state_load(chunk.data(), 256)) << "8 MiB bitmap into a 2 MiB layout";
  EXPECT_FALSE(psx_dirty_state_load(chunk.data(), 60));
  ASSERT_TRUE(psx_dirty_state_load(chunk.data(), 64));
  EXPECT_EQ(psx_dirty_bitmap_first(), 5u);
}

TEST_F(CodeTextGuardTest, ClearTextWindowAfterGameStart) {
  text_image_lo = 0x11000;
  overlay_region_floor = 0x13000;
  psx_dirty_invalidate_range(0, 0x20000);
  psx_dirty_clear_text_window();
  EXPECT_EQ(psx_dirty_bitmap_word(0), 0xFFFFFFFFu & ~(0x3u << 0x11));
}

TEST_F(CodeTextGuardTest, CodePagesAndGenerations) {
  psx_codepage_mark_range(0x30000, 0x2000);
  EXPECT_EQ(psx_codepage_generation_sum(0x30000, 0x2000), 0u);
  store32(0x31004, 1);
  store32(0x31008, 2);
  store32(0x33000, 3);  // not a code page
  EXPECT_EQ(psx_codepage_generation_sum(0x30000, 0x2000), 2u);
  EXPECT_EQ(psx_codepage_generation_sum(0x30000, 0), 0u);
  psx_codepage_unmark_range(0x31000, 1);
  store32(0x3100C, 2);
  EXPECT_EQ(psx_codepage_generation_sum(0x31000, 1), 2u);
  psx_codetext_reset();  // every page generation advances by one
  EXPECT_EQ(psx_codepage_generation_sum(0x30000, 0x2000), 4u);
}

TEST_F(CodeTextGuardTest, StoreForgetsExecutedPageEntries) {
  DispatchBitmaps& b = g_dispatch_bitmaps;
  b.executed_page[0] = 1u << 3;
  b.entry_word[3 * 32 + 5] = 0xFF;
  b.executed_word[3 * 32] = 1;
  b.segment_entry[1][3 * 32 + 31] = 1;
  b.entry_word[4 * 32] = 0xFF;
  store32(0x3ABC, 0);
  EXPECT_EQ(b.executed_page[0], 0u);
  EXPECT_EQ(b.entry_word[3 * 32 + 5], 0u);
  EXPECT_EQ(b.executed_word[3 * 32], 0u);
  EXPECT_EQ(b.segment_entry[1][3 * 32 + 31], 0u);
  EXPECT_EQ(b.entry_word[4 * 32], 0xFFu) << "other pages untouched";
}

TEST_F(CodeTextGuardTest, RecomputeAfterStateLoad) {
  arm_text();
  g_ram[0x12345] ^= 1;  // RAM replaced behind the bus's back
  psx_codetext_recompute();
  EXPECT_EQ(psx_dirty_page_modified(0), 1u << 0x12);
  g_ram[0x12345] ^= 1;
  psx_codetext_reset();
  EXPECT_EQ(psx_dirty_page_modified(0), 0u);
}

TEST_F(CodeTextGuardTest, TrackingResetClearsEverything) {
  arm_text();
  store32(0x1000, 1);
  store32(0x11000, image_word(0x11000) + 1);
  psx_codepage_mark_range(0x20000, 1);
  g_dispatch_bitmaps.executed_page[1] = 1;
  uint32_t gen = psx_dirty_generation();
  psx_mem_tracking_reset();
  EXPECT_EQ(psx_dirty_bitmap_word(0) | psx_dirty_page_modified(0) | g_dirty.code_pages[0], 0u);
  EXPECT_EQ(g_dispatch_bitmaps.executed_page[1], 0u);
  EXPECT_EQ(psx_dirty_generation(), gen + 1);
  EXPECT_TRUE(psx_codetext_guard_armed()) << "the image stays";
}

TEST_F(CodeTextGuardTest, ArmFromLocalExecutable) {
  std::string dir = test_temp_dir();
  std::vector<uint8_t> exe(2048 + 0x100);
  for (size_t i = 0; i < exe.size(); i++) exe[i] = uint8_t(i);
  test_write_file(dir + "/GAME.EXE", exe.data(), exe.size());
  testing::internal::CaptureStdout();
  psx_text_guard_arm((dir + "/GAME.EXE").c_str(), 0x80010000u, "");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "vantorine: text image guard armed (0x80010000..0x80010100, local EXE)\n");
  ASSERT_TRUE(psx_codetext_guard_armed());
  EXPECT_EQ(g_codetext.text_start, 0x10000u);
  EXPECT_EQ(g_codetext.text_end, 0x10100u);
  EXPECT_EQ(g_codetext.image[0], uint8_t(2048 & 0xFF));
}

TEST_F(CodeTextGuardTest, NothingToArmFromPrintsTheWarning) {
  std::string dir = test_temp_dir();
  test_write_file(dir + "/SHORT.EXE", "header only", 11);
  testing::internal::CaptureStdout();
  psx_text_guard_arm((dir + "/SHORT.EXE").c_str(), 0x80010000u, "");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "vantorine: WARNING: text image guard NOT armed (no local EXE, no disc boot EXE) \xE2\x80\x94 "
            "native text dispatch will be conservative\n");
  EXPECT_FALSE(psx_codetext_guard_armed());
}

}  // namespace
