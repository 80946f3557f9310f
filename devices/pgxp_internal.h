// PGXP internals shared by its modules (state, memory hooks, ALU, GTE
// shadows, lookups, checkpoints): cell predicates, the fresh and retarget
// rules, address mapping and the agreement test.  Other folders use
// devices/pgxp.h.
#pragma once
#include <cstdint>

#include "core/memory_map.h"
#include "devices/pgxp.h"

inline bool pgxp_current(const PgxpCell& c) { return c.generation == g_pgxp.generation; }
inline bool pgxp_slot_current(const PgxpDoubleSlot& s) { return s.generation == g_pgxp.generation; }
// A slot usable for a register holding v.
inline bool pgxp_slot_describes(const PgxpDoubleSlot& s, uint32_t v) {
  return s.generation == g_pgxp.generation && s.value == v;
}

// A fresh cell for v: no precision; the perspective bytes stay (never read
// without kPgxpPerspValid).
inline void pgxp_fresh(PgxpCell& c, uint32_t v) {
  c.x = 0;
  c.y = 0;
  c.z = 0;
  c.flags = 0;
  c.value = v;
  c.generation = g_pgxp.generation;
}

inline void pgxp_retarget(PgxpCell& c, uint32_t v) {
  if (v != c.value) c.flags &= uint16_t(~kPgxpPerspValid);
  if (((v ^ c.value) & 0xFFFF) != 0 && (c.flags & kPgxpXValid) != 0)
    c.flags &= uint16_t(~(kPgxpXValid | kPgxpZValid | kPgxpXDeviates));
  if (((v ^ c.value) >> 16) != 0 && (c.flags & kPgxpYValid) != 0)
    c.flags &= uint16_t(~(kPgxpYValid | kPgxpZValid | kPgxpYDeviates));
  c.value = v;
}

// "Retarget and copy": the source, made to describe v, copied whole into
// dst; a source that is not current gives dst a fresh cell.
inline void pgxp_retarget_copy(PgxpCell& dst, PgxpCell& src, uint32_t v) {
  if (pgxp_current(src)) {
    pgxp_retarget(src, v);
    dst = src;
  } else {
    pgxp_fresh(dst, v);
  }
}

inline void pgxp_slot_set(PgxpDoubleSlot& s, double d, uint32_t v) {
  s.precise = d;
  s.value = v;
  s.generation = g_pgxp.generation;
}

inline int32_t pgxp_sext16(uint32_t v) { return int32_t(int16_t(uint16_t(v))); }

// Agreement of a precise 16.16 value p with the integer coordinate h.
enum class PgxpForm { kStrict, kWindow, kDeviation };
inline bool pgxp_agrees(int32_t p, int32_t h, PgxpForm form) {
  const int64_t d = int64_t(p) - int64_t(h) * 65536;
  switch (form) {
    case PgxpForm::kDeviation: return d >= -0xFFFF && d <= 0x1FFFF;
    case PgxpForm::kWindow: return d >= -0x3FFFF && d <= 0x4FFFF;
    case PgxpForm::kStrict: break;
  }
  return (p >> 16) == h;
}

// The cell of a guest address (the table only while allocated) and its
// checkpoint bit index; null when the address has none.
inline PgxpCell* pgxp_map(uint32_t address, uint64_t* bit) {
  const uint32_t p = address & 0x1FFFFFFFu;
  uint32_t index;
  if (p < 0x800000u) {
    index = (p & g_mem.ram_mask) >> 2;
  } else if (p < 0x1000000u) {
    index = 0x200000u + ((p - 0x800000u) >> 2);
  } else if (p >= 0x1F000000u && p < 0x1F100000u) {
    index = 0x400000u + ((p - 0x1F000000u) >> 2);
  } else if ((address & 0x1FFFFC00u) == 0x1F800000u) {
    const uint32_t s = (address >> 2) & 0xFF;
    if (bit != nullptr) *bit = kPgxpTableCells + s;
    return &g_pgxp.scratch[s];
  } else {
    return nullptr;
  }
  if (g_pgxp.table == nullptr) return nullptr;
  if (bit != nullptr) *bit = index;
  return &g_pgxp.table[index];
}

// Checkpoint logging of a mapped cell (cold: only inside render passes).
void pgxp_log_cell(PgxpCell* cell, uint64_t bit);

// Store-ring append (nothing while the ring is absent).
void pgxp_store_record(uint32_t address, uint32_t value, uint8_t op, uint8_t reg, bool src_live,
                       uint16_t src_flags, const PgxpCell* dst);

// The steps of the generation bump after the suspension test.
void pgxp_advance_generation();

// ALU helpers (devices/pgxp_alu.cpp).
uint16_t psx_pgxp_deviation_bits(const PgxpCell* c, uint32_t v);
void psx_pgxp_inherit_depth(PgxpCell* d, const PgxpCell* a, const PgxpCell* b);
bool psx_pgxp_bitwise_half(PgxpCell* d, const PgxpCell* src, uint32_t s, uint32_t r, int high);
void psx_pgxp_bitwise_shadow(PgxpCell* d, const PgxpCell* a, uint32_t av, const PgxpCell* b, uint32_t bv,
                             uint32_t r);
bool psx_pgxp_register_double(uint32_t reg, uint32_t v, double* out);

// The miss ring (devices/pgxp_diagnostics.cpp).
extern PgxpMissRecord g_pgxp_miss_ring[kPgxpMissRingRecords];
