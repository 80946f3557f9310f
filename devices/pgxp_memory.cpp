// PGXP memory hooks: loads, stores and GTE transfers carry shadows between
// guest registers, GTE registers and the memory cells; host and DMA writes
// invalidate cells.  Each hook returns after one test of active when
// tracking is off.
#include "devices/pgxp_memory.h"

#include <cmath>

#include "devices/pgxp_internal.h"

namespace {

constexpr uint32_t kOpLB = 0x20, kOpLH = 0x21, kOpLWL = 0x22, kOpLW = 0x23, kOpLHU = 0x25, kOpLWR = 0x26;
constexpr uint32_t kOpSB = 0x28, kOpSH = 0x29, kOpSWL = 0x2A, kOpSW = 0x2B, kOpSWR = 0x2E;
constexpr uint32_t kOpCOP2 = 0x12, kOpLWC2 = 0x32, kOpSWC2 = 0x3A;

inline bool whole_word(uint32_t op, uint32_t address, uint32_t full, uint32_t left, uint32_t right) {
  return op == full || (op == left && (address & 3) == 3) || (op == right && (address & 3) == 0);
}

inline bool fits16(uint32_t w) { return int32_t(w) >= -0x8000 && int32_t(w) <= 0x7FFF; }

// Clears what a partial write of one half invalidates.
inline void clear_half(PgxpCell& c, uint32_t h) {
  c.flags &= uint16_t(~(h == 0 ? (kPgxpXValid | kPgxpZValid | kPgxpPerspValid | kPgxpXDeviates)
                               : (kPgxpYValid | kPgxpZValid | kPgxpPerspValid | kPgxpYDeviates)));
  c.z = 0;
}

// The SXYP register reads as SXY2, so their shadows move together.
inline void sxy_mirror(uint32_t reg) {
  if (reg == 15) g_pgxp.gte_data[14] = g_pgxp.gte_data[15];
  else if (reg == 14) g_pgxp.gte_data[15] = g_pgxp.gte_data[14];
}

// Slot copy for MFC2/CFC2/CTC2: a copy when it describes v, else invalid.
inline void copy_slot(PgxpDoubleSlot& dst, const PgxpDoubleSlot& src, uint32_t v) {
  if (pgxp_slot_describes(src, v)) dst = src;
  else dst.generation = 0;
}

void cop2_transfer(uint32_t instruction, uint32_t value, uint32_t address) {
  PgxpShadowState& s = g_pgxp;
  const uint32_t op = instruction >> 26;
  const uint32_t rt = (instruction >> 16) & 31;
  const uint32_t rd = (instruction >> 11) & 31;
  if (op == kOpSWC2) {
    PgxpCell* m = psx_pgxp_cell_for_write(address);
    if (m == nullptr) return;
    const bool live = pgxp_current(s.gte_data[rt]);
    const uint16_t src_flags = s.gte_data[rt].flags;
    pgxp_retarget_copy(*m, s.gte_data[rt], value);
    pgxp_store_record(address, value, 0x3A, uint8_t(rt), live, src_flags, m);
    return;
  }
  if (op == kOpLWC2) {
    PgxpCell* m = psx_pgxp_cell_for_write(address);
    if (m != nullptr) pgxp_retarget_copy(s.gte_data[rt], *m, value);
    else pgxp_fresh(s.gte_data[rt], value);
    s.gte_data_slots[rt].generation = 0;
    sxy_mirror(rt);
    return;
  }
  if (op != kOpCOP2) return;
  switch ((instruction >> 21) & 31) {
    case 0:  // MFC2
      if (rt == 0) return;
      pgxp_retarget_copy(s.regs[rt], s.gte_data[rd], value);
      if (s.cpu_mode != 0) copy_slot(s.reg_slots[rt], s.gte_data_slots[rd], value);
      else s.reg_slots[rt].generation = 0;
      return;
    case 2:  // CFC2
      if (rt == 0) return;
      if (s.cpu_mode != 0) {
        pgxp_retarget_copy(s.regs[rt], s.gte_ctrl[rd], value);
        copy_slot(s.reg_slots[rt], s.gte_ctrl_slots[rd], value);
      } else {
        pgxp_fresh(s.regs[rt], value);
        s.reg_slots[rt].generation = 0;
      }
      return;
    case 4:  // MTC2
      if (rt != 0) pgxp_retarget_copy(s.gte_data[rd], s.regs[rt], value);
      else pgxp_fresh(s.gte_data[rd], value);
      s.gte_data_slots[rd].generation = 0;
      if (rt != 0 && rd >= 8 && rd <= 11 && s.cpu_mode != 0 && pgxp_slot_describes(s.reg_slots[rt], value) &&
          fits16(value))
        pgxp_slot_set(s.gte_data_slots[rd], s.reg_slots[rt].precise, value);
      sxy_mirror(rd);
      return;
    case 6:  // CTC2
      if (s.cpu_mode != 0 && rt != 0) {
        pgxp_retarget_copy(s.gte_ctrl[rd], s.regs[rt], value);
        copy_slot(s.gte_ctrl_slots[rd], s.reg_slots[rt], value);
      } else {
        pgxp_fresh(s.gte_ctrl[rd], value);
        s.gte_ctrl_slots[rd].generation = 0;
      }
      return;
    default:
      return;
  }
}

}  // namespace

void psx_pgxp_track_load(GuestCpuContext*, uint32_t instruction, uint32_t address, uint32_t value) {
  PgxpShadowState& s = g_pgxp;
  const uint32_t rt = (instruction >> 16) & 31;
  if (s.active == 0 || rt == 0) return;
  const uint32_t op = instruction >> 26;
  s.reg_slots[rt].generation = 0;
  PgxpCell& r = s.regs[rt];
  if (whole_word(op, address, kOpLW, kOpLWL, kOpLWR)) {
    PgxpCell* m = psx_pgxp_cell_for_write(address);
    if (m != nullptr) pgxp_retarget_copy(r, *m, value);
    else pgxp_fresh(r, value);
    return;
  }
  pgxp_fresh(r, value);
  if (op != kOpLH && op != kOpLHU) return;  // LB, LBU, LWL and LWR at other offsets
  r.y = int32_t(value & 0xFFFF0000u);  // the exact sign or zero extension
  r.flags = kPgxpYValid;
  const PgxpCell* m = pgxp_map(address, nullptr);
  if (m == nullptr || !pgxp_current(*m)) return;
  const uint32_t h = (address >> 1) & 1;
  const uint16_t valid = h == 0 ? kPgxpXValid : kPgxpYValid;
  const uint16_t dev = h == 0 ? kPgxpXDeviates : kPgxpYDeviates;
  if ((m->flags & valid) == 0 || ((m->value >> (16 * h)) & 0xFFFF) != (value & 0xFFFF)) return;
  r.x = h == 0 ? m->x : m->y;
  r.flags = kPgxpXValid | kPgxpYValid | ((m->flags & dev) != 0 ? kPgxpXDeviates : 0);
}

void psx_pgxp_track_store(GuestCpuContext*, uint32_t instruction, uint32_t address, uint32_t value) {
  PgxpShadowState& s = g_pgxp;
  if (s.active == 0) return;
  PgxpCell* m = psx_pgxp_cell_for_write(address);
  if (m == nullptr) return;
  const uint32_t op = instruction >> 26;
  const uint32_t rt = (instruction >> 16) & 31;
  PgxpCell& r = s.regs[rt];
  const bool src_live = rt != 0 && pgxp_current(r);
  const uint16_t src_flags = rt != 0 ? r.flags : 0;

  if (whole_word(op, address, kOpSW, kOpSWL, kOpSWR)) {
    if (src_live) {
      pgxp_retarget(r, value);
      *m = r;
    } else {
      pgxp_fresh(*m, value);
    }
    // A CPU-mode double of a small integer becomes a precise x.
    if (rt != 0 && s.cpu_mode != 0 && pgxp_slot_describes(s.reg_slots[rt], value) && fits16(value)) {
      const double d = s.reg_slots[rt].precise;
      const double w = double(int32_t(value));
      if (d - w > -1.0 && d - w < 2.0) {
        m->x = int32_t(std::floor(d * 65536.0));
        m->y = int32_t(value & 0xFFFF0000u);
        m->z = 0;
        m->flags = kPgxpXValid | kPgxpYValid | (std::floor(d) == w ? 0 : kPgxpXDeviates);
        m->value = value;
        m->generation = s.generation;
      }
    }
    pgxp_store_record(address, value, 0x2B, uint8_t(rt), src_live, src_flags, m);
    return;
  }
  if (op == kOpSB) {
    if (!pgxp_current(*m)) return;
    const uint32_t k = 8 * (address & 3);
    m->value = (m->value & ~(0xFFu << k)) | ((value & 0xFF) << k);
    clear_half(*m, (address >> 1) & 1);
    return;
  }
  if (op == kOpSH) {
    const uint32_t h = (address >> 1) & 1;
    const uint32_t half = value & 0xFFFF;
    if (!pgxp_current(*m)) {
      *m = PgxpCell{};
      m->value = half << (16 * h);
      m->generation = s.generation;
    }
    m->value = (m->value & ~(0xFFFFu << (16 * h))) | (half << (16 * h));
    clear_half(*m, h);
    int32_t& precise = h == 0 ? m->x : m->y;
    const uint16_t valid = h == 0 ? kPgxpXValid : kPgxpYValid;
    const uint16_t dev = h == 0 ? kPgxpXDeviates : kPgxpYDeviates;
    bool done = false;
    if (rt != 0 && s.cpu_mode != 0 && pgxp_slot_current(s.reg_slots[rt]) &&
        (s.reg_slots[rt].value & 0xFFFF) == half) {
      const double d = s.reg_slots[rt].precise;
      const double w = double(pgxp_sext16(half));
      if (d - w > -1.0 && d - w < 2.0) {
        precise = int32_t(std::floor(d * 65536.0));
        m->flags |= valid | (std::floor(d) == w ? 0 : dev);
        done = true;
      }
    }
    if (!done && src_live && (r.flags & kPgxpXValid) != 0 && (r.value & 0xFFFF) == half) {
      precise = r.x;
      m->flags |= valid | ((r.flags & kPgxpXDeviates) != 0 ? dev : 0);
    }
    pgxp_store_record(address, half, 0x29, uint8_t(rt), src_live, src_flags, m);
    return;
  }
  m->generation = 0;  // SWL, SWR at other offsets
}

void psx_pgxp_track_cop2(GuestCpuContext*, uint32_t instruction, uint32_t value, uint32_t address) {
  if (g_pgxp.active == 0) return;
  cop2_transfer(instruction, value, address);
}

void psx_pgxp_invalidate_word(uint32_t physical) {
  if (g_pgxp.active == 0) return;
  if (PgxpCell* c = psx_pgxp_cell_for_write(physical)) c->generation = 0;
}
