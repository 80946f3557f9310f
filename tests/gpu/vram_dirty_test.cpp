// VRAM dirty rows: tracking off reports everything, enabling and resetting,
// wrapping marks, the 512-row rule, which writes mark, and the verify switch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "gpu/vram_dirty.h"
#include "platform/host_env.h"
#include "tests/gpu/raster_fixture.h"

namespace {
bool row_bit(unsigned r) { return (psx_sw_dirty_row_bitmap()[r >> 6] >> (r & 63)) & 1; }
}  // namespace

using VramDirty = RasterTest;

TEST_F(VramDirty, OffReportsAllRows) {
  psx_sw_fill_rect(0, 0, 4, 4, 0x1234);
  EXPECT_EQ(psx_sw_dirty_rows_enabled(), 0);
  EXPECT_EQ(psx_sw_dirty_row_count(), 512);
  EXPECT_EQ(psx_sw_dirty_needs_sync(), 1);
  EXPECT_FALSE(row_bit(0));  // nothing marks while off
}

TEST_F(VramDirty, EnableResetAndCount) {
  EXPECT_EQ(psx_sw_dirty_rows_enable(1), 1);
  EXPECT_EQ(psx_sw_dirty_row_count(), 512);
  EXPECT_EQ(psx_sw_dirty_needs_sync(), 1);
  psx_sw_dirty_rows_reset();
  EXPECT_EQ(psx_sw_dirty_row_count(), 0);
  EXPECT_EQ(psx_sw_dirty_needs_sync(), 0);
  psx_sw_fill_rect(0, 510, 8, 4, 0x7FFF);  // rows 510, 511, 0, 1
  EXPECT_EQ(psx_sw_dirty_row_count(), 4);
  for (unsigned r : {510u, 511u, 0u, 1u}) EXPECT_TRUE(row_bit(r)) << r;
  EXPECT_FALSE(row_bit(2));
  psx_sw_dirty_rows_reset();
  psx_sw_dirty_mark_rows(5, 600);  // 512 or more: baseline invalid
  EXPECT_EQ(psx_sw_dirty_row_count(), 512);
  psx_sw_dirty_rows_reset();
  std::vector<uint16_t> whole(1024 * 512);
  psx_sw_upload_vram(0, 0, 1024, 512, whole.data());  // whole VRAM: everything, baseline invalid
  EXPECT_EQ(psx_sw_dirty_row_count(), 512);
  EXPECT_EQ(g_vram_dirty.baseline_valid, 0);
  psx_sw_dirty_rows_reset();
  psx_sw_upload_vram(5, 300, 2, 3, whole.data());
  EXPECT_EQ(psx_sw_dirty_row_count(), 3);
  psx_sw_dirty_rows_reset();
  psx_sw_dirty_mark_rect(0, 7, 0, 3);  // empty rectangle marks nothing
  EXPECT_EQ(psx_sw_dirty_row_count(), 0);
  EXPECT_EQ(psx_sw_dirty_rows_enable(0), 0);
  EXPECT_EQ(psx_sw_dirty_row_count(), 512);
}

TEST_F(VramDirty, OnlyVramWritesMark) {
  psx_sw_set_scale(2);
  psx_sw_dirty_rows_enable(1);
  psx_sw_dirty_rows_reset();
  psx_sw_draw_flat_triangle(0, 10, 20, 10, 0, 13, 0x7C00);  // rows 10-12
  EXPECT_EQ(psx_sw_dirty_row_count(), 3);
  for (unsigned r : {10u, 11u, 12u}) EXPECT_TRUE(row_bit(r));
  // A primitive that writes no VRAM pixel (fully clipped) marks nothing,
  // even though its scaled pass may run.
  psx_sw_dirty_rows_reset();
  psx_sw_set_draw_area(0, 0, 100, 100);
  psx_sw_draw_flat_rect(200, 200, 4, 4, 0x1F);
  EXPECT_EQ(psx_sw_dirty_row_count(), 0);
  // Transparent texels write nothing and mark nothing.
  psx_sw_draw_textured_rect(0, 50, 8, 1, 0, 0, 0, 300, 0x100);  // 15-bit page of zeros
  EXPECT_EQ(psx_sw_dirty_row_count(), 0);
  psx_sw_copy_rect(0, 10, 0, 40, 0, 2);  // width 0 still marks destination rows
  EXPECT_EQ(psx_sw_dirty_row_count(), 2);
}

TEST_F(VramDirty, VerifySwitchRule) {
  struct Case {
    const char* value;
    int on;
  } cases[] = {{nullptr, 0}, {"", 0}, {"0", 0}, {"01", 0}, {"1", 1}, {"yes", 1}};
  for (const Case& c : cases) {
    if (c.value == nullptr) {
      unsetenv("PSX_NET_VRAM_DIRTY_VERIFY");
    } else {
      setenv("PSX_NET_VRAM_DIRTY_VERIFY", c.value, 1);
    }
    host_env_forget_all();
    EXPECT_EQ(psx_net_vram_dirty_verify(), c.on) << (c.value ? c.value : "(unset)");
  }
  unsetenv("PSX_NET_VRAM_DIRTY_VERIFY");
}
