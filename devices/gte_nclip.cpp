// NCLIP (command 0x06): the console's signed screen area, PGXP's culling
// correction, and the precise sign records with their statistics that the
// widescreen sign-test sites rely on when clamped vertices could flip the
// integer area's sign.
#include "devices/gte_nclip.h"

#include <initializer_list>

#include "codegen_abi/current_function.h"
#include "devices/gte_caches.h"
#include "devices/gte_internal.h"
#include "devices/gte_view.h"
#include "devices/pgxp.h"
#include "frontend/frame_count.h"
#include "gpu/widescreen.h"
#include "overlay/overlay_shadow.h"

namespace {

constexpr GteNclipState nclip_defaults() {
  GteNclipState st{};
  st.exact = true;
  return st;
}

template <typename T>
inline int sign_of(T v) { return (v > 0) - (v < 0); }

inline bool tracking_suspended() { return psx_gte_native_suspended() || psx_gte_cache_suspended(); }

// Pairwise open addressing from a multiplicative hash; null when the table
// has no room for a new key.
GteNclipStatEntry* stat_slot(GteNclipStatEntry* table, uint32_t* dropped, uint32_t key) {
  uint32_t i = (key * 0x9E3779B1u) >> 24;
  for (int tried = 0; tried < kGteNclipStatEntries; tried += 2) {
    for (uint32_t j : {i, (i + 1) & 0xFF}) {
      GteNclipStatEntry& e = table[j];
      if (e.key == key) return &e;
      if (e.key == 0) {
        e.key = key;
        return &e;
      }
    }
    i = (i + 2) & 0xFF;
  }
  ++*dropped;
  return nullptr;
}

int stats_copy(const GteNclipStatEntry* table, GteNclipStatEntry* out, int capacity) {
  int n = 0;
  for (int i = 0; i < kGteNclipStatEntries && n < capacity; ++i)
    if (table[i].key != 0) out[n++] = table[i];
  return n;
}

bool record_applies(const GteNclipRecord& r, int32_t mac0) {
  return r.valid && r.edge_match && r.mac0 == mac0 && r.generation == psx_gte_cache_generation() &&
         !tracking_suspended();
}

}  // namespace

// Precise and integer positions agree and at least one vertex sits clamped
// at the screen edge, where the integer area may have the wrong sign.
bool gte_nclip_edge_match(const GteWork& w, const int32_t px[3], const int32_t py[3]) {
  const uint32_t h_half = psx_gte_effective_h(w.h) >> 1;
  bool any_clamped = false;
  for (int i = 0; i < 3; ++i) {
    const uint32_t depth = w.sz[i + 1];
    if (depth == 0 || depth < h_half) return false;
    if ((py[i] >> 16) != w.sy[i]) return false;
    const int32_t xi = px[i] >> 16;
    if (xi < -4095 || xi > 4095) return false;
    const bool clamped = (w.sx[i] == 1023 && px[i] >= (1024 << 16)) || (w.sx[i] == -1024 && px[i] < -(1024 << 16));
    if (!clamped && xi != w.sx[i]) return false;
    any_clamped |= clamped;
  }
  return any_clamped;
}

constinit GteNclipState g_gte_nclip = nclip_defaults();

void psx_gte_nclip_reset() { g_gte_nclip = nclip_defaults(); }

void psx_gte_nclip_invalidate_records() {
  g_gte_nclip.current.valid = false;
  g_gte_nclip.previous.valid = false;
}

void psx_gte_nclip(GteWork& w) {
  GteNclipState& st = g_gte_nclip;
  w.flag = 0;
  const int64_t sx0 = w.sx[0], sy0 = w.sy[0], sx1 = w.sx[1], sy1 = w.sy[1], sx2 = w.sx[2], sy2 = w.sy[2];
  const int64_t area = sx0 * (sy1 - sy2) + sx1 * (sy2 - sy0) + sx2 * (sy0 - sy1);
  gte_flag_mac0(w, area);
  int32_t m = int32_t(area);

  const bool suspended = tracking_suspended();
  uint32_t words[3];
  for (int i = 0; i < 3; ++i) words[i] = uint32_t(uint16_t(w.sx[i])) | uint32_t(uint16_t(w.sy[i])) << 16;

  // PGXP culling: a tracked area of the other sign replaces MAC0 when
  // culling is on; the disagreement is reported either way.
  if (psx_gte_geometry_correction_enabled() && !suspended && psx_overlay_shadow_in_progress() == 0) {
    int64_t precise = 0;
    if (psx_pgxp_nclip_precise(words, &precise) != 0 && precise != 0 && sign_of(precise) != sign_of(m)) {
      const bool correct = psx_pgxp_culling() != 0;
      if (correct) {
        uint64_t mag = precise < 0 ? uint64_t(0) - uint64_t(precise) : uint64_t(precise);
        uint64_t units = (mag + 0x80000000ull) >> 32;
        if (units < 1) units = 1;
        if (units > 0x7FFFFFFF) units = 0x7FFFFFFF;
        m = int32_t(sign_of(precise) * int64_t(units));
      }
      psx_pgxp_count_nclip(1, correct ? 1 : 0);
    }
  }

  st.previous = st.current;
  st.previous.valid = st.current.valid && !suspended;
  st.current.mac0 = m;
  st.current.valid = false;
  st.current.edge_match = false;

  if (psx_ws_extension_active() != 0 && !suspended) {
    int32_t px[3], py[3];
    bool all = true;
    for (int i = 0; i < 3 && all; ++i)
      all = psx_pgxp_vertex_lookup(0xFFFFFFFFu, words[i], w.sx[i], w.sy[i], &px[i], &py[i], nullptr) != 0;
    if (all) {
      ++st.hits;
      // Wrapping 64-bit arithmetic: lookups answer at most +-4095 px, far
      // inside the range, but a wild answer must not be undefined behaviour.
      const uint64_t a = uint64_t(int64_t(px[0]) - px[2]) * uint64_t(int64_t(py[1]) - py[0]);
      const uint64_t b = uint64_t(int64_t(py[2]) - py[0]) * uint64_t(int64_t(px[1]) - px[0]);
      const int64_t cross = int64_t(a + b);
      st.current.sign = int8_t(sign_of(cross));
      st.current.valid = true;
      st.current.generation = psx_gte_cache_generation();
      st.current.edge_match = gte_nclip_edge_match(w, px, py);
      const bool disagree = (m >= 0 && cross < 0) || (m <= 0 && cross > 0);
      if (disagree) ++st.disagreements;
      const uint32_t function = psx_current_function;
      const uint32_t key = function != 0 ? function : 1;
      if (GteNclipStatEntry* e = stat_slot(st.functions, &st.functions_dropped, key)) {
        ++e->count;
        if (disagree) ++e->a;
        bool edge_hit = false;
        for (int i = 0; i < 2; ++i)
          edge_hit |= w.sx[i] == -1024 || w.sx[i] == 1023 || w.sy[i] == -1024 || w.sy[i] == 1023;
        if (edge_hit) ++e->b;
        e->frame = uint32_t(psx_frame_count);
      }
    } else {
      ++st.fallbacks;
    }
  }
  w.mac[0] = m;
}

int psx_gte_nclip_precise_sign(int32_t mac0, int* sign) {
  const GteNclipRecord& r = g_gte_nclip.current;
  if (!record_applies(r, mac0)) return 0;
  if (sign != nullptr) *sign = r.sign;
  return 1;
}

int psx_gte_nclip_prev_precise_sign(int32_t mac0, int* sign) {
  const GteNclipRecord& r = g_gte_nclip.previous;
  if (!record_applies(r, mac0)) return 0;
  if (sign != nullptr) *sign = r.sign;
  return 1;
}

int psx_gte_nclip_site_sign(int32_t value, uint32_t site) {
  GteNclipState& st = g_gte_nclip;
  const int plain = sign_of(value);
  const bool matched = st.current.valid && st.current.mac0 == value;
  const int answer = st.exact && matched ? st.current.sign : plain;
  if (!tracking_suspended()) {
    if (GteNclipStatEntry* e = stat_slot(st.sites, &st.sites_dropped, site)) {
      ++e->count;
      if (!matched) ++e->b;
      else if (answer != plain) ++e->a;
      e->frame = uint32_t(psx_frame_count);
    }
  }
  return answer;
}

void psx_gte_set_nclip_exact(int on) { g_gte_nclip.exact = on != 0; }
int psx_gte_nclip_exact() { return g_gte_nclip.exact ? 1 : 0; }

void psx_gte_nclip_counters(uint64_t* hits, uint64_t* fallbacks, uint64_t* disagreements) {
  if (hits != nullptr) *hits = g_gte_nclip.hits;
  if (fallbacks != nullptr) *fallbacks = g_gte_nclip.fallbacks;
  if (disagreements != nullptr) *disagreements = g_gte_nclip.disagreements;
}

int psx_gte_nclip_func_stats(GteNclipStatEntry* out, int capacity) {
  return stats_copy(g_gte_nclip.functions, out, capacity);
}

int psx_gte_nclip_site_stats(GteNclipStatEntry* out, int capacity) {
  return stats_copy(g_gte_nclip.sites, out, capacity);
}

void psx_gte_nclip_stats_reset() {
  GteNclipState& st = g_gte_nclip;
  for (auto& e : st.functions) e = GteNclipStatEntry{};
  for (auto& e : st.sites) e = GteNclipStatEntry{};
  st.functions_dropped = st.sites_dropped = 0;
}
