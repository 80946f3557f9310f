// The GTE's projection settings (GteViewState): the render passes' extra
// view transform and projection, the field-of-view scale of H, the
// widescreen squeeze of screen X, the experimental dome stretch of far
// geometry with its statistics and probe, and the title configuration's
// fov_scale reader.  All main-thread; nothing here is saved in a save state.
#pragma once
#include <cstdint>

// The view record as render passes hand it over (all i32, this order).
struct GteViewRecord {
  int32_t size;                 // 0: no view transform; otherwise 76
  int32_t matrix[9];            // row-major, 4.12
  int32_t translation[3];       // TX, TY, TZ in GTE translation units
  int32_t projection_override;  // non-zero: screen positions from the scales below
  int32_t reference_h;          // 0, or the H the scales were made for
  int32_t scale_x, scale_y;     // 16.16
  int32_t offset_x, offset_y;   // 16.16, added like OFX/OFY
};
static_assert(sizeof(GteViewRecord) == 76);

struct GteDomeProbeEntry {
  uint32_t return_address;  // physical guest return address of the projecting call
  uint32_t count;           // 0 = free entry
  int32_t max_sz3;
};

constexpr int kGteDomeSitesMax = 32;
constexpr int kGteDomeProbeEntries = 48;

struct GteViewState {
  GteViewRecord record;            // installed by render passes [all 0]
  bool matrix_active;              // record size != 0 and matrix not the identity
  int32_t view_translation[3];     // copy of the record's translation, settable alone
  int32_t aspect_mul, aspect_div;  // screen X *= mul / div [1, 1]
  int32_t fov_mul, fov_div;        // H *= mul / div [1, 1]
  bool dome_on;                    // [false]
  int32_t dome_mul, dome_div;      // far-geometry X stretch [1, 1]
  uint32_t dome_sites[kGteDomeSitesMax];  // physical call sites of dome projections
  int32_t dome_site_count;
  int32_t far_threshold;           // SZ3 at or above which a vertex is far [900]
  int32_t far_min, far_max;        // SZ3 range of tested vertices [0x7FFFFFFF, 0]
  int32_t far_tested, far_count;   // vertices tested / found far
  bool dome_probe_on;              // [false]
  int32_t dome_probe_threshold;    // [4000]
  GteDomeProbeEntry dome_probe[kGteDomeProbeEntries];
  bool netplay_note_printed;       // latch of the one-time netplay message
};
extern GteViewState g_gte_view;

// Back to the start-up defaults (tests).
void psx_gte_view_reset();

// The effective projection distance h' for a register H (used unsigned).
uint32_t psx_gte_effective_h(uint32_t h);

// Aspect squeeze: (width, height) -> multiplier 4*height / divisor 3*width,
// reduced; non-positive input gives 1 / 1.  Returns the divisor, or whether
// width > 0 for non-positive input.
int psx_gte_set_aspect_ratio(int width, int height);
// The fov ratio; non-positive input gives 1 / 1.
void psx_gte_set_fov_ratio(int multiplier, int divisor);
// Reads [video] fov_scale from the title configuration (TOML); 1.0 when
// absent, 1.0 with a one-line message on stderr when invalid.
double psx_gte_read_fov_scale(const char* path);

void psx_gte_set_far_threshold(int32_t threshold);
int32_t psx_gte_far_threshold();
// Reads and resets the far statistics; min reads 0 when nothing was tested.
void psx_gte_far_stats(int32_t* min, int32_t* max, int32_t* tested, int32_t* far_count);

void psx_gte_set_dome(int on, int32_t num, int32_t den);
void psx_gte_set_dome_sites(const uint32_t* list, int count);
void psx_gte_set_dome_probe(int on, int32_t threshold);
int psx_gte_dome_probe_read(uint32_t* addresses, uint32_t* counts, int32_t* max_sz3, int capacity);

// The render passes' view transform.
void psx_gte_set_view_transform(const GteViewRecord* record);
void psx_gte_get_view_transform(GteViewRecord* out);
void psx_gte_set_view_translation(int32_t x, int32_t y, int32_t z);
void psx_gte_get_view_translation(int32_t* x, int32_t* y, int32_t* z);
