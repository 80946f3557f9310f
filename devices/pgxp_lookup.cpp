// PGXP vertex lookups: whether a GPU vertex word at a guest address has a
// precise position (from the memory shadow, or the screen-vertex cache as a
// fallback), the agreement and tolerance tests that keep a precise value
// tied to the integer coordinates, and the GPU's counters.
#include <cmath>
#include <cstring>

#include "devices/gte_caches.h"
#include "devices/pgxp_internal.h"

namespace {

// One coordinate of psx_pgxp_check_precise: h the caller's coordinate,
// half the word's halfword.
bool coordinate_agrees(int32_t p, int32_t h, uint32_t half, bool deviates) {
  PgxpForm form = PgxpForm::kStrict;
  if (deviates) {
    form = PgxpForm::kDeviation;
  } else if (g_pgxp.preserve_projection != 0 && h >= -1023 && h <= 1022) {
    const uint32_t sign_bits = h < 0 ? 0x1800u : 0u;
    if ((half & 0x1800u) == sign_bits) form = PgxpForm::kWindow;
  }
  return pgxp_agrees(p, h, form);
}

float distance(int32_t p, int32_t h, bool deviates) {
  const float d = float(double(int64_t(p) - int64_t(h) * 65536) / 65536.0);
  if (!deviates) return std::fabs(d);
  if (d < 0) return -d;
  if (d > 1) return d - 1;
  return 0.0f;  // [0, 1] is the deviation's own interval
}

void record_miss(uint32_t address, uint32_t word, const PgxpCell* c, bool live, uint8_t reason) {
  const uint64_t seq = g_pgxp.miss_total++;
  PgxpMissRecord& r = g_pgxp_miss_ring[seq & (kPgxpMissRingRecords - 1)];
  r.sequence = seq;
  r.address = address;
  r.packet = word;
  r.shadow = c != nullptr ? c->value : 0;
  r.flags = c != nullptr ? uint8_t(c->flags) : 0;
  r.live = live ? 1 : 0;
  r.reason = reason;
}

// Moves a precise value onto the GPU's coordinate when the GPU sign-extended
// the halfword from 11 bits.
inline int32_t rebase(int32_t p, int32_t i, uint32_t half) {
  const int32_t e11 = int32_t(half << 21) >> 21;
  const int32_t e16 = pgxp_sext16(half);
  const uint32_t top = half & 0xF800u;
  if (i == e11 && i != e16 && top != 0 && top != 0xF800u) return int32_t(uint32_t(p) + (uint32_t(i - e16) << 16));
  return p;
}

int vertex_lookup(uint32_t address, uint32_t word, int32_t ix, int32_t iy, int32_t* ox, int32_t* oy, int16_t* oz,
                  bool probe) {
  PgxpStats& st = g_pgxp.stats;
  auto count = [probe](uint64_t& c) {
    if (!probe) ++c;
  };
  count(st.lookups);
  int result = 0;
  int32_t x = 0, y = 0;
  int16_t z = 0;
  uint16_t flags = 0;
  bool fallback = true;
  if (address != 0xFFFFFFFFu && g_pgxp.enabled != 0) {
    const PgxpCell* c = pgxp_map(address, nullptr);
    if (c != nullptr && pgxp_current(*c)) {
      const uint16_t xy = c->flags & (kPgxpXValid | kPgxpYValid);
      if (xy == (kPgxpXValid | kPgxpYValid) && c->value == word) {
        x = c->x, y = c->y;
        z = (c->flags & kPgxpZValid) != 0 ? c->z : 0;
        flags = c->flags;
        result = 2;
        fallback = false;
      } else if (xy != 0) {
        count(st.value_mismatch);
      }
    }
  }
  if (fallback) {
    int32_t fx = 0, fy = 0;
    const bool found = g_pgxp.position_fallback != 0 &&
                       (probe ? psx_gte_peek_screen_vertex(word, &fx, &fy) : psx_gte_lookup_screen_vertex(word, &fx, &fy)) != 0;
    if (found) {
      x = fx, y = fy;
      result = 1;
    } else {
      count(st.native);
    }
  }
  if (result != 0) {
    x = rebase(x, ix, word & 0xFFFF);
    y = rebase(y, iy, word >> 16);
    switch (psx_pgxp_check_precise(x, y, ix, iy, word, flags)) {
      case 0:
        count(result == 2 ? st.dataflow_hit : st.fallback_hit);
        if (z != 0) count(st.w_valid);
        if (ox != nullptr) *ox = x;
        if (oy != nullptr) *oy = y;
        if (oz != nullptr) *oz = z;
        return result;
      case 1:
        count(st.trunc_reject);
        count(st.native);
        z = 0;
        break;
      default:
        count(st.tolerance_reject);
        count(st.native);
        if (z != 0) count(st.depth_only);
        break;
    }
  }
  if (ox != nullptr) *ox = int32_t(uint32_t(ix) << 16);
  if (oy != nullptr) *oy = int32_t(uint32_t(iy) << 16);
  if (oz != nullptr) *oz = z;
  return 0;
}

}  // namespace

int psx_pgxp_check_precise(int32_t x, int32_t y, int32_t ix, int32_t iy, uint32_t word, uint16_t flags) {
  const bool xd = (flags & kPgxpXDeviates) != 0, yd = (flags & kPgxpYDeviates) != 0;
  if (!coordinate_agrees(x, ix, word & 0xFFFF, xd)) return 1;
  if (!coordinate_agrees(y, iy, word >> 16, yd)) return 1;
  const float tol = g_pgxp.tolerance;
  if (!(tol >= 0.0f)) return 0;  // negative or not a number: agreement only
  if (tol < distance(x, ix, xd)) return 2;
  if (tol < distance(y, iy, yd)) return 2;
  return 0;
}

int psx_pgxp_word_lookup(uint32_t address, uint32_t word, int32_t* x, int32_t* y, uint16_t* z) {
  PgxpStats& st = g_pgxp.stats;
  if (g_pgxp.enabled == 0) return 0;
  ++st.word_lookups;
  const PgxpCell* c = pgxp_map(address, nullptr);
  if (c == nullptr || !pgxp_current(*c)) {
    ++st.word_untracked;
    record_miss(address, word, c, false, 1);
    return 0;
  }
  if (c->value != word) {
    ++st.word_mismatch;
    record_miss(address, word, c, true, 2);
    return 0;
  }
  if ((c->flags & (kPgxpXValid | kPgxpYValid)) != (kPgxpXValid | kPgxpYValid)) {
    ++st.word_partial;
    record_miss(address, word, c, true, 3);
    return 0;
  }
  const bool has_z = (c->flags & kPgxpZValid) != 0;
  if (x != nullptr) *x = c->x;
  if (y != nullptr) *y = c->y;
  if (z != nullptr) *z = has_z ? uint16_t(c->z) : 0;
  if (has_z && c->z != 0) {
    ++st.word_hit;
    return 1;
  }
  ++st.word_no_z;
  record_miss(address, word, c, true, 4);
  return 0;
}

int psx_pgxp_vertex_lookup(uint32_t address, uint32_t word, int32_t ix, int32_t iy, int32_t* x, int32_t* y,
                           int16_t* z) {
  return vertex_lookup(address, word, ix, iy, x, y, z, false);
}

int psx_pgxp_vertex_probe(uint32_t address, uint32_t word, int32_t ix, int32_t iy) {
  return vertex_lookup(address, word, ix, iy, nullptr, nullptr, nullptr, true);
}

int psx_pgxp_word_perspective(uint32_t address, uint32_t word, float out[4]) {
  const PgxpCell* c = pgxp_map(address, nullptr);
  if (c == nullptr || g_pgxp.enabled == 0 || g_pgxp.projection_correction == 0 || !pgxp_current(*c) ||
      c->value != word)
    return 0;
  const uint16_t need = kPgxpXValid | kPgxpYValid | kPgxpPerspValid;
  if ((c->flags & need) != need) return 0;
  if (out != nullptr) std::memcpy(out, c->perspective, sizeof c->perspective);
  return 1;
}

void psx_pgxp_count_triangle(int precise_vertices) {
  PgxpStats& st = g_pgxp.stats;
  if (precise_vertices >= 3) ++st.tri_precise;
  else if (precise_vertices <= 0) ++st.tri_native;
  else ++st.tri_mixed;
}

void psx_pgxp_count_rect(int bypass) {
  if (bypass != 0) ++g_pgxp.stats.rect_bypass;
  else ++g_pgxp.stats.rect_partial;
}

void psx_pgxp_count_nclip(int disagree, int corrected) {
  if (disagree != 0) ++g_pgxp.stats.nclip_disagree;
  if (corrected != 0) ++g_pgxp.stats.nclip_corrected;
}
