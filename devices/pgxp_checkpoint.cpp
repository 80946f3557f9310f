// PGXP checkpoints for render passes: the outermost begin saves the
// register-side shadows and stamps; every memory or scratchpad cell changed
// inside is logged once (bitmap) with its old bytes; the outermost end rolls
// the log back, so every shadow is as at the begin.  When a change went
// unlogged (no bitmap, a failed log growth, a generation wrap) the end drops
// all shadows instead: lost, never wrong.
#include <cstdlib>
#include <cstring>

#include "core/memory_map.h"
#include "devices/pgxp_internal.h"

namespace {

inline bool bit_set(const uint8_t* bitmap, uint64_t bit) { return (bitmap[bit >> 3] >> (bit & 7) & 1) != 0; }

// Finds a restorable cell: aligned, not above 0xBFFFFFFF, and above the RAM
// range only in the scratchpad or the extra-RAM window.
bool address_ok(uint32_t address) {
  if ((address & 3) != 0 || address > 0xBFFFFFFFu) return false;
  const uint32_t p = address & 0x1FFFFFFFu;
  if (p < 0x800000u) return true;
  return (address & 0x1FFFFC00u) == 0x1F800000u || psx_mem_in_extra_ram(address, 4) != 0;
}

uint32_t key_of(uint32_t address) {
  uint32_t k = address & 0x1FFFFFFCu;
  if (k < 0x800000u) k &= g_mem.ram_mask;
  return k;
}

int restore(uint32_t address, uint32_t value, const PgxpCellSnapshot* snap, bool forced) {
  PgxpShadowState& s = g_pgxp;
  PgxpCheckpoint& cp = s.checkpoint;
  if (snap == nullptr || cp.depth == 0 || cp.overflow != 0 || !address_ok(address)) return 0;
  if (!address_ok(snap->key) || key_of(snap->key) != snap->key) return 0;
  if (!forced && key_of(address) != snap->key) return 0;
  if (value != snap->value) return 0;
  if (snap->matched > 1 || snap->generation != cp.generation) return 0;
  if (snap->matched == 1 && s.enabled == 0) return 0;
  uint64_t bit = 0;
  PgxpCell* c = pgxp_map(address, &bit);
  if (c == nullptr) return snap->matched == 0 ? 1 : 0;
  pgxp_log_cell(c, bit);
  if (cp.overflow != 0) return 0;
  if (snap->matched == 1) {
    c->x = snap->x;
    c->y = snap->y;
    c->z = snap->z;
    c->flags = snap->flags;
    c->value = value;
    c->generation = s.generation;
    std::memcpy(c->perspective, snap->perspective, sizeof c->perspective);
  } else {
    *c = PgxpCell{};
  }
  return 1;
}

}  // namespace

void pgxp_log_cell(PgxpCell* cell, uint64_t bit) {
  PgxpCheckpoint& cp = g_pgxp.checkpoint;
  if (cp.bitmap == nullptr || cp.overflow != 0 || g_pgxp.table != cp.table_at_open) {
    cp.overflow = 1;
    return;
  }
  if (bit_set(cp.bitmap, bit)) return;
  if (cp.log_count == cp.log_capacity) {
    const uint32_t grown = cp.log_capacity == 0 ? 65536 : cp.log_capacity * 2;
    void* p = grown > cp.log_capacity ? std::realloc(cp.log, sizeof(PgxpLogEntry) * size_t(grown)) : nullptr;
    if (p == nullptr) {
      cp.overflow = 1;
      return;
    }
    cp.log = static_cast<PgxpLogEntry*>(p);
    cp.log_capacity = grown;
  }
  cp.log[cp.log_count++] = PgxpLogEntry{cell, bit, *cell};
  cp.bitmap[bit >> 3] = uint8_t(cp.bitmap[bit >> 3] | (1u << (bit & 7)));
}

void psx_pgxp_checkpoint_log_cell(PgxpCell* cell) {
  if (cell == nullptr || g_pgxp.checkpoint.depth == 0) return;
  PgxpShadowState& s = g_pgxp;
  uint64_t bit;
  if (cell >= s.scratch && cell < s.scratch + kPgxpScratchCells) bit = kPgxpTableCells + uint64_t(cell - s.scratch);
  else if (s.table != nullptr && cell >= s.table && cell < s.table + kPgxpTableCells) bit = uint64_t(cell - s.table);
  else return;
  pgxp_log_cell(cell, bit);
}

int psx_pgxp_checkpoint_begin() {
  PgxpShadowState& s = g_pgxp;
  PgxpCheckpoint& cp = s.checkpoint;
  if (cp.depth++ > 0) return 1;
  if (cp.bitmap == nullptr) {
    cp.bitmap = static_cast<uint8_t*>(std::calloc(kPgxpBitmapBytes, 1));
    if (cp.bitmap == nullptr) cp.overflow = 1;
  }
  cp.table_at_open = s.table;
  cp.log_count = 0;
  std::memcpy(static_cast<void*>(cp.regs), s.regs, sizeof s.regs);
  std::memcpy(static_cast<void*>(cp.gte_data), s.gte_data, sizeof s.gte_data);
  std::memcpy(static_cast<void*>(cp.gte_ctrl), s.gte_ctrl, sizeof s.gte_ctrl);
  std::memcpy(static_cast<void*>(cp.reg_slots), s.reg_slots, sizeof s.reg_slots);
  std::memcpy(static_cast<void*>(cp.gte_data_slots), s.gte_data_slots, sizeof s.gte_data_slots);
  std::memcpy(static_cast<void*>(cp.gte_ctrl_slots), s.gte_ctrl_slots, sizeof s.gte_ctrl_slots);
  cp.generation = s.generation;
  cp.suspension_depth = s.suspension_depth;
  cp.deferred_bump = s.deferred_bump;
  return 1;
}

int psx_pgxp_checkpoint_end() {
  PgxpShadowState& s = g_pgxp;
  PgxpCheckpoint& cp = s.checkpoint;
  if (cp.depth == 0) return 0;
  if (--cp.depth > 0) return 1;
  for (uint32_t i = cp.log_count; i-- > 0;) {
    const PgxpLogEntry& e = cp.log[i];
    *e.cell = e.copy;
    cp.bitmap[e.bit >> 3] = uint8_t(cp.bitmap[e.bit >> 3] & ~(1u << (e.bit & 7)));
  }
  cp.log_count = 0;
  std::memcpy(static_cast<void*>(s.regs), cp.regs, sizeof s.regs);
  std::memcpy(static_cast<void*>(s.gte_data), cp.gte_data, sizeof s.gte_data);
  std::memcpy(static_cast<void*>(s.gte_ctrl), cp.gte_ctrl, sizeof s.gte_ctrl);
  std::memcpy(static_cast<void*>(s.reg_slots), cp.reg_slots, sizeof s.reg_slots);
  std::memcpy(static_cast<void*>(s.gte_data_slots), cp.gte_data_slots, sizeof s.gte_data_slots);
  std::memcpy(static_cast<void*>(s.gte_ctrl_slots), cp.gte_ctrl_slots, sizeof s.gte_ctrl_slots);
  s.generation = cp.generation;
  s.suspension_depth = cp.suspension_depth;
  s.deferred_bump = cp.deferred_bump;
  s.active = (s.enabled != 0 && s.suspension_depth == 0) ? 1 : 0;
  if (cp.overflow == 0 && s.table == cp.table_at_open) return 1;
  cp.overflow = 0;
  psx_pgxp_bump_generation();
  return 1;
}

int psx_pgxp_cell_snapshot(uint32_t address, uint32_t value, PgxpCellSnapshot* out) {
  if (out == nullptr || !address_ok(address)) return 0;
  const PgxpCell* c = pgxp_map(address, nullptr);
  *out = PgxpCellSnapshot{};
  out->key = key_of(address);
  out->value = value;
  out->generation = g_pgxp.generation;
  out->matched = g_pgxp.enabled != 0 && c != nullptr && pgxp_current(*c) && c->value == value;
  if (out->matched != 0) {
    out->x = c->x;
    out->y = c->y;
    out->z = c->z;
    out->flags = c->flags;
    std::memcpy(out->perspective, c->perspective, sizeof out->perspective);
  }
  return 1;
}

int psx_pgxp_cell_restore(uint32_t address, uint32_t value, const PgxpCellSnapshot* snapshot) {
  return restore(address, value, snapshot, false);
}

int psx_pgxp_cell_restore_forced(uint32_t address, uint32_t value, const PgxpCellSnapshot* snapshot) {
  return restore(address, value, snapshot, true);
}
