// The GTE's suspension switches and the screen-vertex cache generation.
// Native overlay code suspends PGXP tracking (it bypasses the tracking
// hooks, so shadows would go stale); overlay cross-checks suspend cache use.
// A generation bump invalidates NCLIP's sign records along with the cache.
#include "devices/gte_caches.h"

#include "devices/gte_nclip.h"
#include "devices/pgxp.h"

constinit GteSuspendState g_gte_suspend = {0, 0, false, 1};

void psx_gte_caches_reset() { g_gte_suspend = GteSuspendState{0, 0, false, 1}; }

void psx_gte_bump_generation() {
  psx_gte_nclip_invalidate_records();
  if (++g_gte_suspend.generation == 0) g_gte_suspend.generation = 1;
}

void psx_gte_request_generation_bump() {
  if (g_gte_suspend.cache_suspend_count != 0) g_gte_suspend.deferred_bump = true;
  else psx_gte_bump_generation();
}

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
