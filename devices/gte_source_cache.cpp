// The source-vertex cache: for each screen position the GTE produced in the
// last few frames, up to two view-space vertices it came from (the GPU asks
// it when it needs the geometry behind a screen vertex).  Cells age out
// after four frames; a position reached by two far-apart sources in one
// frame is marked as a conflict and answers nothing.
#include <cstdlib>
#include <cstring>

#include "devices/gte_caches.h"
#include "devices/gte_internal.h"
#include "devices/gte_view.h"
#include "frontend/frame_count.h"

namespace {

// Cell: records A and B and a stamp ((frame + 1) AND 0x7FFFFFFF) << 1 with
// bit 0 the conflict bit.
struct SourceCell {
  uint32_t a, b, stamp;
};
static_assert(sizeof(SourceCell) == 12);

// Ring record; valid for number n only while sequence == n.
struct SourceRing {
  uint32_t sequence;
  GteSourceRecord r;
};
static_assert(sizeof(SourceRing) == 28);

constexpr uint32_t kRingRecords = 0x20000;
constexpr uint32_t kSide = kGteScreenSide;

struct SourceCache {
  SourceCell* cells;   // kSide * kSide, or null while off
  SourceRing* ring;    // kRingRecords, allocated with the cells
  uint32_t sequence;   // last handed out; 0 is skipped
};
SourceCache g_source;

inline int64_t index_of(uint32_t sxy) {
  const int32_t sx = int16_t(uint16_t(sxy)), sy = int16_t(uint16_t(sxy >> 16));
  if (sx < -1024 || sx > 1023 || sy < -1024 || sy > 1023) return -1;
  return int64_t(sy + 1024) * kSide + (sx + 1024);
}

inline const SourceRing* valid(uint32_t n) {
  if (n == 0) return nullptr;
  const SourceRing& e = g_source.ring[n & (kRingRecords - 1)];
  return e.sequence == n ? &e : nullptr;
}

inline bool near(const GteSourceRecord& a, const GteSourceRecord& b) {
  auto close = [](int32_t p, int32_t q) { return int64_t(p) - q <= 2 && int64_t(q) - p <= 2; };
  return close(a.view_x, b.view_x) && close(a.view_y, b.view_y) && close(a.view_z, b.view_z);
}

uint32_t fnv1a(uint32_t return_address, const int16_t v[3]) {
  uint8_t bytes[16];
  std::memcpy(bytes, &return_address, 4);  // little-endian host
  for (int i = 0; i < 3; ++i) {
    const uint16_t u = uint16_t(v[i]);
    bytes[4 + 4 * i] = uint8_t(u);
    bytes[5 + 4 * i] = uint8_t(u >> 8);
    bytes[6 + 4 * i] = 0;
    bytes[7 + 4 * i] = 0;
  }
  uint32_t h = 0x811C9DC5u;
  for (uint8_t b : bytes) h = (h ^ b) * 0x01000193u;
  return h == 0 ? 1 : h;
}

}  // namespace

void psx_gte_source_cache_reset() {
  std::free(g_source.cells);
  std::free(g_source.ring);
  g_source = SourceCache{};
}

void psx_gte_set_source_cache(int on) {
  if (on == 0) {
    psx_gte_source_cache_reset();
    return;
  }
  if (g_source.cells != nullptr) return;
  g_source.cells = static_cast<SourceCell*>(std::calloc(size_t(kSide) * kSide, sizeof(SourceCell)));
  g_source.ring = static_cast<SourceRing*>(std::calloc(kRingRecords, sizeof(SourceRing)));
  if (g_source.cells == nullptr || g_source.ring == nullptr) psx_gte_source_cache_reset();
}

bool psx_gte_source_cache_enabled() { return g_source.cells != nullptr; }

void psx_gte_record_source_vertex(const GteWork& w, uint32_t sxy, uint32_t return_address, const int16_t vector[3]) {
  if (g_source.cells == nullptr) return;
  const int64_t i = index_of(sxy);
  if (i < 0) return;
  uint32_t seq = ++g_source.sequence;
  if (seq == 0) seq = g_source.sequence = 1;
  SourceRing& slot = g_source.ring[seq & (kRingRecords - 1)];
  slot.sequence = seq;
  slot.r.hash = fnv1a(return_address, vector);
  slot.r.return_address = return_address;
  int32_t* view[3] = {&slot.r.view_x, &slot.r.view_y, &slot.r.view_z};
  for (int r = 0; r < 3; ++r) {
    const int64_t sum = (int64_t(w.tr[r]) << 12) + int64_t(w.rt[r][0]) * vector[0] + int64_t(w.rt[r][1]) * vector[1] +
                        int64_t(w.rt[r][2]) * vector[2];
    *view[r] = int32_t(sum >> 12);
  }
  slot.r.effective_h = int32_t(psx_gte_effective_h(w.h));

  const uint32_t g = uint32_t(psx_frame_count + 1) & 0x7FFFFFFFu;
  SourceCell& cell = g_source.cells[i];
  if ((cell.stamp >> 1) != g) {
    cell = SourceCell{seq, 0, g << 1};
    return;
  }
  if (const SourceRing* a = valid(cell.a); a != nullptr && near(a->r, slot.r)) {
    if (slot.r.hash < a->r.hash) cell.a = seq;
    return;
  }
  if (cell.b != 0) {
    const SourceRing* b = valid(cell.b);
    if (b == nullptr || !near(b->r, slot.r)) cell.stamp |= 1;
    else if (slot.r.hash < b->r.hash) cell.b = seq;
    return;
  }
  cell.b = seq;
}

int psx_gte_lookup_source_vertices(uint32_t sxy, GteSourceRecord out[2]) {
  if (g_source.cells == nullptr) return 0;
  const int64_t i = index_of(sxy);
  if (i < 0) return 0;
  const SourceCell& cell = g_source.cells[i];
  if (cell.a == 0 || (cell.stamp & 1) != 0) return 0;
  const uint32_t frame = uint32_t(psx_frame_count);
  if (((frame - (cell.stamp >> 1) + 1) & 0x7FFFFFFFu) > 4) return 0;
  int n = 0;
  if (const SourceRing* a = valid(cell.a)) out[n++] = a->r;
  if (const SourceRing* b = valid(cell.b)) out[n++] = b->r;
  return n;
}
