// PGXP GTE register shadows: the screen-XY FIFO shadow that RTPS/RTPT fill
// with 16.16 positions, the double-precision recomputation of a projection,
// perspective records, the precise NCLIP cross product, MVMVA's precise
// result in CPU mode, and the invalidation of GTE doubles by every command.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "devices/pgxp_internal.h"

namespace {

inline PgxpCell& data(uint32_t n) { return g_pgxp.gte_data[n]; }

// Precise value of one i16 element held in half `high` of a cell (step 2 of
// the MVMVA rule); the integer element when it is not precise.
double half_element(const PgxpCell& c, int high, int16_t element, bool* precise) {
  const uint16_t valid = high != 0 ? kPgxpYValid : kPgxpXValid;
  const uint16_t dev = high != 0 ? kPgxpYDeviates : kPgxpXDeviates;
  const int16_t integer = int16_t(high != 0 ? c.value >> 16 : c.value);
  if (pgxp_current(c) && (c.flags & valid) != 0 && integer == element) {
    const int32_t p = high != 0 ? c.y : c.x;
    const double v = double(p) / 65536.0;
    const bool ok = (c.flags & dev) != 0 ? (v - element > -1.0 && v - element < 2.0) : (p >> 16) == element;
    if (ok) {
      *precise = true;
      return v;
    }
  }
  return double(element);
}

// A 16-bit quantity held whole in a cell: x carries it, y its extension.
bool cell_small(const PgxpCell& c, int32_t j, double* out) {
  const uint32_t v = uint32_t(j);
  if (!pgxp_current(c) || c.value != v || (c.flags & (kPgxpXValid | kPgxpYValid)) != (kPgxpXValid | kPgxpYValid))
    return false;
  const bool small = j == pgxp_sext16(v) || (j >= 0 && j < 0x10000);
  if (!small || c.y != int32_t(v & 0xFFFF0000u)) return false;
  *out = double(c.x) / 65536.0 + ((j >= 0x8000 && j <= 0xFFFF) ? 65536.0 : 0.0);
  return true;
}

void fresh_results(const PgxpMvmvaRecord& r) {
  PgxpShadowState& s = g_pgxp;
  for (int i = 0; i < 3; ++i) {
    pgxp_fresh(s.gte_data[25 + i], uint32_t(r.mac[i]));
    pgxp_fresh(s.gte_data[9 + i], uint32_t(r.ir[i]));
    s.gte_data_slots[25 + i].generation = 0;
    s.gte_data_slots[9 + i].generation = 0;
  }
}

}  // namespace

void psx_pgxp_sxy_push(int32_t x, int32_t y, uint16_t z, uint32_t sxy) {
  PgxpShadowState& s = g_pgxp;
  if (s.active == 0) return;
  ++s.stats.produced;
  data(12) = data(13);
  data(13) = data(14);
  PgxpCell& c = data(14);
  c.x = x;
  c.y = y;
  c.z = int16_t(z);
  c.flags = kPgxpXValid | kPgxpYValid | (z != 0 ? kPgxpZValid : 0);
  c.value = sxy;
  c.generation = s.generation;
  data(15) = c;
}

void psx_pgxp_sxy_attach_perspective(const float* record) {
  if (g_pgxp.active == 0 || g_pgxp.projection_correction == 0 || record == nullptr) return;
  std::memcpy(data(14).perspective, record, sizeof data(14).perspective);
  data(14).flags |= kPgxpPerspValid;
  data(15) = data(14);
}

int psx_pgxp_project_precise(int64_t m1, int64_t m2, int64_t m3, int32_t shift, int32_t ir1, int32_t ir2,
                             int32_t sz3, uint32_t h, int32_t ofx, int32_t ofy, int64_t num, int64_t den,
                             int32_t* x, int32_t* y) {
  if (shift != 12 || den <= 0 || (m1 >> 12) != ir1 || (m2 >> 12) != ir2) return 0;
  const int64_t z = m3 >> 12;
  if (z < 1 || z > 0xFFFF || z != sz3 || int64_t(h) >= 2 * z) return 0;
  const double k = double(h) * 65536.0 / double(m3);
  auto clamp = [](double v) -> int32_t {
    if (v < -268435456.0) v = -268435456.0;
    v = std::floor(v);
    return v > 268435455.0 ? 0xFFFFFFF : int32_t(v);
  };
  *x = clamp(double(ofx) + double(m1) * k * double(num) / double(den));
  *y = clamp(double(ofy) + double(m2) * k);
  return 1;
}

int psx_pgxp_projection_agrees(int32_t x, int32_t y, uint32_t sxy) {
  auto agrees = [](int32_t p, int32_t h) {
    const bool window = g_pgxp.preserve_projection != 0 && h >= -1023 && h <= 1022;
    return pgxp_agrees(p, h, window ? PgxpForm::kWindow : PgxpForm::kStrict);
  };
  if (agrees(x, pgxp_sext16(sxy)) && agrees(y, pgxp_sext16(sxy >> 16))) {
    ++g_pgxp.stats.ppp_produced;
    return 1;
  }
  ++g_pgxp.stats.ppp_window_fallback;
  return 0;
}

void psx_pgxp_gte_data_written(uint32_t reg, uint32_t value) {
  if (reg > 31 || g_pgxp.suspension_depth != 0) return;
  if (reg == 15) {  // SXYP pushes the FIFO
    data(12) = data(13);
    data(13) = data(14);
    pgxp_fresh(data(14), value);
    data(15) = data(14);
    return;
  }
  pgxp_fresh(data(reg), value);
  if (reg == 14) data(15) = data(14);
}

void psx_pgxp_sxy_stored(uint32_t address, uint32_t reg) {
  if (g_pgxp.active == 0 || reg > 31) return;
  PgxpCell* m = psx_pgxp_cell_for_write(address);
  if (m == nullptr || !pgxp_current(data(reg))) return;
  ++g_pgxp.stats.swc2_stores;
  *m = data(reg);
}

void psx_pgxp_gte_command_reset(uint32_t op) {
  PgxpDoubleSlot* d = g_pgxp.gte_data_slots;
  d[24].generation = 0;
  if (op == 0x06 || op == 0x12 || op == 0x2D || op == 0x2E) return;
  for (int n : {8, 9, 10, 11, 25, 26, 27}) d[n].generation = 0;
}

int psx_pgxp_nclip_precise(const uint32_t words[3], int64_t* out) {
  if (g_pgxp.active == 0) return 0;
  for (int i = 0; i < 3; ++i) {
    const PgxpCell& c = data(12 + i);
    if (!pgxp_current(c) || (c.flags & (kPgxpXValid | kPgxpYValid)) != (kPgxpXValid | kPgxpYValid) ||
        c.value != words[i])
      return 0;
    if (psx_pgxp_check_precise(c.x, c.y, pgxp_sext16(words[i]), pgxp_sext16(words[i] >> 16), words[i], c.flags) != 0)
      return 0;
  }
  const int64_t x0 = data(12).x, y0 = data(12).y, x1 = data(13).x, y1 = data(13).y, x2 = data(14).x,
                y2 = data(14).y;
  *out = (y2 - y0) * (x1 - x0) + (x0 - x2) * (y1 - y0);
  ++g_pgxp.stats.nclip_precise;
  return 1;
}

void psx_pgxp_track_mvmva(const PgxpMvmvaRecord* record) {
  PgxpShadowState& s = g_pgxp;
  if (s.active == 0) return;
  const PgxpMvmvaRecord& r = *record;
  if (s.cpu_mode == 0 || r.mx == 3 || r.cv == 2) {
    fresh_results(r);
    return;
  }
  bool any = false;
  double m[9], v[3], t[3];
  const uint32_t base = r.mx == 0 ? 0 : r.mx == 1 ? 8 : 16;
  for (int k = 0; k < 9; ++k) m[k] = half_element(s.gte_ctrl[base + k / 2], k & 1, r.m[k], &any);
  if (r.v <= 2) {
    v[0] = half_element(s.gte_data[2 * r.v], 0, r.vec[0], &any);
    v[1] = half_element(s.gte_data[2 * r.v], 1, r.vec[1], &any);
    v[2] = half_element(s.gte_data[2 * r.v + 1], 0, r.vec[2], &any);
  } else {
    for (int i = 0; i < 3; ++i) {
      const uint32_t e = uint32_t(int32_t(r.vec[i]));
      const PgxpDoubleSlot& sl = s.gte_data_slots[9 + i];
      double d;
      if (pgxp_slot_describes(sl, e)) v[i] = sl.precise, any = true;
      else if (cell_small(s.gte_data[9 + i], r.vec[i], &d)) v[i] = d, any = true;
      else v[i] = r.vec[i];
    }
  }
  for (int i = 0; i < 3; ++i) {
    t[i] = double(r.t[i]);
    if (r.cv > 1) continue;
    const uint32_t reg = (r.cv == 0 ? 5 : 13) + i;
    const int64_t j64 = r.t[i] >> 12;
    const int32_t j = int32_t(j64);
    const PgxpDoubleSlot& sl = s.gte_ctrl_slots[reg];
    double d;
    if (pgxp_slot_describes(sl, uint32_t(j)) && j64 == j) t[i] = sl.precise * 4096.0, any = true;
    else if (j64 == j && cell_small(s.gte_ctrl[reg], j, &d)) t[i] = d * 4096.0, any = true;
  }
  fresh_results(r);
  if (!any) return;
  static constexpr uint32_t kOverflow[3] = {(1u << 30) | (1u << 27), (1u << 29) | (1u << 26), (1u << 28) | (1u << 25)};
  static constexpr uint32_t kIrSat[3] = {1u << 24, 1u << 23, 1u << 22};
  for (int i = 0; i < 3; ++i) {
    if ((r.flag & kOverflow[i]) != 0) continue;
    const int64_t sum = r.t[i] + int64_t(r.m[3 * i]) * r.vec[0] + int64_t(r.m[3 * i + 1]) * r.vec[1] +
                        int64_t(r.m[3 * i + 2]) * r.vec[2];
    if ((sum >> r.shift) != r.mac[i]) continue;
    const double l = (((t[i] + m[3 * i] * v[0]) + m[3 * i + 1] * v[1]) + m[3 * i + 2] * v[2]) /
                     (r.shift == 12 ? 4096.0 : 1.0);
    pgxp_slot_set(s.gte_data_slots[25 + i], l, uint32_t(r.mac[i]));
    if ((r.flag & kIrSat[i]) == 0 && r.ir[i] == r.mac[i]) pgxp_slot_set(s.gte_data_slots[9 + i], l, uint32_t(r.ir[i]));
  }
}

// ---- SXY FIFO slots -------------------------------------------------------------

int psx_pgxp_sxy_slot_xy_match(uint32_t slot, uint32_t value, int check, int32_t* x, int32_t* y) {
  if (slot > 3) return 0;
  const PgxpCell& c = data(12 + slot);
  if (!pgxp_current(c) || (c.flags & (kPgxpXValid | kPgxpYValid)) != (kPgxpXValid | kPgxpYValid)) return 0;
  if (check != 0 && c.value != value) return 0;
  if (x != nullptr) *x = c.x;
  if (y != nullptr) *y = c.y;
  return 1;
}

int psx_pgxp_sxy_slot_xy(uint32_t slot, int32_t* x, int32_t* y) { return psx_pgxp_sxy_slot_xy_match(slot, 0, 0, x, y); }

void psx_pgxp_sxy_slot_set(uint32_t slot, uint32_t value, int32_t x, int32_t y, int16_t z, int live) {
  if (slot > 3) return;
  PgxpCell& c = data(12 + slot);
  c.x = x;
  c.y = y;
  c.z = z;
  c.value = value;
  c.flags = kPgxpXValid | kPgxpYValid | (z != 0 ? kPgxpZValid : 0);
  c.generation = live != 0 ? g_pgxp.generation : 0;
}

void psx_pgxp_sxy_slot_get(uint32_t slot, uint32_t* value, int32_t* x, int32_t* y, int16_t* z, int* live) {
  if (slot > 3) return;
  const PgxpCell& c = data(12 + slot);
  if (value != nullptr) *value = c.value;
  if (x != nullptr) *x = c.x;
  if (y != nullptr) *y = c.y;
  if (z != nullptr) *z = c.z;
  if (live != nullptr) *live = pgxp_current(c) && (c.flags & (kPgxpXValid | kPgxpYValid)) != 0;
}

int psx_pgxp_sxy_slot_perspective(uint32_t slot, uint32_t value, float out[4]) {
  if (slot > 3 || g_pgxp.enabled == 0 || g_pgxp.projection_correction == 0) return 0;
  const PgxpCell& c = data(12 + slot);
  const uint16_t need = kPgxpXValid | kPgxpYValid | kPgxpPerspValid;
  if (!pgxp_current(c) || c.value != value || (c.flags & need) != need) return 0;
  if (out != nullptr) std::memcpy(out, c.perspective, sizeof c.perspective);
  return 1;
}

int psx_pgxp_sxy_store_rebased(uint32_t address, uint32_t reg, uint32_t old_word, uint32_t new_word) {
  if (g_pgxp.active == 0 || reg < 12 || reg > 15 || (address & 3) != 0) return 0;
  if (((old_word ^ new_word) & 0x07FF07FFu) != 0) return 0;
  const PgxpCell& c = data(reg);
  const uint16_t need = kPgxpXValid | kPgxpYValid | kPgxpZValid;
  if (!pgxp_current(c) || c.value != old_word || c.z == 0 || (c.flags & need) != need) return 0;
  const int64_t x = int64_t(c.x) + int64_t(pgxp_sext16(new_word) - pgxp_sext16(old_word)) * 65536;
  const int64_t y = int64_t(c.y) + int64_t(pgxp_sext16(new_word >> 16) - pgxp_sext16(old_word >> 16)) * 65536;
  if (x != int32_t(x) || y != int32_t(y)) return 0;
  PgxpCell* m = psx_pgxp_cell_for_write(address);
  if (m == nullptr) return 0;
  *m = c;
  m->value = new_word;
  m->x = int32_t(x);
  m->y = int32_t(y);
  return 1;
}
