// The GTE's suspension switches, the screen-vertex cache and its render-pass
// undo log, and the forwarders to PGXP.  Native overlay code suspends PGXP
// tracking (it bypasses the tracking hooks, so shadows would go stale);
// overlay cross-checks suspend cache use.  A generation bump invalidates
// NCLIP's sign records along with the cache.
//
// The cache is direct-mapped by screen position: a write or lookup is one
// index computation and one 16-byte cell; invalidation is a generation
// increment, and the 64 MiB are cleared only on the 2^32 wrap.
#include "devices/gte_caches.h"

#include <cstdlib>
#include <cstring>

#include "devices/gte_nclip.h"
#include "devices/pgxp.h"
#include "gpu/widescreen.h"

constinit GteSuspendState g_gte_suspend = {0, 0, false, 1};
constinit GteScreenCache g_gte_screen = {};

void psx_gte_source_cache_reset();

void psx_gte_caches_reset() {
  g_gte_suspend = GteSuspendState{0, 0, false, 1};
  std::free(g_gte_screen.cells);
  std::free(g_gte_screen.bitmap);
  std::free(g_gte_screen.log);
  g_gte_screen = GteScreenCache{};
  psx_gte_source_cache_reset();
}

void psx_gte_bump_generation() {
  psx_gte_nclip_invalidate_records();
  if (++g_gte_suspend.generation != 0) return;
  if (g_gte_screen.cells != nullptr)
    std::memset(static_cast<void*>(g_gte_screen.cells), 0, sizeof(GteScreenCell) * kGteScreenCells);
  g_gte_suspend.generation = 1;
}

void psx_gte_request_generation_bump() {
  if (g_gte_suspend.cache_suspend_count != 0) g_gte_suspend.deferred_bump = true;
  else psx_gte_bump_generation();
}

// ---- Suspension and forwarders -------------------------------------------------

int psx_pgxp_begin_native_suspend() {
  if (g_gte_suspend.native_suspended != 0) return 0;
  g_gte_suspend.native_suspended = 1;
  psx_pgxp_suspend();
  return 1;
}

void psx_pgxp_end_native_suspend() {
  if (g_gte_suspend.native_suspended != 1) return;
  psx_pgxp_resume();
  g_gte_suspend.native_suspended = 0;
}

void psx_gte_begin_cache_suspend() {
  if (g_gte_suspend.cache_suspend_count++ == 0) g_gte_suspend.deferred_bump = false;
  psx_pgxp_suspend();
}

void psx_gte_end_cache_suspend() {
  if (g_gte_suspend.cache_suspend_count == 0) return;
  psx_pgxp_resume();
  if (--g_gte_suspend.cache_suspend_count == 0 && g_gte_suspend.deferred_bump) {
    psx_gte_bump_generation();
    g_gte_suspend.deferred_bump = false;
  }
}

void psx_pgxp_note_sxy_write(uint32_t address, uint32_t reg) {
  if (reg >= 12 && reg <= 15 && g_gte_suspend.native_suspended == 0) psx_pgxp_sxy_stored(address, reg);
}

int psx_pgxp_lookup_vertex(uint32_t address, uint32_t word, int32_t ix, int32_t iy, int32_t* x, int32_t* y,
                           int16_t* z) {
  if (g_gte_suspend.cache_suspend_count != 0) return 0;
  return psx_pgxp_vertex_lookup(address, word, ix, iy, x, y, z);
}

// ---- Screen-vertex cache ---------------------------------------------------------

namespace {

// The cell index of a packed SXY word, or -1 outside -1024..1023.
inline int64_t cell_index(uint32_t sxy) {
  const int32_t sx = int16_t(uint16_t(sxy)), sy = int16_t(uint16_t(sxy >> 16));
  if (sx < -1024 || sx > 1023 || sy < -1024 || sy > 1023) return -1;
  return int64_t(sy + 1024) * kGteScreenSide + (sx + 1024);
}

int screen_lookup(uint32_t sxy, int32_t* x, int32_t* y, bool counted) {
  GteScreenCache& c = g_gte_screen;
  if (c.cells == nullptr || !c.enabled || g_gte_suspend.cache_suspend_count != 0) return 0;
  const int64_t i = cell_index(sxy);
  if (i < 0) return 0;
  if (counted) ++c.lookups;
  const GteScreenCell& cell = c.cells[i];
  if (cell.generation != g_gte_suspend.generation) {
    if (counted) ++c.unrecorded;
    return 0;
  }
  if (cell.conflict != 0) {
    if (counted) ++c.ambiguous;
    return 0;
  }
  if (counted) ++c.hits;
  if (x != nullptr) *x = cell.x;
  if (y != nullptr) *y = cell.y;
  return 1;
}

// Logs a cell's old bytes once per capture.
void capture_log(GteScreenCell* cell, uint64_t index) {
  GteScreenCache& c = g_gte_screen;
  if (c.cells != c.saved_cells || c.bitmap == nullptr) {
    c.overflow = true;
    return;
  }
  uint8_t& byte = c.bitmap[index >> 3];
  const uint8_t bit = uint8_t(1u << (index & 7));
  if ((byte & bit) != 0) return;
  if (c.log_count == c.log_capacity) {
    const uint32_t grown = c.log_capacity == 0 ? 0x4000 : c.log_capacity * 2;
    void* p = grown > c.log_capacity ? std::realloc(c.log, sizeof(GteCaptureLogEntry) * size_t(grown)) : nullptr;
    if (p == nullptr) {
      c.overflow = true;
      return;
    }
    c.log = static_cast<GteCaptureLogEntry*>(p);
    c.log_capacity = grown;
  }
  c.log[c.log_count++] = GteCaptureLogEntry{cell, *cell};
  byte = uint8_t(byte | bit);
}

}  // namespace

void psx_gte_set_geometry_correction(int on) {
  GteScreenCache& c = g_gte_screen;
  c.enabled = on != 0;
  c.lookups = c.hits = c.unrecorded = c.ambiguous = 0;
  if (c.enabled && c.cells == nullptr) {
    c.cells = static_cast<GteScreenCell*>(std::calloc(kGteScreenCells, sizeof(GteScreenCell)));
    if (c.cells == nullptr) c.enabled = false;
  }
  psx_gte_bump_generation();
  psx_ws_apply_pgxp_shadow();
}

bool psx_gte_geometry_correction_enabled() { return g_gte_screen.enabled; }

void psx_gte_geometry_correction_stats(uint32_t* lookups, uint32_t* hits, uint32_t* unrecorded,
                                       uint32_t* ambiguous) {
  const GteScreenCache& c = g_gte_screen;
  if (lookups != nullptr) *lookups = c.lookups;
  if (hits != nullptr) *hits = c.hits;
  if (unrecorded != nullptr) *unrecorded = c.unrecorded;
  if (ambiguous != nullptr) *ambiguous = c.ambiguous;
}

int psx_gte_lookup_screen_vertex(uint32_t sxy, int32_t* x, int32_t* y) { return screen_lookup(sxy, x, y, true); }
int psx_gte_peek_screen_vertex(uint32_t sxy, int32_t* x, int32_t* y) { return screen_lookup(sxy, x, y, false); }

void psx_gte_write_screen_vertex(int32_t x, int32_t y, uint32_t sxy) {
  GteScreenCache& c = g_gte_screen;
  if (g_gte_suspend.cache_suspend_count != 0 || g_gte_suspend.native_suspended != 0 || !c.enabled ||
      c.cells == nullptr || psx_pgxp_position_fallback() == 0)
    return;
  const int32_t sx = int16_t(uint16_t(sxy)), sy = int16_t(uint16_t(sxy >> 16));
  // A saturated coordinate says nothing about where the vertex really is.
  if (sx < -1023 || sx > 1022 || sy < -1023 || sy > 1022) return;
  const uint64_t index = uint64_t(sy + 1024) * kGteScreenSide + uint64_t(sx + 1024);
  GteScreenCell& cell = c.cells[index];
  if (c.depth > 0) capture_log(&cell, index);
  if (cell.generation == g_gte_suspend.generation) {
    if (cell.x != x || cell.y != y) cell.conflict = 1;
    return;
  }
  cell = GteScreenCell{x, y, g_gte_suspend.generation, 0};
}

// ---- Render-pass capture ------------------------------------------------------------

void psx_gte_pass_capture_begin() {
  GteScreenCache& c = g_gte_screen;
  psx_pgxp_checkpoint_begin();
  if (c.depth++ > 0) return;
  if (c.cells != nullptr && c.bitmap == nullptr) c.bitmap = static_cast<uint8_t*>(std::calloc(kGteScreenCells / 8, 1));
  c.log_count = 0;
  c.saved_generation = g_gte_suspend.generation;
  c.saved_cells = c.cells;
  c.saved_suspend_count = g_gte_suspend.cache_suspend_count;
  c.saved_deferred = g_gte_suspend.deferred_bump;
}

void psx_gte_pass_capture_end() {
  GteScreenCache& c = g_gte_screen;
  if (c.depth > 0 && --c.depth == 0) {
    for (uint32_t i = c.log_count; i-- > 0;) {
      const GteCaptureLogEntry& e = c.log[i];
      *e.cell = e.old;
      const uint64_t index = uint64_t(e.cell - c.saved_cells);
      c.bitmap[index >> 3] = uint8_t(c.bitmap[index >> 3] & ~(1u << (index & 7)));
    }
    c.log_count = 0;
    g_gte_suspend.cache_suspend_count = c.saved_suspend_count;
    g_gte_suspend.deferred_bump = c.saved_deferred;
    if (c.overflow) {
      c.overflow = false;
      psx_gte_bump_generation();
    } else if (c.cells == c.saved_cells && g_gte_suspend.generation >= c.saved_generation) {
      // Every cell the pass wrote was undone: what was current before the
      // pass is current again.
      g_gte_suspend.generation = c.saved_generation;
    } else {
      psx_gte_bump_generation();
    }
  }
  psx_pgxp_checkpoint_end();
}
