// PGXP ALU and multiply/divide tracking: carries the precise halves of the
// source registers' shadows into the destination's, so a screen coordinate
// that the game copies, offsets, masks or packs keeps its fraction.  Moves,
// LUI and bitwise operations are always tracked; arithmetic, shifts by 16,
// HI/LO and the per-register doubles only in CPU mode.
#include <cmath>
#include <utility>

#include "devices/pgxp_internal.h"

namespace {

// SPECIAL function codes and opcodes that the rules name.
enum : uint32_t {
  kSLL = 0x00, kSRL = 0x02, kSRA = 0x03, kSLLV = 0x04, kSRLV = 0x06, kSRAV = 0x07,
  kMFHI = 0x10, kMTHI = 0x11, kMFLO = 0x12, kMTLO = 0x13,
  kMULT = 0x18, kMULTU = 0x19, kDIV = 0x1A, kDIVU = 0x1B,
  kADD = 0x20, kADDU = 0x21, kSUB = 0x22, kSUBU = 0x23, kAND = 0x24, kOR = 0x25, kXOR = 0x26, kNOR = 0x27,
};
enum : uint32_t { kADDI = 0x08, kADDIU = 0x09, kANDI = 0x0C, kORI = 0x0D, kXORI = 0x0E, kLUI = 0x0F };

// r0 reads as an all-zero cell of generation 0: never current.
constexpr PgxpCell kZeroCell{};

inline bool usable_x(const PgxpCell& c, uint32_t v) {
  return pgxp_current(c) && (c.flags & kPgxpXValid) != 0 && ((c.value ^ v) & 0xFFFF) == 0;
}
inline bool usable_y(const PgxpCell& c, uint32_t v) {
  return pgxp_current(c) && (c.flags & kPgxpYValid) != 0 && (c.value ^ v) < 0x10000;
}
inline bool has_depth(const PgxpCell& c) {
  return pgxp_current(c) && (c.flags & kPgxpZValid) != 0 && c.z != 0;
}

}  // namespace

// The deviation bits a source contributes for value v.
uint16_t psx_pgxp_deviation_bits(const PgxpCell* c, uint32_t v) {
  if (!pgxp_current(*c)) return 0;
  uint16_t bits = 0;
  if ((c->flags & (kPgxpXValid | kPgxpXDeviates)) == (kPgxpXValid | kPgxpXDeviates) && ((c->value ^ v) & 0xFFFF) == 0)
    bits |= kPgxpXDeviates;
  if ((c->flags & (kPgxpYValid | kPgxpYDeviates)) == (kPgxpYValid | kPgxpYDeviates) && (c->value ^ v) < 0x10000)
    bits |= kPgxpYDeviates;
  return bits;
}

// Depth follows only from a sole source of depth.
void psx_pgxp_inherit_depth(PgxpCell* d, const PgxpCell* a, const PgxpCell* b) {
  if ((d->flags & (kPgxpXValid | kPgxpYValid)) != (kPgxpXValid | kPgxpYValid)) return;
  if (!has_depth(*a)) return;
  if (b != nullptr && has_depth(*b)) return;
  d->z = a->z;
  d->flags |= kPgxpZValid;
}

// One half's precise value from a source whose half survives the operation
// in its low 11 bits (GPU coordinates are 11-bit).
bool psx_pgxp_bitwise_half(PgxpCell* d, const PgxpCell* src, uint32_t s, uint32_t r, int high) {
  if (high == 0 ? !usable_x(*src, s) : !usable_y(*src, s)) return false;
  const int32_t p = high == 0 ? src->x : src->y;
  const uint32_t hs = high == 0 ? (s & 0xFFFF) : (s >> 16);
  const uint32_t hr = high == 0 ? (r & 0xFFFF) : (r >> 16);
  const int32_t h = pgxp_sext16(hs);
  const uint16_t dev = high == 0 ? kPgxpXDeviates : kPgxpYDeviates;
  PgxpForm form = PgxpForm::kStrict;
  if ((src->flags & dev) != 0) {
    form = PgxpForm::kDeviation;
  } else if (g_pgxp.preserve_projection != 0) {
    const int32_t e = int32_t(hs << 21) >> 21;  // 11-bit sign extension
    if (e >= -1023 && e <= 1022 && ((hs ^ uint32_t(e)) & 0x1800) == 0) form = PgxpForm::kWindow;
  }
  if (!pgxp_agrees(p, h, form)) return false;
  if (((hr ^ hs) & 0x7FF) != 0) return false;
  const int32_t moved = int32_t(((hr - hs) << 16) + uint32_t(p));
  if (high == 0) d->x = moved;
  else d->y = moved;
  d->flags |= (high == 0 ? kPgxpXValid : kPgxpYValid) | (src->flags & dev);
  return true;
}

// AND, OR, XOR, NOR and the immediate forms (b = null: the immediate).
void psx_pgxp_bitwise_shadow(PgxpCell* d, const PgxpCell* a_in, uint32_t a, const PgxpCell* b_in, uint32_t b,
                             uint32_t r) {
  // Copies: the destination may be one of the sources.
  PgxpCell ca = *a_in, cb = b_in != nullptr ? *b_in : kZeroCell;
  const PgxpCell* pa = &ca;
  const PgxpCell* pb = b_in != nullptr ? &cb : nullptr;
  pgxp_fresh(*d, r);
  if (!has_depth(*pa) && pb != nullptr && has_depth(*pb)) {
    std::swap(pa, pb);
    std::swap(a, b);
  }
  const PgxpCell* qx = nullptr;
  if (psx_pgxp_bitwise_half(d, pa, a, r, 0)) qx = pa;
  else if (pb != nullptr && psx_pgxp_bitwise_half(d, pb, b, r, 0)) qx = pb;
  else if ((r & 0xFFFF) == 0) d->x = 0, d->flags |= kPgxpXValid;
  const PgxpCell* qy = nullptr;
  if (psx_pgxp_bitwise_half(d, pa, a, r, 1)) qy = pa;
  else if (pb != nullptr && psx_pgxp_bitwise_half(d, pb, b, r, 1)) qy = pb;
  else if (r <= 0xFFFF) d->y = 0, d->flags |= kPgxpYValid;
  if (qx != nullptr && qx == qy && (d->flags & (kPgxpXValid | kPgxpYValid)) == (kPgxpXValid | kPgxpYValid) &&
      has_depth(*qx)) {
    const PgxpCell* other = qx == pa ? pb : pa;
    if (other == nullptr || !has_depth(*other)) {
      d->z = qx->z;
      d->flags |= kPgxpZValid;
    }
  }
}

// The precise double of register reg holding v (CPU mode), or false.
bool psx_pgxp_register_double(uint32_t reg, uint32_t v, double* out) {
  if (reg == 0) return false;
  const PgxpShadowState& s = g_pgxp;
  if (pgxp_slot_describes(s.reg_slots[reg], v)) {
    *out = s.reg_slots[reg].precise;
    return true;
  }
  const PgxpCell& c = s.regs[reg];
  if (!pgxp_current(c) || c.value != v || (c.flags & (kPgxpXValid | kPgxpYValid)) != (kPgxpXValid | kPgxpYValid))
    return false;
  const bool small = v == uint32_t(pgxp_sext16(v)) || v < 0x10000;
  if (!small || c.y != int32_t(v & 0xFFFF0000u)) return false;
  *out = double(c.x) / 65536.0 + ((v >= 0x8000 && v <= 0xFFFF) ? 65536.0 : 0.0);
  return true;
}

namespace {

inline void copy_or_fresh(PgxpCell& d, const PgxpCell& src, uint32_t result) {
  if (pgxp_current(src)) {
    PgxpCell c = src;
    pgxp_retarget(c, result);
    d = c;
  } else {
    pgxp_fresh(d, result);
  }
}

// ADD, ADDU, SUB, SUBU with two register sources.
void sum_rule(PgxpCell& d, const PgxpCell& S, uint32_t s, const PgxpCell& T, uint32_t t, uint32_t result, bool sub,
              bool add) {
  const uint32_t u = sub ? (s & 0xFFFF) - (t & 0xFFFF) : (s & 0xFFFF) + (t & 0xFFFF);
  const uint32_t full = sub ? s - t : s + t;
  const bool sx = usable_x(S, s), sy = usable_y(S, s), tx = usable_x(T, t), ty = usable_y(T, t);
  if (g_pgxp.cpu_mode == 0 || ((result ^ u) & 0xFFFF) != 0 || result != full || u >= 0x10000 ||
      !(sx || sy || tx || ty)) {
    pgxp_fresh(d, result);
    return;
  }
  const uint32_t xs = sx ? uint32_t(S.x) : s << 16, xt = tx ? uint32_t(T.x) : t << 16;
  const uint32_t ys = sy ? uint32_t(S.y) : s & 0xFFFF0000u, yt = ty ? uint32_t(T.y) : t & 0xFFFF0000u;
  const uint16_t dev = psx_pgxp_deviation_bits(&S, s) | psx_pgxp_deviation_bits(&T, t);
  const PgxpCell cs = S, ct = T;  // d may alias either source
  pgxp_fresh(d, result);
  d.x = int32_t(sub ? xs - xt : xs + xt);
  d.y = int32_t(sub ? ys - yt : ys + yt);
  d.flags = kPgxpXValid | kPgxpYValid | dev;
  const uint16_t xy = kPgxpXValid | kPgxpYValid;
  if (pgxp_current(cs) && (cs.flags & xy) == xy && cs.value == s) psx_pgxp_inherit_depth(&d, &cs, &ct);
  else if (add && pgxp_current(ct) && (ct.flags & xy) == xy && ct.value == t) psx_pgxp_inherit_depth(&d, &ct, &cs);
}

// ADDI, ADDIU with a non-zero immediate m.
void immediate_rule(PgxpCell& d, const PgxpCell& S, uint32_t s, uint32_t m, uint32_t result) {
  const uint32_t u = (s & 0xFFFF) + m;
  const bool sx = usable_x(S, s), sy = usable_y(S, s);
  if (g_pgxp.cpu_mode == 0 || ((result ^ u) & 0xFFFF) != 0 || result != s + m || u >= 0x10000 ||
      !pgxp_current(S) || !(sx || sy)) {
    pgxp_fresh(d, result);
    return;
  }
  const PgxpCell cs = S;
  d.z = 0;
  d.value = result;
  d.generation = cs.generation;
  d.x = int32_t((sx ? uint32_t(cs.x) : s << 16) + (m << 16));
  d.y = sy ? cs.y : int32_t(s & 0xFFFF0000u);
  d.flags = kPgxpXValid | kPgxpYValid;
  if (sx && (cs.flags & kPgxpXDeviates) != 0) d.flags |= kPgxpXDeviates;
  if (sy && (cs.flags & kPgxpYDeviates) != 0) d.flags |= kPgxpYDeviates;
  const uint16_t xyz = kPgxpXValid | kPgxpYValid | kPgxpZValid;
  if ((cs.flags & xyz) == xyz && cs.value == s && cs.z != 0) {
    d.z = cs.z;
    d.flags |= kPgxpZValid;
  }
}

// Shifts by 16 move a precise half to the other half (CPU mode).
void shift16_rule(PgxpCell& d, const PgxpCell& T, uint32_t s, uint32_t result, bool left) {
  const PgxpCell ct = T;
  pgxp_fresh(d, result);
  if (g_pgxp.cpu_mode == 0 || !pgxp_current(ct)) return;
  if (left) {
    if (usable_x(ct, s)) {
      d.y = ct.x;
      d.flags = kPgxpXValid | kPgxpYValid | ((ct.flags & kPgxpXDeviates) != 0 ? kPgxpYDeviates : 0);
    } else {
      d.flags = kPgxpXValid;
    }
    d.x = 0;
  } else {
    if ((ct.flags & kPgxpYValid) != 0 && (ct.value ^ s) <= 0xFFFF) {
      d.x = ct.y;
      d.flags = kPgxpXValid | kPgxpYValid | ((ct.flags & kPgxpYDeviates) != 0 ? kPgxpXDeviates : 0);
    } else {
      d.flags = kPgxpYValid;
    }
    d.y = int32_t(result & 0xFFFF0000u);
  }
}

void track_alu(uint32_t instruction, uint32_t result, uint32_t s, uint32_t t) {
  PgxpShadowState& st = g_pgxp;
  const uint32_t op = instruction >> 26;
  const uint32_t rs = (instruction >> 21) & 31, rt = (instruction >> 16) & 31, rd = (instruction >> 11) & 31;
  const uint32_t funct = instruction & 0x3F;
  const bool special = op == 0;
  const uint32_t imm_s = uint32_t(pgxp_sext16(instruction));
  const uint32_t imm_z = instruction & 0xFFFF;
  const bool cpu = st.cpu_mode != 0;
  const bool variable_shift = special && (funct == kSLLV || funct == kSRLV || funct == kSRAV);
  const bool shift = special && (funct <= kSRAV && funct != 0x01 && funct != 0x05);
  const uint32_t amount = variable_shift ? (t & 31) : ((instruction >> 6) & 31);

  // A. The destination's double (CPU mode).
  uint32_t k = 0xFFFFFFFFu;  // none
  bool made = false;
  double j = 0.0;
  if (cpu) {
    k = special ? (funct == kMTHI ? kPgxpRegHi : funct == kMTLO ? kPgxpRegLo : rd) : rt;
    double f = 0.0, g = 0.0;
    if (!special && (op == kADDI || op == kADDIU) && rs != 0) {
      if (psx_pgxp_register_double(rs, s, &f) && int64_t(int32_t(s)) + int32_t(imm_s) == int64_t(int32_t(result)))
        j = f + double(int32_t(imm_s)), made = true;
    } else if (shift && rt != 0) {
      if (funct == kSLL || funct == kSLLV) {
        if (psx_pgxp_register_double(rt, s, &f) &&
            int64_t(uint64_t(int64_t(int32_t(s))) << amount) == int64_t(int32_t(result)))
          j = std::ldexp(f, int(amount)), made = true;
      } else if (funct == kSRL || funct == kSRLV) {
        if (int32_t(s) >= 0 && psx_pgxp_register_double(rt, s, &f)) j = std::ldexp(f, -int(amount)), made = true;
      } else if (psx_pgxp_register_double(rt, s, &f)) {
        j = std::ldexp(f, -int(amount)), made = true;
      }
    } else if (special && (funct == kMFHI || funct == kMFLO)) {
      const PgxpDoubleSlot& sl = st.reg_slots[funct == kMFHI ? kPgxpRegHi : kPgxpRegLo];
      if (pgxp_slot_describes(sl, result)) j = sl.precise, made = true;
    } else if (special && (funct == kMTHI || funct == kMTLO) && rs != 0) {
      if (psx_pgxp_register_double(rs, result, &f)) j = f, made = true;
    } else if (special && funct >= kADD && funct <= kSUBU) {
      const bool ps = psx_pgxp_register_double(rs, s, &f);
      const bool pt = psx_pgxp_register_double(rt, t, &g);
      if (!ps) f = rs == 0 ? 0.0 : double(int32_t(s));
      if (!pt) g = rt == 0 ? 0.0 : double(int32_t(t));
      const bool sub = funct >= kSUB;
      const int64_t sum = sub ? int64_t(int32_t(s)) - int32_t(t) : int64_t(int32_t(s)) + int32_t(t);
      if ((ps || pt) && sum == int64_t(int32_t(result))) j = sub ? f - g : f + g, made = true;
    } else if (special && funct == kOR && (rs == 0 || rt == 0) && (rs | rt) != 0) {
      if (psx_pgxp_register_double(rs != 0 ? rs : rt, result, &f)) j = f, made = true;
    }
  }

  // B. The destination's cell.
  if (special) {
    if (funct == kMTHI || funct == kMTLO) {
      PgxpCell& d = st.regs[funct == kMTHI ? kPgxpRegHi : kPgxpRegLo];
      if (cpu && rs != 0 && pgxp_current(st.regs[rs])) {
        pgxp_retarget(st.regs[rs], result);
        d = st.regs[rs];
      } else {
        pgxp_fresh(d, result);
      }
    } else if (rd != 0) {
      PgxpCell& d = st.regs[rd];
      const PgxpCell& S = rs != 0 ? st.regs[rs] : kZeroCell;
      const PgxpCell& T = rt != 0 ? st.regs[rt] : kZeroCell;
      switch (funct) {
        case kMFHI:
        case kMFLO: {
          PgxpCell& h = st.regs[funct == kMFHI ? kPgxpRegHi : kPgxpRegLo];
          if (cpu && pgxp_current(h)) {
            pgxp_retarget(h, result);
            d = h;
          } else {
            pgxp_fresh(d, result);
          }
          break;
        }
        case kSLL: case kSRL: case kSRA: case kSLLV: case kSRLV: case kSRAV:
          if (amount == 16) shift16_rule(d, T, s, result, funct == kSLL || funct == kSLLV);
          else pgxp_fresh(d, result);
          break;
        case kADD:
        case kADDU:
          if (rs == 0) copy_or_fresh(d, T, result);
          else if (rt == 0) copy_or_fresh(d, S, result);
          else sum_rule(d, S, s, T, t, result, false, true);
          break;
        case kSUB:
        case kSUBU:
          if (rt == 0) copy_or_fresh(d, S, result);
          else sum_rule(d, S, s, T, t, result, true, false);
          break;
        case kOR:
          if (rs == 0 || rt == 0) {
            copy_or_fresh(d, rs != 0 ? S : T, result);
            break;
          }
          [[fallthrough]];
        case kAND:
        case kXOR:
        case kNOR:
          psx_pgxp_bitwise_shadow(&d, &S, s, &T, t, result);
          break;
        default:
          pgxp_fresh(d, result);
          break;
      }
    }
  } else if (rt != 0) {
    PgxpCell& d = st.regs[rt];
    const PgxpCell& S = rs != 0 ? st.regs[rs] : kZeroCell;
    switch (op) {
      case kANDI:
      case kXORI:
        psx_pgxp_bitwise_shadow(&d, &S, s, nullptr, imm_z, result);
        break;
      case kORI:
        psx_pgxp_bitwise_shadow(&d, &S, s, nullptr, imm_z, result);
        // LUI + ORI: an OR into a zero low half is exact.
        if ((s & 0xFFFF) == 0 && (d.flags & kPgxpXValid) == 0) {
          d.x = int32_t(imm_z << 16);
          d.flags |= kPgxpXValid;
        }
        break;
      case kLUI:
        pgxp_fresh(d, result);
        d.y = int32_t(result & 0xFFFF0000u);
        d.flags = kPgxpXValid | kPgxpYValid;
        break;
      case kADDI:
      case kADDIU:
        if (imm_s == 0) copy_or_fresh(d, S, result);
        else immediate_rule(d, S, s, imm_s, result);
        break;
      default:
        pgxp_fresh(d, result);
        break;
    }
  }

  // C. The destination's slot.
  if (k >= 1 && k <= 33) {
    if (made) pgxp_slot_set(st.reg_slots[k], j, result);
    else st.reg_slots[k].generation = 0;
  }
}

}  // namespace

void psx_pgxp_track_alu(GuestCpuContext*, uint32_t instruction, uint32_t result, uint32_t s, uint32_t t) {
  if (g_pgxp.active == 0) return;
  track_alu(instruction, result, s, t);
}

void psx_pgxp_track_muldiv(GuestCpuContext*, uint32_t instruction, uint32_t hi, uint32_t lo, uint32_t s,
                           uint32_t t) {
  PgxpShadowState& st = g_pgxp;
  if (st.active == 0) return;
  pgxp_fresh(st.regs[kPgxpRegHi], hi);
  pgxp_fresh(st.regs[kPgxpRegLo], lo);
  st.reg_slots[kPgxpRegHi].generation = 0;
  st.reg_slots[kPgxpRegLo].generation = 0;
  if (st.cpu_mode == 0) return;
  const uint32_t funct = instruction & 0x3F;
  if ((funct == kMULTU || funct == kDIVU) && (int32_t(s) < 0 || int32_t(t) < 0)) return;
  const uint32_t rs = (instruction >> 21) & 31, rt = (instruction >> 16) & 31;
  double f = 0.0, g = 0.0;
  const bool pf = psx_pgxp_register_double(rs, s, &f);
  const bool pg = psx_pgxp_register_double(rt, t, &g);
  if (!pf && !pg) return;
  if (!pf) f = double(int32_t(s));
  if (!pg) g = double(int32_t(t));
  if (funct == kMULT || funct == kMULTU) {
    if (int64_t(int32_t(s)) * int64_t(int32_t(t)) == int64_t(int32_t(lo)))
      pgxp_slot_set(st.reg_slots[kPgxpRegLo], f * g, lo);
  } else if (funct == kDIV || funct == kDIVU) {
    if (t != 0 && g != 0.0 && !(s == 0x80000000u && t == 0xFFFFFFFFu))
      pgxp_slot_set(st.reg_slots[kPgxpRegLo], f / g, lo);
  }
}
