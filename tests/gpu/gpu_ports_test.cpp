// GPU state and ports: GPUSTAT after reset and its poll fallback, GPUREAD
// transfers and latch, the GP0 length table, command collection,
// CPU-to-VRAM words (mask bits, wrap, end, words after the end), poly-line
// word sequences, GP1 commands (aliasing, display-start history, the 24-bit
// height-change countdown, information requests, margins cleared when the
// display goes off) and the fatal unknown commands.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "debug/fatal.h"
#include "devices/irq_controller.h"
#include "gpu/gpu_display.h"
#include "gpu/gpu_ports.h"
#include "gpu/gpu_state.h"
#include "gpu/vram.h"
#include "gpu/widescreen.h"
#include "platform/host_env.h"
#include "tests/gpu/recording_ops.h"
#include "tests/support/machine.h"

namespace {

struct GpuPorts : ::testing::Test {
  void SetUp() override { test_reset_machine(); }
};

void gp0(std::initializer_list<uint32_t> words) {
  for (uint32_t w : words) gp0_write(w);
}

uint32_t vertex(int x, int y) { return (uint32_t(y) & 0x7FF) << 16 | (uint32_t(x) & 0x7FF); }

// What GP0 A0 will set up: a CPU-to-VRAM rectangle and the words expected.
void begin_transfer(uint16_t x, uint16_t y, uint16_t w, uint16_t h) {
  g_gpu.vram_write_x = x, g_gpu.vram_write_y = y, g_gpu.vram_write_w = w, g_gpu.vram_write_h = h;
  g_gpu.vram_write_col = g_gpu.vram_write_row = 0;
  g_gpu.vram_write_remaining = (w * h + 1) / 2;
  g_gpu.gp0_state = 2;
}

uint16_t& px(int x, int y) { return g_vram[y * kVramWidth + x]; }

void print_fatal_reason_at_exit() { std::fprintf(stderr, "fatal reason: %s\n", psx_fatal_reason()); }

// ---- GPUSTAT and GPUREAD ----

TEST_F(GpuPorts, GpustatPollFallbackFiresOnlyWhenAskedFor) {
  struct Case {
    const char* env;
    bool fires;
  } cases[] = {{nullptr, false}, {"1", true}, {"0", false}, {"10", true}};
  for (const Case& c : cases) {
    test_reset_machine();
    if (c.env != nullptr) host_env_set("PSX_POLLHACK_VBLANK", c.env);
    else host_env_unset("PSX_POLLHACK_VBLANK");
    host_env_forget_all();
    EXPECT_EQ(gpustat_read(), kGpustatAfterReset);
    for (int i = 2; i < 1000; i++) (void)gpustat_read();
    EXPECT_EQ(g_irq.i_stat, 0u);
    uint32_t stat = gpustat_read();  // the 1000th read
    EXPECT_EQ(stat >> 31, c.fires ? 1u : 0u) << (c.env ? c.env : "unset");
    EXPECT_EQ(g_irq.i_stat & 1, c.fires ? 1u : 0u);
    EXPECT_EQ(psx_gpu_pollhack_raise_count(), c.fires ? 1u : 0u);
    EXPECT_EQ(g_gpu.status_poll_count, 0u) << "the count wraps either way";
  }
  host_env_unset("PSX_POLLHACK_VBLANK");
}

TEST_F(GpuPorts, GpuReadOddWidthWrapsAndLatches) {
  px(1023, 511) = 0x1111, px(0, 511) = 0x2222, px(1, 511) = 0x3333;
  px(1023, 0) = 0x4444, px(1023, 1) = 0x7777;
  struct Case {
    uint16_t w, h;
    uint32_t words[2];
  } cases[] = {{3, 1, {0x22221111, 0x3333}},   // the column wraps to x 0
               {1, 3, {0x44441111, 0x7777}}};  // the row wraps to y 0
  for (const Case& c : cases) {
    g_gpu.vram_read_x = 1023, g_gpu.vram_read_y = 511, g_gpu.vram_read_w = c.w, g_gpu.vram_read_h = c.h;
    g_gpu.vram_read_col = g_gpu.vram_read_row = 0;
    g_gpu.vram_read_active = 1;
    EXPECT_EQ(gpustat_read() >> 27 & 1, 1u);
    EXPECT_EQ(gpuread_read(), c.words[0]);
    EXPECT_EQ(g_gpu.vram_read_active, 1u);
    EXPECT_EQ(gpuread_read(), c.words[1]) << "ends on the low half";
    EXPECT_EQ(g_gpu.vram_read_active, 0u);
    EXPECT_EQ(gpuread_read(), c.words[1]) << "the last word again after the end";
  }
  gp1_write(0x10000007);
  EXPECT_EQ(gpuread_read(), 2u);
  gp1_write(0x10000006);
  EXPECT_EQ(gpuread_read(), 2u) << "GP1(10) 6 keeps the latch";
  px(0, 0) = 0x1234;
  EXPECT_EQ(psx_gpu_vram_peek(0, 0), 0x1234u);
  EXPECT_EQ(psx_gpu_vram_peek(1024, 0), 0u);
}

// ---- GP0 ----

TEST_F(GpuPorts, CommandLengthTable) {
  struct Range {
    uint32_t lo, hi;
    int words;
  } table[] = {{0x00, 0x01, 1},  {0x02, 0x02, 3},  {0x03, 0x1F, 1},  {0x20, 0x23, 4},  {0x24, 0x27, 7},
               {0x28, 0x2B, 5},  {0x2C, 0x2F, 9},  {0x30, 0x33, 6},  {0x34, 0x37, 9},  {0x38, 0x3B, 8},
               {0x3C, 0x3F, 12}, {0x40, 0x47, 3},  {0x48, 0x4F, -1}, {0x50, 0x57, 4},  {0x58, 0x5F, -1},
               {0x60, 0x63, 3},  {0x64, 0x67, 4},  {0x68, 0x6B, 2},  {0x6C, 0x6F, 3},  {0x70, 0x73, 2},
               {0x74, 0x77, 3},  {0x78, 0x7B, 2},  {0x7C, 0x7F, 3},  {0x80, 0x9F, 4},  {0xA0, 0xDF, 3},
               {0xE0, 0xEF, 1},  {0xF0, 0xFE, 0},  {0xFF, 0xFF, 1}};
  uint32_t next = 0;
  for (const Range& r : table) {
    ASSERT_EQ(r.lo, next);
    for (uint32_t op = r.lo; op <= r.hi; op++) {
      int n = gp0_command_words(op);
      EXPECT_EQ(n < 0 ? -1 : n, r.words) << std::hex << op;
    }
    next = r.hi + 1;
  }
  EXPECT_EQ(next, 0x100u);
}

TEST_F(GpuPorts, CommandsCollectThenReachTheExecutor) {
  rec::activate(&rec::g_full);
  psx_gpu_set_gp0_source_addr(0x80012340);
  gp0({0xE1000005});
  EXPECT_EQ(g_gpu.texpage_x, 5u) << "a one-word command completes at once";
  EXPECT_EQ(g_gpu.gp0_state, 0u);
  EXPECT_EQ(g_gpu.gp0_cmd_source_addr, 0x80012340u);
  rec::g_calls.clear();
  gp0({0x02123456, 0x00100020});
  EXPECT_EQ(g_gpu.gp0_state, 1u);
  EXPECT_TRUE(rec::g_calls.empty());
  gp0({0x00400080});
  EXPECT_EQ(rec::g_calls, std::vector<std::string>{"fill 32,16,128,64,2250"});
  gp0({0xE3000000, 0xE4000000 | 511 << 10 | 1023});
  rec::g_calls.clear();
  gp0({0x20000000, vertex(1, 2), vertex(3, 4), vertex(5, 6)});
  ASSERT_FALSE(rec::g_calls.empty());
  EXPECT_EQ(rec::g_calls.back(), "flat_tri 1,2,3,4,5,6,0");
  uint64_t nop, fill, draw, env, copy;
  psx_gpu_class_counts(&nop, &fill, &draw, &env, &copy);
  EXPECT_EQ(fill, 1u);
  EXPECT_EQ(env, 3u);
  EXPECT_EQ(draw, 1u);
  EXPECT_EQ(psx_gpu_opcode_count(0x1E1), 1u);
  EXPECT_EQ(psx_gpu_gp0_write_count(), 10u);
}

TEST_F(GpuPorts, TransferWordsLandInVramAndUpload) {
  rec::activate(&rec::g_full);
  begin_transfer(100, 7, 3, 1);
  gp0({0x22221111});
  EXPECT_EQ(g_gpu.gp0_state, 2u);
  gp0({0x44443333});
  EXPECT_EQ(g_gpu.gp0_state, 0u);
  EXPECT_EQ(px(100, 7), 0x1111);
  EXPECT_EQ(px(102, 7), 0x3333);
  EXPECT_EQ(px(103, 7), 0) << "the high half of the last word is dropped";
  EXPECT_EQ(rec::g_calls, (std::vector<std::string>{"upload 100,7,3,1,4369", "hd_upload 0"}));
  EXPECT_EQ(g_stub_xlate_uploads, 1u);
  gp0({0xE2000001});
  EXPECT_EQ(g_gpu.texture_window_value, 1u) << "a word after the end is a command";
}

TEST_F(GpuPorts, TransferWrapsAndHonoursMaskBits) {
  begin_transfer(1020, 5, 8, 1);
  for (uint32_t i = 0; i < 4; i++) gp0_write((2 * i + 2) << 16 | (2 * i + 1));
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(px(1020 + i, 5), i + 1);
    EXPECT_EQ(px(i, 5), i + 5);
  }
  EXPECT_EQ(g_gpu.gp0_state, 0u);
  px(10, 0) = 0x8001;
  g_gpu.check_mask_bit = 1;
  begin_transfer(10, 0, 2, 1);
  gp0({0x00020003});
  EXPECT_EQ(px(10, 0), 0x8001) << "a masked pixel is kept";
  EXPECT_EQ(px(11, 0), 0x0002);
  g_gpu.check_mask_bit = 0;
  g_gpu.set_mask_bit = 1;
  begin_transfer(10, 0, 2, 1);
  gp0({0x00050004});
  EXPECT_EQ(px(10, 0), 0x8004);
  EXPECT_EQ(px(11, 0), 0x8005);
}

TEST_F(GpuPorts, TwentyFourBitUploadRaisesThePictureEdge) {
  gp1_write(0x08000010);  // 24-bit display
  begin_transfer(200, 0, 256, 1);
  for (int i = 0; i < 128; i++) gp0_write(0);
  EXPECT_EQ(g_gpu.fmv_right_edge, 456u);
  begin_transfer(900, 0, 256, 1);
  for (int i = 0; i < 128; i++) gp0_write(0);
  EXPECT_EQ(g_gpu.fmv_right_edge, 1024u);
  EXPECT_EQ(psx_gpu_fmv_visible_width(0, 320), 320u);
}

TEST_F(GpuPorts, PolyLineWordSequences) {
  rec::activate(&rec::g_full);
  struct Case {
    const char* name;
    std::vector<uint32_t> words;
    std::vector<std::string> calls;
    uint32_t state_after;
  } cases[] = {
      {"flat, terminator after two vertices",
       {0x48000010, vertex(10, 20), vertex(30, 40), 0x55555555},
       {"line 10,20,30,40,2"},
       0},
      {"a terminator needs two vertices",
       {0x48000010, vertex(-600, -500), 0x55555555, vertex(-600, -500), 0x55555555},
       {"line -600,-500,-683,-683,2", "line -683,-683,-600,-500,2"},
       0},
      {"shaded: a 5xxx5xxx word after the first vertex is a colour",
       {0x580000F8, vertex(1, 1), 0x50005000, vertex(2, 2), 0x55555555},
       {"shaded_line 1,1,31,2,2,320"},
       0},
      {"shaded: still open without a terminator",
       {0x580000F8, vertex(1, 1), 0x000000F8, vertex(2, 2), 0x000000F8, vertex(3, 3)},
       {"shaded_line 1,1,31,2,2,31", "shaded_line 2,2,31,3,3,31"},
       4},
  };
  for (const Case& c : cases) {
    gp1_write(0x01000000);
    rec::g_calls.clear();
    for (uint32_t w : c.words) gp0_write(w);
    std::vector<std::string> lines;
    for (const std::string& s : rec::g_calls)
      if (s.rfind("semi", 0) != 0) lines.push_back(s);
    EXPECT_EQ(lines, c.calls) << c.name;
    EXPECT_EQ(g_gpu.gp0_state, c.state_after) << c.name;
  }
  EXPECT_EQ(psx_gpu_opcode_count(0x48), 2u);
}

TEST_F(GpuPorts, OverlongPolyLineSegmentIsSkippedButBecomesThePreviousVertex) {
  rec::activate(&rec::g_full);
  g_gpu.draw_offset_x = 500;
  gp0({0x48000000, vertex(-500, 0), vertex(524, 0), vertex(523, 0)});
  EXPECT_EQ(rec::g_calls, (std::vector<std::string>{"semi 0,0", "line 1024,0,1023,0,0"}));
  EXPECT_EQ(g_gpu.polyline_prev_x, 1023);
}

TEST_F(GpuPorts, UnknownCommandsAreFatal) {
  struct Case {
    void (*port)(uint32_t);
    uint32_t word;
    const char* message;
  } cases[] = {
      {gp0_write, 0xF0000000, "GPU GP0 unknown command 0xF0 \\(word 0xF0000000\\)"},
      {gp0_write, 0xFE123456, "GPU GP0 unknown command 0xFE \\(word 0xFE123456\\)"},
      {gp1_write, 0x29000000, "GPU GP1 unknown command 0x29 \\(word 0x29000000\\)"},
      {gp1_write, 0x89000001, "GPU GP1 unknown command 0x09 \\(word 0x89000001\\)"},
      {gp1_write, 0x3F000000, "GPU GP1 unknown command 0x3F \\(word 0x3F000000\\)"},
  };
  for (const Case& c : cases)
    EXPECT_EXIT(
        {
          std::atexit(print_fatal_reason_at_exit);
          c.port(c.word);
        },
        ::testing::ExitedWithCode(1), c.message);
}

// ---- GP1 ----

TEST_F(GpuPorts, Gp1AliasAbandonsTransferAndCollection) {
  rec::activate(&rec::g_full);
  begin_transfer(0, 0, 4, 4);
  gp1_write(0x41000000);
  EXPECT_EQ(rec::g_calls, std::vector<std::string>{"hd_upload 0"});
  EXPECT_EQ(g_gpu.gp0_state, 0u);
  EXPECT_EQ(g_gpu.vram_write_remaining, 0);
  gp0({0x02000000, 0});
  gp1_write(0xC1000000);
  EXPECT_EQ(g_gpu.gp0_state, 0u);
  EXPECT_EQ(g_gpu.gp0_words_collected, 0);
  gp1_write(0x42000000);
  gp1_write(0x44000002);
  EXPECT_EQ(gpustat_read() >> 29 & 3, 2u);
}

TEST_F(GpuPorts, DisplayStartHistoryKeepsFourDistinctValues) {
  for (int i = 0; i < 5; i++) gp1_write(0x05000000 | 320);
  EXPECT_EQ(g_gpu.display_start_count, 1);
  for (uint32_t x : {0u, 64u, 128u, 256u}) gp1_write(0x05000000 | (5u << 10) | x);
  EXPECT_EQ(g_gpu.display_start_count, 4);
  EXPECT_EQ(g_gpu.display_start_history[0], 0u) << "the oldest, 320, was dropped";
  EXPECT_EQ(g_gpu.display_start_history[3], 256u);
  EXPECT_EQ(g_gpu.display_area_y, 5u);
}

TEST_F(GpuPorts, TwentyFourBitHeightChangeHidesThreeFrames) {
  gp1_write(0x08000010);
  gp1_write(0x07000000 | 256 << 10 | 16);
  EXPECT_EQ(g_gpu.v_display_height, 240u);
  EXPECT_EQ(g_gpu.display_change_countdown, 0) << "no height before";
  g_gpu.fmv_right_edge = 640;
  gp1_write(0x07000000 | 256 << 10 | 16);
  EXPECT_EQ(g_gpu.fmv_right_edge, 640u) << "same height";
  gp1_write(0x07000000 | 240 << 10 | 16);
  EXPECT_EQ(g_gpu.fmv_right_edge, 0u);
  int shown[4];
  for (int& s : shown) s = psx_gpu_display_change_step();
  EXPECT_EQ(shown[0] + shown[1] + shown[2], 3);
  EXPECT_EQ(shown[3], 0);
  gp1_write(0x07000000 | 16 << 10 | 16);
  EXPECT_EQ(g_gpu.v_display_height, 224u) << "an empty range keeps the last height";
  g_gpu.fmv_right_edge = 640;
  gp1_write(0x08000000);
  EXPECT_EQ(g_gpu.fmv_right_edge, 0u) << "a depth change clears the edge";
}

TEST_F(GpuPorts, Gp1ModeAndInformation) {
  gp1_write(0x08000000 | 0xFF);
  EXPECT_EQ(gpustat_read() & 0x007F4000u, 0x007F4000u);
  g_gpu.lcf = 1;
  gpu_vblank();
  EXPECT_EQ(g_gpu.interlace_field, 1u);
  gp1_write(0x08000000);
  EXPECT_EQ(g_gpu.interlace_field, 0u) << "interlace off clears the field";
  g_gpu.texture_window_value = 0xABCDE;
  g_gpu.draw_area_left = 3, g_gpu.draw_area_top = 4, g_gpu.draw_area_right = 1000, g_gpu.draw_area_bottom = 500;
  g_gpu.draw_offset_x = -2, g_gpu.draw_offset_y = -3;
  struct Case {
    uint32_t index, latch;
  } cases[] = {{2, 0xABCDE}, {3, 4 << 10 | 3}, {4, 500 << 10 | 1000}, {5, (0x3FF800 & (uint32_t(-3) << 11)) | 0x7FE},
               {7, 2},       {8, 0},         {0, 0}};
  for (const Case& c : cases) {
    gp1_write(0x10000000 | c.index);
    EXPECT_EQ(gpuread_read(), c.latch) << c.index;
  }
}

TEST_F(GpuPorts, DisplayOffClearsWideMarginsWithClearReveal) {
  rec::activate(&rec::g_full);
  psx_ws_configure(16, 9, 0, 0, 2);
  gp1_write(0x05000000);
  gp1_write(0x05000000 | 320);
  gp1_write(0x03000000);  // on
  rec::g_calls.clear();
  gp1_write(0x03000001);
  EXPECT_TRUE(rec::g_calls.empty()) << "clear_reveal off";
  gp1_write(0x03000000);
  psx_ws_set_flag_mode2(1);
  gp1_write(0x03000001);
  EXPECT_EQ(rec::g_calls, (std::vector<std::string>{"fill_wide_margins 0,0,512,0,3",
                                                     "fill_wide_margins 320,0,512,0,3"}));
  rec::g_calls.clear();
  gp1_write(0x03000001);
  EXPECT_TRUE(rec::g_calls.empty()) << "already off";
}

}  // namespace
