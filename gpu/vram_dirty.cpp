// VRAM dirty-row tracking (see vram_dirty.h for the consumer protocol).
#include "gpu/vram_dirty.h"

#include <bit>
#include <cstring>

#include "platform/host_env.h"

VramDirtyState g_vram_dirty;

namespace {
constinit EnvSwitch kDirtyVerify{"PSX_NET_VRAM_DIRTY_VERIFY", EnvRule::kNonEmptyNotZero, false};

void set_all_bits() {
  for (uint64_t& w : g_vram_dirty.bits) w = ~uint64_t{0};
}
}  // namespace

void psx_sw_dirty_reset_state() { g_vram_dirty = VramDirtyState{}; }

int psx_sw_dirty_rows_enable(int on) {
  if (on != 0) {
    set_all_bits();
  } else {
    std::memset(g_vram_dirty.bits, 0, sizeof g_vram_dirty.bits);
  }
  g_vram_dirty.tracking = on != 0;
  g_vram_dirty.baseline_valid = on == 0;
  return g_vram_dirty.tracking;
}

int psx_sw_dirty_rows_enabled() { return g_vram_dirty.tracking != 0; }

void psx_sw_dirty_mark_rows(unsigned y, unsigned count) {
  if (g_vram_dirty.tracking == 0 || count == 0) return;
  if (count >= 512) {
    psx_sw_dirty_mark_all();
    return;
  }
  for (unsigned i = 0; i < count; ++i) psx_sw_dirty_mark_row(y + i);
}

void psx_sw_dirty_mark_rect(int /*x*/, int y, int w, int h) {
  if (g_vram_dirty.tracking == 0 || w <= 0 || h <= 0) return;
  psx_sw_dirty_mark_rows(static_cast<unsigned>(y), static_cast<unsigned>(h));
}

void psx_sw_dirty_mark_all() {
  if (g_vram_dirty.tracking == 0) return;
  set_all_bits();
  g_vram_dirty.baseline_valid = 0;
}

void psx_sw_dirty_rows_reset() {
  if (g_vram_dirty.tracking == 0) return;
  std::memset(g_vram_dirty.bits, 0, sizeof g_vram_dirty.bits);
  g_vram_dirty.baseline_valid = 1;
}

int psx_sw_dirty_needs_sync() {
  if (g_vram_dirty.tracking == 0) return 1;
  if ((g_vram_dirty.baseline_valid & 1) == 0) return 1;
  for (uint64_t w : g_vram_dirty.bits)
    if (w != 0) return 1;
  return 0;
}

int psx_sw_dirty_row_count() {
  if (g_vram_dirty.tracking == 0 || (g_vram_dirty.baseline_valid & 1) == 0) return 512;
  int n = 0;
  for (uint64_t w : g_vram_dirty.bits) n += std::popcount(w);
  return n;
}

const uint64_t* psx_sw_dirty_row_bitmap() { return g_vram_dirty.bits; }

int psx_net_vram_dirty_verify() { return kDirtyVerify.on() ? 1 : 0; }
