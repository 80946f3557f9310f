// The GPU chunk: its size, save-reset-restore of a half-collected command
// and of a running CPU-to-VRAM transfer (the renderer state re-sent), the
// refused sizes and out-of-range port values (nothing changed), and the
// text dump.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/irq_delivery.h"
#include "gpu/gpu_ports.h"
#include "gpu/gpu_savestate.h"
#include "gpu/gpu_state.h"
#include "gpu/vram.h"
#include "tests/gpu/recording_ops.h"
#include "tests/support/machine.h"

namespace {

struct GpuChunk : ::testing::Test {
  void SetUp() override { test_reset_machine(); }
};

std::vector<uint8_t> save() {
  std::vector<uint8_t> chunk(psx_gpu_state_size());
  psx_gpu_state_save(chunk.data());
  return chunk;
}

uint32_t u32_at(const std::vector<uint8_t>& c, size_t o) {
  return c[o] | c[o + 1] << 8 | c[o + 2] << 16 | uint32_t(c[o + 3]) << 24;
}

TEST_F(GpuChunk, HalfCollectedCommandSurvivesSaveResetRestore) {
  EXPECT_EQ(psx_gpu_state_size(), kGpuStateChunkBytes);
  gp1_write(0x08000009);  // PAL, 320
  g_gpu.draw_area_right = 319, g_gpu.draw_area_bottom = 239, g_gpu.draw_offset_y = -4;
  psx_gpu_set_gp0_source_addr(0x80040000);
  gp0_write(0x02FF0000);
  gp0_write(0x00100020);
  std::vector<uint8_t> chunk = save();
  EXPECT_EQ(psx_gpu_state_size(), 288u) << "whatever the state";
  EXPECT_EQ(u32_at(chunk, 84), 1u) << "video_mode";
  EXPECT_EQ(u32_at(chunk, 140), 1u) << "gp0_state";
  EXPECT_EQ(u32_at(chunk, 148), 0x00100020u) << "gp0_cmd_buf[1]";
  EXPECT_EQ(u32_at(chunk, 220), 0x80040000u) << "gp0_cmd_source_addr";
  EXPECT_EQ(u32_at(chunk, 68), uint32_t(-4)) << "draw_offset_y";

  test_reset_machine();
  rec::activate(&rec::g_full);
  ASSERT_EQ(gpu_state_restore(chunk.data(), chunk.size()), 1);
  EXPECT_EQ(save(), chunk);
  EXPECT_EQ(g_irq_delivery.video_pal, 1u) << "the guest video standard follows";
  EXPECT_EQ(rec::g_calls, (std::vector<std::string>{"draw_area 0,0,319,239", "dither 0", "hd_upload 0"}));
  EXPECT_EQ(g_stub_ws_apply_renderer_calls, 1u);
  EXPECT_EQ(g_stub_ws_tracking_resets, 1u);
  gp0_write(0x00400080);
  ASSERT_FALSE(rec::g_calls.empty());
  EXPECT_EQ(rec::g_calls.back(), "fill 32,16,128,64,31744");
  EXPECT_EQ(g_gpu.gp0_cmd_source_addr, 0x80040000u);
}

TEST_F(GpuChunk, RunningTransferResumesInsideItsUploadBracket) {
  g_gpu.vram_write_x = 10, g_gpu.vram_write_y = 20, g_gpu.vram_write_w = 4, g_gpu.vram_write_h = 1;
  g_gpu.vram_write_remaining = 2;
  g_gpu.gp0_state = 2;
  gp0_write(0x00020001);
  std::vector<uint8_t> chunk = save();
  test_reset_machine();
  rec::activate(&rec::g_full);
  ASSERT_EQ(gpu_state_restore(chunk.data(), chunk.size()), 1);
  EXPECT_EQ(rec::g_calls.back(), "hd_upload 1");
  gp0_write(0x00040003);
  EXPECT_EQ(g_gpu.gp0_state, 0u);
  EXPECT_EQ(g_vram[20 * kVramWidth + 12], 3);
  EXPECT_EQ(g_vram[20 * kVramWidth + 13], 4);
}

TEST_F(GpuChunk, RefusedChunksChangeNothing) {
  g_gpu.texpage_x = 5;
  std::vector<uint8_t> good = save();
  auto put32 = [](std::vector<uint8_t> c, size_t o, uint32_t v) {
    for (int b = 0; b < 4; b++) c[o + b] = uint8_t(v >> (8 * b));
    return c;
  };
  auto put16 = [](std::vector<uint8_t> c, size_t o, uint16_t v) {
    c[o] = uint8_t(v), c[o + 1] = uint8_t(v >> 8);
    return c;
  };
  // A running write rectangle 4 x 4 with its cursor at (0, 0), and a read one.
  std::vector<uint8_t> writing = put32(put16(put16(good, 248, 4), 250, 4), 140, 2);
  std::vector<uint8_t> reading = put32(put16(put16(good, 268, 4), 270, 4), 260, 1);
  ASSERT_EQ(gpu_state_restore(writing.data(), writing.size()), 1);
  ASSERT_EQ(gpu_state_restore(reading.data(), reading.size()), 1);
  ASSERT_EQ(gpu_state_restore(good.data(), good.size()), 1);
  struct Case {
    const char* name;
    std::vector<uint8_t> chunk;
  } cases[] = {
      {"287 bytes", std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"289 bytes", [&] { auto c = good; c.push_back(0); return c; }()},
      {"gp0_state 5", put32(good, 140, 5)},
      {"collected 17", put32(good, 208, 17)},
      {"collected -1", put32(good, 208, uint32_t(-1))},
      {"needed 17", put32(good, 212, 17)},
      {"collecting with collected = needed", put32(put32(put32(good, 140, 1), 208, 3), 212, 3)},
      {"write width 0", put16(writing, 248, 0)},
      {"write width 1025", put16(writing, 248, 1025)},
      {"write height 513", put16(writing, 250, 513)},
      {"write cursor past the row", put16(writing, 252, 4)},
      {"write cursor past the rows", put16(writing, 254, 4)},
      {"read width 0", put16(reading, 268, 0)},
      {"read cursor outside", put16(reading, 274, 4)},
      {"polyline progress 4", put32(good, 240, 4)},
  };
  g_gpu.texpage_x = 9;
  std::vector<uint8_t> before = save();
  for (const Case& c : cases) {
    EXPECT_EQ(gpu_state_restore(c.chunk.data(), c.chunk.size()), 0) << c.name;
    EXPECT_EQ(save(), before) << c.name;
  }
  EXPECT_EQ(gpu_state_restore(nullptr, 288), 0);
}

TEST_F(GpuChunk, TextDump) {
  char text[4096];
  EXPECT_EQ(gpu_state_dump_text(nullptr, 100), 1);
  EXPECT_EQ(gpu_state_dump_text(text, 1), 0);
  g_gpu.draw_offset_x = -1;
  (void)gpu_state_dump_text(text, sizeof text);
  std::string s = text;
  EXPECT_EQ(s.rfind(" texpage_x 0 texpage_y 0 ", 0), 0u) << s;
  EXPECT_NE(s.find(" draw_offset_x ffffffff "), std::string::npos);
  EXPECT_NE(s.find(" gp0_next_source_addr ffffffff "), std::string::npos);
  EXPECT_NE(s.find(" gp0_cmd_buf15 00000000 "), std::string::npos);
  EXPECT_EQ(s.find("fmv_right_edge"), std::string::npos) << "the last three fields are not dumped";
  EXPECT_EQ(s.substr(s.size() - 17), " vram_read_row 0\n");
  char small[20];
  (void)gpu_state_dump_text(small, sizeof small);
  EXPECT_EQ(std::string(small), " texpage_x 0 texpag");
}

}  // namespace
