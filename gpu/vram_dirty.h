// VRAM dirty-row tracking: a 512-bit record of the VRAM rows that the
// software rasterizer has written since a consumer (the save-state mirror)
// last took a copy.  Tracking is off unless enabled; while off every query
// reports all 512 rows as changed.
//
// Consumer protocol: read psx_sw_dirty_row_count(); below 512 with a valid
// mirror, copy only the rows whose bits are set (row r = bytes r*2048 ..
// r*2048+2047), otherwise copy everything; then psx_sw_dirty_rows_reset().
// Only writes into the rasterizer's current VRAM mark rows; the scaled
// buffer and the side buffers never do.
#pragma once
#include <cstdint>

struct VramDirtyState {
  int tracking;                // 1 while tracking is on; set by psx_sw_dirty_rows_enable
  uint64_t bits[8];            // row r is bit (r & 63) of word (r >> 6) & 7
  uint8_t baseline_valid;      // bit 0: the bitmap describes every change since the last full copy
};
extern VramDirtyState g_vram_dirty;

// Back to the start state: off, no bits, baseline invalid.
void psx_sw_dirty_reset_state();

int psx_sw_dirty_rows_enable(int on);
int psx_sw_dirty_rows_enabled();
// The writers test that tracking is on before calling this one (hot path).
inline void psx_sw_dirty_mark_row(unsigned row) {
  row &= 511;
  g_vram_dirty.bits[row >> 6] |= uint64_t{1} << (row & 63);
}
void psx_sw_dirty_mark_rows(unsigned y, unsigned count);
void psx_sw_dirty_mark_rect(int x, int y, int w, int h);
void psx_sw_dirty_mark_all();
void psx_sw_dirty_rows_reset();
[[nodiscard]] int psx_sw_dirty_needs_sync();
[[nodiscard]] int psx_sw_dirty_row_count();
const uint64_t* psx_sw_dirty_row_bitmap();
// "PSX_NET_VRAM_DIRTY_VERIFY": set, non-empty and not starting with '0'.
[[nodiscard]] int psx_net_vram_dirty_verify();
