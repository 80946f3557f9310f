// The GTE's render-pass side: the switches that suspend PGXP tracking while
// native overlay code runs or while screen-vertex cache use is suspended,
// the screen-vertex cache generation that NCLIP's sign records are tied to,
// and the vertex caches' entry points.  (The caches themselves come with
// precise geometry; until then geometry correction and the source-vertex
// cache stay off.)
#pragma once
#include <cstdint>

struct GteWork;

struct GteSuspendState {
  uint32_t native_suspended;    // 1 while PGXP tracking is suspended for native code; begin/end below
  uint32_t cache_suspend_count; // nesting of suspended screen-vertex cache use; begin/end below
  bool deferred_bump;           // a generation bump was asked for while the count was not 0
  uint32_t generation;          // screen-vertex cache generation, starts at 1; bumped below
};
extern GteSuspendState g_gte_suspend;

inline bool psx_gte_native_suspended() { return g_gte_suspend.native_suspended != 0; }
inline bool psx_gte_cache_suspended() { return g_gte_suspend.cache_suspend_count != 0; }
inline uint32_t psx_gte_cache_generation() { return g_gte_suspend.generation; }

// Invalidates both NCLIP records and advances the generation (wrapping to 1).
void psx_gte_bump_generation();
// The same, or deferred until the cache suspension ends.
void psx_gte_request_generation_bump();

// Native overlay code: begin answers 0 when already suspended, else
// suspends PGXP one level and answers 1; end undoes it.
int psx_pgxp_begin_native_suspend();
void psx_pgxp_end_native_suspend();
// Screen-vertex cache use, nested.
void psx_gte_begin_cache_suspend();
void psx_gte_end_cache_suspend();

// After a store of SXY0-SXYP (registers 12-15) to guest memory.
void psx_pgxp_note_sxy_write(uint32_t address, uint32_t reg);

// The GPU's precise-vertex question: 0 while cache use is suspended,
// otherwise PGXP's vertex lookup with the same arguments.
int psx_pgxp_lookup_vertex(uint32_t address, uint32_t word, int32_t ix, int32_t iy, int32_t* x, int32_t* y,
                           int16_t* z);

// Vertex caches.
bool psx_gte_geometry_correction_enabled();
bool psx_gte_source_cache_enabled();
// Records the full-precision screen sums (16.16) of a projected vertex.
void psx_gte_write_screen_vertex(int32_t x, int32_t y, uint32_t sxy);
// Records the view-space source of a projected vertex.
void psx_gte_record_source_vertex(const GteWork& w, uint32_t sxy, uint32_t return_address,
                                  const int16_t vector[3]);

// Back to start-up values (tests).
void psx_gte_caches_reset();
