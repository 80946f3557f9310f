// NCLIP's precise sign records: the sign of the last two NCLIPs computed
// from precise screen positions while the widescreen view is extended, the
// queries the widescreen sign-test sites use, and the statistics behind the
// debug command nclip_stats.  Main thread only; nothing is saved.
#pragma once
#include <cstdint>

struct GteNclipRecord {
  bool valid;           // a precise sign was computed for this NCLIP
  int32_t mac0;         // the MAC0 this NCLIP produced (after the PGXP correction)
  int8_t sign;          // -1, 0, 1 from the precise positions
  bool edge_match;      // precise and integer positions agree, one vertex clamped at the edge
  uint32_t generation;  // screen-vertex cache generation when the sign was computed
};

struct GteNclipStatEntry {
  uint32_t key;  // 0 = free
  uint32_t count;
  uint32_t a;
  uint32_t b;
  uint32_t frame;  // low 32 bits of the frame counter
};

constexpr int kGteNclipStatEntries = 256;

struct GteNclipState {
  GteNclipRecord current;   // written by every NCLIP
  GteNclipRecord previous;  // the record before it
  bool exact;               // site_sign may replace a sign by the precise one [on]
  uint64_t hits;            // precise signs computed
  uint64_t fallbacks;       // a precise sign was wanted but a lookup failed
  uint64_t disagreements;   // the precise sign disagreed with MAC0's
  GteNclipStatEntry functions[kGteNclipStatEntries];  // a = disagreements, b = edge hits
  GteNclipStatEntry sites[kGteNclipStatEntries];      // a = sign replaced, b = no record matched
  uint32_t functions_dropped;
  uint32_t sites_dropped;
};
extern GteNclipState g_gte_nclip;

// Back to start-up values (tests).
void psx_gte_nclip_reset();
// Both records become invalid (every cache generation bump).
void psx_gte_nclip_invalidate_records();

// 1 with the record's precise sign when it applies to this MAC0, else 0.
int psx_gte_nclip_precise_sign(int32_t mac0, int* sign);
int psx_gte_nclip_prev_precise_sign(int32_t mac0, int* sign);
// The sign of value, or the current record's precise sign when exact is on
// and the record matches; counted per site.
int psx_gte_nclip_site_sign(int32_t value, uint32_t site);
void psx_gte_set_nclip_exact(int on);
int psx_gte_nclip_exact();
void psx_gte_nclip_counters(uint64_t* hits, uint64_t* fallbacks, uint64_t* disagreements);
int psx_gte_nclip_func_stats(GteNclipStatEntry* out, int capacity);
int psx_gte_nclip_site_stats(GteNclipStatEntry* out, int capacity);
// Clears both tables and drop counters (not the three counters).
void psx_gte_nclip_stats_reset();
