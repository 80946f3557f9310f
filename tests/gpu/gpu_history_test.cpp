// The executor's debug records and precision: the upload history's limit,
// the readback ring's order, census CSV, the precision switches' PGXP
// decision, and vertex w from depths planted in the real PGXP tracker.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "devices/gte_caches.h"
#include "gpu/gp0_precise.h"
#include "gpu/gpu_history.h"
#include "gpu/gpu_pgxp.h"
#include "gpu/gpu_ports.h"
#include "gpu/gpu_state.h"
#include "gpu/widescreen.h"
#include "tests/devices/pgxp_fixture.h"
#include "tests/gpu/recording_ops.h"
#include "tests/support/machine.h"

namespace {

using pgxp_test::fx;
using pgxp_test::precise_cell;
using pgxp_test::word;

struct GpuHistory : ::testing::Test {
  void SetUp() override { test_reset_machine(); }
};

TEST_F(GpuHistory, UploadHistoryStopsAt128) {
  for (int i = 0; i < 129; i++) {
    gp0_write(0xA0000000);
    gp0_write(uint32_t(i));
    gp0_write(0x00010002);  // 2 x 1: one data word
    gp0_write(0xBEEF0000u + uint32_t(i));
  }
  ASSERT_EQ(psx_gpu_upload_history_count(), 128);
  uint16_t x, y, w, h;
  uint32_t fw0, fw1;
  int32_t words;
  ASSERT_EQ(psx_gpu_upload_history_get(127, &x, &y, &w, &h, &fw0, &fw1, &words), 1);
  EXPECT_EQ(x, 127);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(fw0, 0xBEEF007Fu);
  EXPECT_EQ(words, 1);
  EXPECT_EQ(psx_gpu_upload_history_get(128, &x, &y, &w, &h, &fw0, &fw1, &words), 0);
  psx_gpu_upload_history_clear();
  EXPECT_EQ(psx_gpu_upload_history_count(), 0);
}

TEST_F(GpuHistory, ReadbackRingKeepsTheLast256OldestFirst) {
  for (int i = 0; i < 300; i++) {
    gp0_write(0xC0000000);
    gp0_write(uint32_t(i));
    gp0_write(0x00010001);
    (void)gpuread_read();
  }
  EXPECT_EQ(psx_gpu_read_history_total(), 300u);
  EXPECT_EQ(psx_gpu_read_history_count(), 256);
  uint16_t x, y, w, h;
  uint32_t func, sp, s1, fw0, fw1;
  int32_t reads;
  ASSERT_EQ(psx_gpu_read_history_get(0, &x, &y, &w, &h, &func, &sp, &s1, &fw0, &fw1, &reads), 1);
  EXPECT_EQ(x, 44) << "the 45th transfer";
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(psx_gpu_read_history_get(256, &x, &y, &w, &h, &func, &sp, &s1, &fw0, &fw1, &reads), 0);
}

TEST_F(GpuHistory, CensusCsv) {
  std::string dir = test_temp_dir();
  EXPECT_EQ(ws_census_write(0, 100, (dir + "/none.csv").c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(dir + "/none.csv"));
  psx_gpu_set_gp0_source_addr(0x80010000);
  for (uint32_t w : {0x20000000u, word(5, 6), word(-3, 7), word(9, 8)}) gp0_write(w);
  gp0_write(0x68000000);
  gp0_write(word(12, 13));
  EXPECT_EQ(psx_gpu_census_count(), 2u);
  EXPECT_EQ(ws_census_write(0, 0, (dir + "/c.csv").c_str()), 2);
  std::ifstream in(dir + "/c.csv");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "frame,src_addr,cam_x,cam_y,x,y,xmin,xmax,base_x,opcode,tagged\n"
            "0,0x80010000,0,0,5,6,-3,9,0,0x20,0\n"
            "0,0x80010000,0,0,12,13,12,12,0,0x68,0\n");
  EXPECT_EQ(ws_census_write(1, 5, (dir + "/c.csv").c_str()), 0) << "no record in those frames";
  EXPECT_EQ(ws_census_write(0, 0, (dir + "/missing/c.csv").c_str()), -1);
}

TEST_F(GpuHistory, TextureCorrectionForcesPgxp) {
  psx_gpu_set_pgxp_request(0);
  EXPECT_EQ(psx_pgxp_is_active(), 0);
  psx_gpu_set_pgxp_force(1);
  EXPECT_EQ(psx_pgxp_is_active(), 1) << "whatever projection correction says";
  psx_gpu_set_pgxp_force(0);
  EXPECT_EQ(psx_pgxp_is_active(), 0);
  psx_gpu_set_pgxp_request(1);
  EXPECT_EQ(psx_pgxp_is_active(), 1);
  uint64_t vertices = 7;
  EXPECT_EQ(psx_gpu_projection_state(&vertices), 1);
  EXPECT_EQ(vertices, 0u);
}

TEST_F(GpuHistory, VertexWFromPlantedDepths) {
  rec::activate(&rec::g_full);
  psx_gpu_set_pgxp_force(1);
  ASSERT_EQ(psx_pgxp_is_active(), 1);
  constexpr uint32_t kPacket = 0x80003000;
  const uint32_t v[3] = {word(0, 0), word(10, 0), word(0, 10)};
  const int16_t depth[3] = {100, 200, 400};
  for (int k = 0; k < 3; k++)
    *psx_pgxp_cell_peek(kPacket + 4 + 8 * uint32_t(k)) =
        precise_cell(v[k], fx(v[k] & 0xFFFF), fx(v[k] >> 16), depth[k]);
  for (int i = 0; i < 7; i++) g_gpu.gp0_cmd_buf[i] = i % 2 == 1 ? v[i / 2] : 0;
  g_gpu.gp0_cmd_source_addr = kPacket;
  psx_gp0_vertex_w_setup(1, 3, 5);
  EXPECT_EQ(rec::g_calls.back(), "vertex_w 1,100,50,25");
  EXPECT_EQ(g_wrapper_shadows.perspective, 1) << "w 1, 0.5, 0.25 are all above 0";
  psx_pgxp_cell_peek(kPacket + 12)->z = 0;  // a zero depth stops w
  psx_gp0_vertex_w_setup(1, 3, 5);
  EXPECT_EQ(rec::g_calls.back(), "vertex_w 0,0,0,0");
  uint64_t attempts, armed, no_correction, no_source, no_depth;
  psx_gpu_texcorr_counts(&attempts, &armed, &no_correction, &no_source, &no_depth);
  EXPECT_EQ(attempts, 2u);
  EXPECT_EQ(armed, 1u);
  EXPECT_EQ(no_depth, 1u);
}

TEST_F(GpuHistory, ClampedWideTriangleRecoveredOnlyByOpenGlInNativeWide) {
  constexpr uint32_t kPacket = 0x80004000;
  const uint32_t v[3] = {word(-100, 0), word(1023, 5), word(-100, 20)};
  const int32_t qx[3] = {fx(-100), fx(1500.25), fx(-100)};
  auto plant = [&] {
    for (int k = 0; k < 3; k++)
      *psx_pgxp_cell_peek(kPacket + 4 + 4 * uint32_t(k)) = precise_cell(v[k], qx[k], fx(v[k] >> 16), 300);
  };
  auto draw = [&] {
    rec::g_calls.clear();
    psx_gpu_set_gp0_source_addr(kPacket);
    for (uint32_t w : {0x20FFFFFFu, v[0], v[1], v[2]}) gp0_write(w);
  };
  for (uint32_t w : {0xE3000000u, 0xE4000000u | 511u << 10 | 1023u}) gp0_write(w);
  psx_ws_configure(16, 9, 0, 0, 2);
  psx_gpu_set_pgxp_request(1);
  ASSERT_EQ(psx_pgxp_is_active(), 1);
  plant();
  rec::activate(&rec::g_full);
  draw();
  EXPECT_EQ(rec::g_calls, (std::vector<std::string>{"semi 0,0", "vertex_w 0,0,0,0", "precise 1",
                                                    "flat_tri -100,0,1023,5,-100,20,32767"}));
  uint64_t widened = 0;
  EXPECT_EQ(psx_gpu_projection_state(&widened), 1);
  EXPECT_EQ(widened, 1u);
  psx_gpu_dispatch_reset();  // software
  draw();
  EXPECT_EQ(g_vram[5 * 1024 + 500], 0) << "skipped";
  rec::activate(&rec::g_full);
  psx_ws_configure(16, 9, 0, 0, 1);  // projection widening, not native wide
  draw();
  EXPECT_EQ(rec::g_calls, std::vector<std::string>{}) << "skipped: only native wide recovers";
}

}  // namespace
