// A slow GTE written straight from the command formulas, for checking the
// executor on random inputs.  It shares no code with devices/: registers are
// decoded from the raw words here, every sum is a 128-bit integer, and the
// 44-bit wrap is done by modular reduction instead of shifts.  It covers the
// console arithmetic plus the aspect squeeze and field-of-view scale of the
// projection (no view record, dome or projection override).
#pragma once
#include <cstdint>

namespace gte_ref {

using i128 = __int128;
using i64 = int64_t;

struct Gte {
  // Logical registers.
  i64 V[3][3], R, G, B, CODE, OTZ, IR[4], SX[3], SY[3], SZ[4], MAC[4], LZCS;
  uint32_t RGB[3], RES1;
  i64 RT[3][3], LL[3][3], LC[3][3], TR[3], BK[3], FC[3], OFX, OFY, H, DQA, DQB, ZSF3, ZSF4;
  uint32_t FLAG = 0;
  // Projection scaling.
  i64 aspect_num = 1, aspect_den = 1, fov_num = 1, fov_den = 1;
  int sf = 0, lm = 0;

  static i64 lo16s(uint32_t w) { i64 v = w & 0xFFFF; return v >= 0x8000 ? v - 0x10000 : v; }
  static i64 hi16s(uint32_t w) { return lo16s(w >> 16); }
  static uint32_t half(i64 v) { return uint32_t(v) & 0xFFFF; }

  // Matrix element k (0..8, row-major) of the matrix starting at control word base.
  static i64 melem(const uint32_t* c, int base, int k) {
    static const int word[9] = {0, 0, 1, 1, 2, 2, 3, 3, 4};
    static const int high[9] = {0, 1, 0, 1, 0, 1, 0, 1, 0};
    uint32_t w = c[base + word[k]];
    return high[k] ? hi16s(w) : lo16s(w);
  }

  void load(const uint32_t* d, const uint32_t* c) {
    for (int n = 0; n < 3; ++n) {
      V[n][0] = lo16s(d[2 * n]);
      V[n][1] = hi16s(d[2 * n]);
      V[n][2] = lo16s(d[2 * n + 1]);
    }
    R = d[6] & 0xFF, G = (d[6] >> 8) & 0xFF, B = (d[6] >> 16) & 0xFF, CODE = d[6] >> 24;
    OTZ = d[7] & 0xFFFF;
    for (int i = 0; i < 4; ++i) IR[i] = lo16s(d[8 + i]);
    for (int i = 0; i < 3; ++i) SX[i] = lo16s(d[12 + i]), SY[i] = hi16s(d[12 + i]);
    for (int i = 0; i < 4; ++i) SZ[i] = d[16 + i] & 0xFFFF;
    for (int i = 0; i < 3; ++i) RGB[i] = d[20 + i];
    RES1 = d[23];
    for (int i = 0; i < 4; ++i) MAC[i] = int32_t(d[24 + i]);
    LZCS = d[30];
    for (int k = 0; k < 9; ++k) {
      RT[k / 3][k % 3] = melem(c, 0, k);
      LL[k / 3][k % 3] = melem(c, 8, k);
      LC[k / 3][k % 3] = melem(c, 16, k);
    }
    for (int i = 0; i < 3; ++i) TR[i] = int32_t(c[5 + i]), BK[i] = int32_t(c[13 + i]), FC[i] = int32_t(c[21 + i]);
    OFX = int32_t(c[24]), OFY = int32_t(c[25]);
    H = c[26] & 0xFFFF;
    DQA = lo16s(c[27]);
    DQB = int32_t(c[28]);
    ZSF3 = lo16s(c[29]), ZSF4 = lo16s(c[30]);
  }

  static uint32_t orgb_part(i64 ir) {
    if (ir <= 0) return 0;
    i64 v = ir / 128;
    return uint32_t(v > 31 ? 31 : v);
  }
  static uint32_t leading(uint32_t v) {
    uint32_t top = v >> 31, n = 0;
    for (int b = 31; b >= 0 && ((v >> b) & 1) == top; --b) ++n;
    return n;
  }

  void store(uint32_t* d, uint32_t* c) const {
    for (int n = 0; n < 3; ++n) {
      d[2 * n] = half(V[n][0]) | half(V[n][1]) << 16;
      d[2 * n + 1] = uint32_t(int32_t(V[n][2]));
    }
    d[6] = uint32_t(R) | uint32_t(G) << 8 | uint32_t(B) << 16 | uint32_t(CODE) << 24;
    d[7] = uint32_t(OTZ);
    for (int i = 0; i < 4; ++i) d[8 + i] = uint32_t(int32_t(IR[i]));
    for (int i = 0; i < 3; ++i) d[12 + i] = half(SX[i]) | half(SY[i]) << 16;
    d[15] = d[14];
    for (int i = 0; i < 4; ++i) d[16 + i] = uint32_t(SZ[i]);
    for (int i = 0; i < 3; ++i) d[20 + i] = RGB[i];
    d[23] = RES1;
    for (int i = 0; i < 4; ++i) d[24 + i] = uint32_t(int32_t(MAC[i]));
    d[28] = d[29] = orgb_part(IR[1]) | orgb_part(IR[2]) << 5 | orgb_part(IR[3]) << 10;
    d[30] = uint32_t(LZCS);
    d[31] = leading(uint32_t(LZCS));
    for (int k = 0; k < 9; k += 2) {
      const i64(*m[3])[3] = {RT, LL, LC};
      for (int s = 0; s < 3; ++s) {
        const i64* e = &m[s][0][0];
        c[8 * s + k / 2] = k == 8 ? uint32_t(int32_t(e[8])) : half(e[k]) | half(e[k + 1]) << 16;
      }
    }
    for (int i = 0; i < 3; ++i) c[5 + i] = uint32_t(TR[i]), c[13 + i] = uint32_t(BK[i]), c[21 + i] = uint32_t(FC[i]);
    c[24] = uint32_t(OFX), c[25] = uint32_t(OFY);
    c[26] = uint32_t(int32_t(int16_t(uint16_t(H))));
    c[27] = uint32_t(int32_t(DQA));
    c[28] = uint32_t(DQB);
    c[29] = uint32_t(int32_t(ZSF3)), c[30] = uint32_t(int32_t(ZSF4));
    uint32_t f = FLAG;
    if (f & 0x7F87E000u) f |= 0x80000000u;
    c[31] = f;
  }

  // ---- arithmetic pieces, straight from the formulas ----
  static constexpr i128 kTop = (i128(1) << 43) - 1, kBottom = -(i128(1) << 43);
  static i128 wrap44(i128 v) {
    i128 m = i128(1) << 44;
    i128 r = (v - kBottom) % m;
    if (r < 0) r += m;
    return r + kBottom;
  }
  i128 check(int row, i128 v) {
    if (v > kTop) FLAG |= 1u << (30 - row);
    if (v < kBottom) FLAG |= 1u << (27 - row);
    return wrap44(v);
  }
  int shift() const { return sf ? 12 : 0; }
  i128 sh(i128 v) const { return sf ? (v >> 12) : v; }  // arithmetic
  i64 lower() const { return lm ? 0 : -0x8000; }
  i64 clampf(i64 v, i64 lo, i64 hi, uint32_t bit) {
    if (v < lo) { FLAG |= bit; return lo; }
    if (v > hi) { FLAG |= bit; return hi; }
    return v;
  }
  static i64 as_i32(i128 v) { return int32_t(uint32_t(uint64_t(v))); }
  void set_mac_ir(int row, i128 sum) {
    MAC[row + 1] = as_i32(sh(sum));
    IR[row + 1] = clampf(MAC[row + 1], lower(), 0x7FFF, 1u << (24 - row));
  }
  void push_colour() {
    i64 r = clampf(MAC[1] >> 4, 0, 255, 1u << 21);
    i64 g = clampf(MAC[2] >> 4, 0, 255, 1u << 20);
    i64 b = clampf(MAC[3] >> 4, 0, 255, 1u << 19);
    RGB[0] = RGB[1];
    RGB[1] = RGB[2];
    RGB[2] = uint32_t(r | g << 8 | b << 16 | CODE << 24);
  }
  void L(int n) {
    for (int i = 0; i < 3; ++i)
      set_mac_ir(i, check(i, i128(LL[i][0]) * V[n][0] + i128(LL[i][1]) * V[n][1] + i128(LL[i][2]) * V[n][2]));
  }
  void C() {
    i64 in[3] = {IR[1], IR[2], IR[3]};
    for (int i = 0; i < 3; ++i) {
      i128 s = i128(BK[i]) * 4096;
      for (int j = 0; j < 3; ++j) s = check(i, s + i128(LC[i][j]) * in[j]);
      set_mac_ir(i, s);
    }
  }
  void M() {
    i64 col[3] = {R, G, B};
    i128 x[3];
    for (int i = 0; i < 3; ++i) x[i] = i128(col[i]) * IR[i + 1] * 16;
    for (int i = 0; i < 3; ++i) set_mac_ir(i, x[i]);
    push_colour();
  }
  void F(const i128 x[3]) {
    for (int i = 0; i < 3; ++i) {
      i128 t = sh(check(i, i128(FC[i]) * 4096 - x[i]));
      IR[i + 1] = clampf(i64(t < -100000 ? -100000 : t > 100000 ? 100000 : t), -0x8000, 0x7FFF, 1u << (24 - i));
    }
    for (int i = 0; i < 3; ++i) set_mac_ir(i, wrap44(x[i] + i128(IR[0]) * IR[i + 1]));
    push_colour();
  }
  void F_rgb_ir() {
    i64 col[3] = {R, G, B};
    i128 x[3];
    for (int i = 0; i < 3; ++i) x[i] = i128(col[i]) * IR[i + 1] * 16;
    F(x);
  }

  // Reciprocal division of the projection.
  uint32_t divide(i64 h, i64 z) {
    if (z * 2 <= h) {
      FLAG |= 1u << 17;
      return 0x1FFFF;
    }
    int s = 0;
    while (((z << s) & 0x8000) == 0) ++s;
    i64 n = h << s, d = z << s;
    i64 idx = ((d & 0x7FC0) + 0x40) >> 7;
    auto table = [](i64 i) -> i64 {
      if (i == 256) i = 255;
      i64 v = (0x40000 / (i + 0x100) + 1) / 2 - 0x101;
      return v < 0 ? 0 : v;
    };
    i64 u = table(idx) + 0x101;
    d = (0x2000080 - d * u) >> 8;
    d = (0x80 + d * u) >> 8;
    i64 q = (n * d + 0x8000) >> 16;
    return uint32_t(q > 0x1FFFF ? 0x1FFFF : q);
  }

  i64 effective_h() const {
    if (fov_num == fov_den || H == 0) return H;
    i64 p = H * fov_num;
    if (p < fov_den) return 1;
    return p / fov_den > 0xFFFF ? 0xFFFF : p / fov_den;
  }

  void project(int n, bool last) {
    i128 s[3];
    for (int i = 0; i < 3; ++i) {
      i128 a = check(i, i128(TR[i]) * 4096 + i128(RT[i][0]) * V[n][0]);
      a = check(i, a + i128(RT[i][1]) * V[n][1]);
      s[i] = a + i128(RT[i][2]) * V[n][2];
      if (s[i] > kTop) FLAG |= 1u << (30 - i);
      if (s[i] < kBottom) FLAG |= 1u << (27 - i);
    }
    for (int i = 0; i < 3; ++i) MAC[i + 1] = as_i32(sh(s[i]));
    IR[1] = clampf(MAC[1], lower(), 0x7FFF, 1u << 24);
    IR[2] = clampf(MAC[2], lower(), 0x7FFF, 1u << 23);
    IR[3] = MAC[3] < lower() ? lower() : MAC[3] > 0x7FFF ? 0x7FFF : MAC[3];
    i128 z = s[2] >> 12;
    if (z < -0x8000 || z > 0x7FFF) FLAG |= 1u << 22;
    SZ[0] = SZ[1], SZ[1] = SZ[2], SZ[2] = SZ[3];
    SZ[3] = clampf(i64(z < -1 ? -1 : z > 0x10000 ? 0x10000 : z), 0, 0xFFFF, 1u << 18);
    i64 q = divide(effective_h(), SZ[3]);
    i128 sxv = i128(IR[1]) * q;
    if (aspect_num != aspect_den) sxv = sxv * aspect_num / aspect_den;  // C++ division truncates toward zero
    i128 X = i128(OFX) + sxv, Y = i128(OFY) + i128(IR[2]) * q;
    for (i128 v : {X, Y}) {
      if (v > i128(INT32_MAX)) FLAG |= 1u << 16;
      if (v < i128(INT32_MIN)) FLAG |= 1u << 15;
    }
    SX[0] = SX[1], SX[1] = SX[2], SY[0] = SY[1], SY[1] = SY[2];
    i128 xs = X >> 16, ys = Y >> 16;
    SX[2] = clampf(i64(xs < -0x1000 ? -0x1000 : xs > 0x1000 ? 0x1000 : xs), -0x400, 0x3FF, 1u << 14);
    SY[2] = clampf(i64(ys < -0x1000 ? -0x1000 : ys > 0x1000 ? 0x1000 : ys), -0x400, 0x3FF, 1u << 13);
    if (last) {
      i128 m0 = i128(DQB) + i128(DQA) * q;
      if (m0 > i128(INT32_MAX)) FLAG |= 1u << 16;
      if (m0 < i128(INT32_MIN)) FLAG |= 1u << 15;
      MAC[0] = as_i32(m0);
      i64 ir0 = as_i32(m0 >> 12);
      IR[0] = clampf(ir0, 0, 0x1000, 1u << 12);
    }
  }

  void mvmva(uint32_t cmd) {
    int mx = (cmd >> 17) & 3, vs = (cmd >> 15) & 3, cv = (cmd >> 13) & 3;
    i64 m[3][3];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) {
        if (mx == 0) m[r][c] = RT[r][c];
        else if (mx == 1) m[r][c] = LL[r][c];
        else if (mx == 2) m[r][c] = LC[r][c];
        else if (r == 0) m[r][c] = c == 0 ? -(R * 16) : c == 1 ? R * 16 : IR[0];
        else m[r][c] = r == 1 ? RT[0][2] : RT[1][1];
      }
    i64 v[3];
    for (int k = 0; k < 3; ++k) v[k] = vs == 3 ? IR[k + 1] : V[vs][k];
    for (int i = 0; i < 3; ++i) {
      i64 t = cv == 0 ? TR[i] : cv == 1 ? BK[i] : cv == 2 ? FC[i] : 0;
      if (cv == 2) {
        i128 p = sh(check(i, i128(t) * 4096 + i128(m[i][0]) * v[0]));
        if (p < -0x8000 || p > 0x7FFF) FLAG |= 1u << (24 - i);
        set_mac_ir(i, wrap44(i128(m[i][1]) * v[1] + i128(m[i][2]) * v[2]));
      } else {
        i128 s = i128(t) * 4096;
        for (int j = 0; j < 3; ++j) s = check(i, s + i128(m[i][j]) * v[j]);
        set_mac_ir(i, s);
      }
    }
  }

  void avsz(i64 zsf, i64 sum) {
    i128 p = i128(zsf) * sum;
    if (p > i128(INT32_MAX)) FLAG |= 1u << 16;
    if (p < i128(INT32_MIN)) FLAG |= 1u << 15;
    MAC[0] = as_i32(p);
    OTZ = clampf(as_i32(p >> 12), 0, 0xFFFF, 1u << 18);
  }

  // Runs one command; false for an undefined code.
  bool run(uint32_t cmd) {
    sf = (cmd >> 19) & 1;
    lm = (cmd >> 10) & 1;
    FLAG = 0;
    i64 in[4] = {IR[0], IR[1], IR[2], IR[3]};
    switch (cmd & 0x3F) {
      case 0x01: project(0, true); return true;
      case 0x30: project(0, false); project(1, false); project(2, true); return true;
      case 0x06: {
        i128 a = i128(SX[0]) * (SY[1] - SY[2]) + i128(SX[1]) * (SY[2] - SY[0]) + i128(SX[2]) * (SY[0] - SY[1]);
        if (a > i128(INT32_MAX)) FLAG |= 1u << 16;
        if (a < i128(INT32_MIN)) FLAG |= 1u << 15;
        MAC[0] = as_i32(a);
        return true;
      }
      case 0x0C: {
        i128 d1 = RT[0][0], d2 = RT[1][1], d3 = RT[2][2];
        set_mac_ir(0, in[3] * d2 - in[2] * d3);
        set_mac_ir(1, in[1] * d3 - in[3] * d1);
        set_mac_ir(2, in[2] * d1 - in[1] * d2);
        return true;
      }
      case 0x10: { i128 x[3] = {i128(R) << 16, i128(G) << 16, i128(B) << 16}; F(x); return true; }
      case 0x11: { i128 x[3] = {i128(in[1]) * 4096, i128(in[2]) * 4096, i128(in[3]) * 4096}; F(x); return true; }
      case 0x12: mvmva(cmd); return true;
      case 0x13: L(0); C(); F_rgb_ir(); return true;
      case 0x14: C(); F_rgb_ir(); return true;
      case 0x16: for (int n = 0; n < 3; ++n) { L(n); C(); F_rgb_ir(); } return true;
      case 0x1B: L(0); C(); M(); return true;
      case 0x1C: C(); M(); return true;
      case 0x1E: L(0); C(); push_colour(); return true;
      case 0x20: for (int n = 0; n < 3; ++n) { L(n); C(); push_colour(); } return true;
      case 0x28: for (int i = 1; i <= 3; ++i) set_mac_ir(i - 1, i128(in[i]) * in[i]); return true;
      case 0x29: F_rgb_ir(); return true;
      case 0x2A:
        for (int n = 0; n < 3; ++n) {
          i128 x[3] = {i128(RGB[0] & 0xFF) << 16, i128((RGB[0] >> 8) & 0xFF) << 16, i128((RGB[0] >> 16) & 0xFF) << 16};
          F(x);
        }
        return true;
      case 0x2D: avsz(ZSF3, SZ[1] + SZ[2] + SZ[3]); return true;
      case 0x2E: avsz(ZSF4, SZ[0] + SZ[1] + SZ[2] + SZ[3]); return true;
      case 0x3D: for (int i = 1; i <= 3; ++i) set_mac_ir(i - 1, i128(in[0]) * in[i]); push_colour(); return true;
      case 0x3E:
        for (int i = 1; i <= 3; ++i) set_mac_ir(i - 1, i128(MAC[i]) * (sf ? 4096 : 1) + i128(in[0]) * in[i]);
        push_colour();
        return true;
      case 0x3F: for (int n = 0; n < 3; ++n) { L(n); C(); M(); } return true;
      default: return false;
    }
  }
};

}  // namespace gte_ref
