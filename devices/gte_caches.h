// The GTE's render-pass side: the switches that suspend PGXP tracking while
// native overlay code runs or while screen-vertex cache use is suspended,
// the screen-vertex cache (geometry correction) with its render-pass undo
// log, the source-vertex cache, and the forwarders between the GTE and PGXP.
// Main thread only; nothing here is saved in a save state.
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

// ---- Screen-vertex cache (geometry correction) ----
// Cell (SX, SY), SX and SY in -1024..1023: row SY + 1024, column SX + 1024.
struct GteScreenCell {
  int32_t x, y;         // screen sums, 16.16 with OFX/OFY
  uint32_t generation;  // current only when equal to the cache generation
  uint32_t conflict;    // 1: two different sums met here in one generation
};
static_assert(sizeof(GteScreenCell) == 16);
constexpr uint32_t kGteScreenSide = 2048;
constexpr uint32_t kGteScreenCells = kGteScreenSide * kGteScreenSide;  // 64 MiB

struct GteCaptureLogEntry {
  GteScreenCell* cell;
  GteScreenCell old;
};

struct GteScreenCache {
  bool enabled;           // geometry correction is on
  GteScreenCell* cells;   // allocated zeroed on the first enable, never freed while running
  uint32_t lookups, hits, unrecorded, ambiguous;  // lookup statistics
  // Render-pass capture (undo log).
  uint32_t depth;                  // capture nesting
  uint8_t* bitmap;                 // one bit per cell, cells already logged
  GteCaptureLogEntry* log;         // heap, 0x4000 entries at first, doubling
  uint32_t log_count, log_capacity;
  bool overflow;                   // a write went unlogged
  uint32_t saved_generation;       // at the outermost begin
  GteScreenCell* saved_cells;
  uint32_t saved_suspend_count;
  bool saved_deferred;
};
extern GteScreenCache g_gte_screen;

void psx_gte_set_geometry_correction(int on);
bool psx_gte_geometry_correction_enabled();
void psx_gte_geometry_correction_stats(uint32_t* lookups, uint32_t* hits, uint32_t* unrecorded,
                                       uint32_t* ambiguous);
// sxy: packed SXY word.  1 with the 16.16 sums of that position.
int psx_gte_lookup_screen_vertex(uint32_t sxy, int32_t* x, int32_t* y);
int psx_gte_peek_screen_vertex(uint32_t sxy, int32_t* x, int32_t* y);
// Records the full-precision screen sums (16.16) of a projected vertex.
void psx_gte_write_screen_vertex(int32_t x, int32_t y, uint32_t sxy);

// Render passes: begin when they take a checkpoint, end when they restore it.
void psx_gte_pass_capture_begin();
void psx_gte_pass_capture_end();

// ---- Source-vertex cache ----
struct GteSourceRecord {
  uint32_t hash;            // FNV-1a of the return address and the vertex
  uint32_t return_address;  // physical return address of the projecting call
  int32_t view_x, view_y, view_z;
  int32_t effective_h;
};
void psx_gte_set_source_cache(int on);
bool psx_gte_source_cache_enabled();
// Up to two view-space sources of a screen position (0..2).
int psx_gte_lookup_source_vertices(uint32_t sxy, GteSourceRecord out[2]);
// Records the view-space source of a projected vertex.
void psx_gte_record_source_vertex(const GteWork& w, uint32_t sxy, uint32_t return_address,
                                  const int16_t vector[3]);

// Back to start-up values, caches freed (tests).
void psx_gte_caches_reset();
