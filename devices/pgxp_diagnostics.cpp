// PGXP diagnostics for the debug port: the counters, the miss, store and
// triangle rings, shadow queries, the ring sources, and the address tags of
// this title's data window.  Rings count every record ever written; a reader
// takes the last min(total, capacity).
#include <cstring>

#include "devices/pgxp_internal.h"

// BSS rings: committed by the OS only once records are written.
PgxpMissRecord g_pgxp_miss_ring[kPgxpMissRingRecords];
namespace {
PgxpTriRecord g_tri_ring[kPgxpTriRingRecords];
}  // namespace

const char* const kPgxpStatNames[27] = {
    "lookups", "dataflow_hit", "fallback_hit", "native", "value_mismatch", "trunc_reject", "tolerance_reject",
    "depth_only", "w_valid", "produced", "swc2_stores", "ppp_produced", "ppp_window_fallback", "tri_precise",
    "tri_mixed", "tri_native", "rect_bypass", "rect_partial", "nclip_precise", "nclip_disagree", "nclip_corrected",
    "lookups", "hit", "untracked", "mismatch", "partial", "no_z"};

void pgxp_store_record(uint32_t address, uint32_t value, uint8_t op, uint8_t reg, bool src_live,
                       uint16_t src_flags, const PgxpCell* dst) {
  PgxpShadowState& s = g_pgxp;
  if (s.store_ring == nullptr) return;
  const uint64_t seq = s.store_total++;
  PgxpStoreRecord& r = s.store_ring[seq & (kPgxpStoreRingRecords - 1)];
  r.sequence = seq;
  r.frame = s.frame_source != nullptr ? *s.frame_source : 0;
  r.pc = s.pc_source != nullptr ? *s.pc_source : 0;
  r.address = address;
  r.value = value;
  r.op = op;
  r.reg = reg;
  r.src_live = src_live ? 1 : 0;
  r.zero = 0;
  r.src_flags = src_flags;
  r.dst_flags = pgxp_current(*dst) ? dst->flags : 0;
  r.x = dst->x;
  r.y = dst->y;
}

void psx_pgxp_tri_ring_push(const PgxpTriRecord* record) {
  PgxpTriRecord& r = g_tri_ring[g_pgxp.tri_total & (kPgxpTriRingRecords - 1)];
  r = *record;
  r.sequence = g_pgxp.tri_total;
  r.pass = g_pgxp.checkpoint.depth > 0 ? 1 : 0;
  ++g_pgxp.tri_total;
}

void psx_pgxp_stats_copy(PgxpStats* out) {
  if (out != nullptr) *out = g_pgxp.stats;
}

uint64_t psx_pgxp_tri_ring(const PgxpTriRecord** records, uint32_t* capacity) {
  if (records != nullptr) *records = g_tri_ring;
  if (capacity != nullptr) *capacity = kPgxpTriRingRecords;
  return g_pgxp.tri_total;
}

uint64_t psx_pgxp_miss_ring(const PgxpMissRecord** records, uint32_t* capacity) {
  if (records != nullptr) *records = g_pgxp_miss_ring;
  if (capacity != nullptr) *capacity = kPgxpMissRingRecords;
  return g_pgxp.miss_total;
}

uint64_t psx_pgxp_store_ring(const PgxpStoreRecord** records, uint32_t* capacity) {
  const bool present = g_pgxp.store_ring != nullptr;
  if (records != nullptr) *records = g_pgxp.store_ring;
  if (capacity != nullptr) *capacity = present ? kPgxpStoreRingRecords : 0;
  return present ? g_pgxp.store_total : 0;
}

int psx_pgxp_shadow_query(int space, uint32_t index, int* live, uint32_t* value, uint16_t* flags, int32_t* x,
                          int32_t* y, int16_t* z) {
  const PgxpCell* c = nullptr;
  if (space == 0) c = pgxp_map(index, nullptr);
  else if (space == 1 && index < kPgxpRegCells) c = &g_pgxp.regs[index];
  else if (space == 2 && index < 32) c = &g_pgxp.gte_data[index];
  if (c == nullptr) return 0;
  if (live != nullptr) *live = pgxp_current(*c) ? 1 : 0;
  if (value != nullptr) *value = c->value;
  if (flags != nullptr) *flags = c->flags;
  if (x != nullptr) *x = c->x;
  if (y != nullptr) *y = c->y;
  if (z != nullptr) *z = c->z;
  return 1;
}

void psx_pgxp_set_ring_sources(const uint32_t* pc, const uint32_t* frame) {
  g_pgxp.pc_source = pc;
  g_pgxp.frame_source = frame;
}

// ---- Address tags -------------------------------------------------------------

namespace {

struct TagState {
  uint32_t last, code, glow, box, second;
};
TagState g_tags;

inline bool in_window(uint32_t a) { return (a & 3) == 0 && a >= 0x800F0000u && a <= 0x800F7FFCu; }
constexpr uint32_t fourcc(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

}  // namespace

void psx_tag_note_address(uint32_t address) {
  if (in_window(address)) g_tags.last = address;
}

void psx_tag_note_address_kind(uint32_t address, uint32_t kind) {
  if (!in_window(address)) return;
  g_tags.last = address;
  if (kind == fourcc("CODE")) g_tags.code = address;
  else if (kind == fourcc("GLOW")) g_tags.glow = address;
  else if (kind == fourcc("BOX_")) g_tags.box = address;
}

uint32_t psx_tag_best_address() {
  if (g_tags.code != 0) return g_tags.code;
  if (g_tags.glow != 0) return g_tags.glow;
  if (g_tags.box != 0) return g_tags.box;
  return g_tags.last;
}

void psx_tag_note_second(uint32_t address) {
  if (in_window(address)) g_tags.second = address;
}

uint32_t psx_tag_second() { return g_tags.second; }
