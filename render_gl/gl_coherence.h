// CPU and GL VRAM coherence: the regions that say which copy of VRAM is
// stale (`vram_raw_stale_rect`, `stencil_dirty_rect`, the pending
// readback), the 16 x 16 tile map of changed GL content, the list of
// CPU-written rectangles waiting for upload, the 24-bit (movie) display
// tracking in which GL steps aside, and the coherence ring of diagnostics.
// Also the upload, refresh and readback steps that move words between the
// CPU VRAM, `vram_raw` and `hr_surface`.
#pragma once
#include <cstdint>

// Native VRAM pixels, inclusive bounds; valid 0 = empty.
struct GlRect {
  int32_t x0, y0, x1, y1;
  uint8_t valid;
};

// Coherence ring entry kinds (the names `gl_coh_ring` prints).
enum GlCoherenceKind : uint8_t {
  kCohFlush = 1, kCohFill = 2, kCohCopySrc = 3, kCohCopy = 4, kCohDraw = 5, kCohPack = 6,
  kCohEnsure = 7, kCohPresent = 8, kCohUpload = 9, kCohPeek = 10, kCohDiff = 11,
};

struct GlCoherenceEntry {
  uint32_t frame;  // low bits of the frame counter when written
  uint8_t kind;    // GlCoherenceKind
  uint8_t spare;
  int16_t x0, y0, x1, y1;
  uint8_t spare2[2];
};
static_assert(sizeof(GlCoherenceEntry) == 16, "coherence ring entries are 16 bytes");

constexpr int32_t kGlUploadListMax = 16;
constexpr uint32_t kGlCoherenceRingSize = 65536;

struct GlCoherenceState {
  GlRect vram_raw_stale_rect;    // GL drawing since vram_raw was refreshed from hr_surface
  GlRect stencil_dirty_rect;     // drawn above scale 1 since the last full stencil refresh
  uint8_t stencil_current;       // the mask-bit stencil matches the colour alpha
  GlRect readback_rect;          // GL drawing the CPU VRAM does not have yet
  uint8_t readback_pending;
  uint64_t gpu_tile_map[32];     // bit (x >> 4) of row (y >> 4): GL content changed
  GlRect upload_list[kGlUploadListMax];  // CPU-written rectangles GL has not received
  int32_t upload_count;
  uint8_t d24_tracking;          // the display was 24-bit at the last draw prologue
  GlRect d24_area;               // displayed 24-bit area to clear when the display leaves 24-bit
  uint8_t d24_clear_request;
  uint64_t prims_noted;          // primitives reported through psx_gl_note_prim_bounds
  uint64_t tile_map_updates;
  uint32_t frame_prims;          // per frame (presentation reads and resets it)
  uint32_t frame_prims_capped;   // the same, stopping at 200
  uint64_t ring_count;           // coherence entries ever written
};

extern GlCoherenceState g_gl_coherence;

// Set-up's reset: empty regions, readback state and upload list, stencil
// current, every tile bit set.
void psx_gl_coherence_reset();
void psx_gl_draw_prologue();
void psx_gl_note_prim_bounds(const float* xs, const float* ys, int32_t count);
void psx_gl_readback_pending();
void psx_gl_queue_cpu_upload_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void psx_gl_queue_cpu_upload_wrapped(int32_t x, int32_t y, int32_t w, int32_t h);
void psx_gl_tile_map_set(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t set);
void psx_gl_tile_map_set_all();
// Uploads every listed CPU rectangle into vram_raw and hr_surface (the
// stencil mirroring the mask bit) and empties the list.
void psx_gl_flush_cpu_uploads_now();
// Refreshes vram_raw over vram_raw_stale_rect.
void psx_gl_pbo_upload();
void psx_gl_coherence_log(uint8_t kind, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
[[nodiscard]] uint64_t coh_total();
[[nodiscard]] int32_t coh_get(uint64_t index, GlCoherenceEntry* out);
// Grows a rectangle to cover another (given inclusive, already clamped).
void gl_rect_widen(GlRect* r, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// The CPU-authoritative dual raster (the software rasterizer at 1x is the
// authority, GL only presents) and HD texture mode (software pass at 1x, no
// readback).  Switching HD texture mode on first reads GL drawing back;
// switching it off uploads the whole CPU VRAM into GL again.
void set_cpu_auth_dual(int32_t on);
void set_hd_texture_mode(int32_t on);

// Adds the displayed 24-bit area to the remembered movie area (cleared in
// the GL surfaces when the display leaves 24-bit mode).
void psx_video_d24_area_extend();
// Whether an upload of (x, y, w, h) is a movie frame for the 24-bit display.
[[nodiscard]] bool gl_upload_is_movie_frame(int32_t x, int32_t y, int32_t w, int32_t h);
