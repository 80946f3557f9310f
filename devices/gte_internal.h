// GTE internals shared by the executor, the projection and NCLIP: the
// working set a command runs on, FLAG bit names, the 44-bit MAC check and
// the unsigned Newton-Raphson division.  Other folders use devices/gte.h.
#pragma once
#include <cstdint>

struct GuestCpuContext;

// The register file unpacked into native-width fields.  A command loads it
// from the context, runs on it and stores it back in canonical form, so the
// hot loops never re-extract 16-bit halves from packed words.
struct GteWork {
  int16_t v[3][3];      // V0-V2: [vector][x, y, z]
  uint8_t rgbc[4];      // RGBC bytes R, G, B, CODE
  uint16_t otz;         // OTZ
  int16_t ir[4];        // IR0-IR3
  int16_t sx[3];        // SXY FIFO X (entry 2 is also SXYP)
  int16_t sy[3];        // SXY FIFO Y
  uint16_t sz[4];       // SZ0-SZ3
  uint32_t rgb[3];      // colour FIFO RGB0-RGB2, raw words
  uint32_t res1;        // RES1, carried untouched
  int32_t mac[4];       // MAC0-MAC3
  uint32_t lzcs;        // LZCS (LZCR is derived on store)
  int16_t rt[3][3];     // rotation matrix, 4.12
  int16_t light[3][3];  // light matrix
  int16_t color[3][3];  // light colour matrix
  int32_t tr[3];        // TRX, TRY, TRZ
  int32_t bk[3];        // RBK, GBK, BBK
  int32_t fc[3];        // RFC, GFC, BFC
  int32_t ofx, ofy;     // screen offset, 16.16
  uint16_t h;           // projection plane distance, used unsigned
  int16_t dqa;          // depth-queue coefficient
  int32_t dqb;          // depth-queue offset
  int16_t zsf3, zsf4;   // average-Z scale factors
  uint32_t flag;        // FLAG being built by the command
  uint32_t ra;          // guest r31 when the command ran (not a register)
};

// FLAG bits.
constexpr uint32_t kGteFlagMacPos[3] = {1u << 30, 1u << 29, 1u << 28};
constexpr uint32_t kGteFlagMacNeg[3] = {1u << 27, 1u << 26, 1u << 25};
constexpr uint32_t kGteFlagIrSat[3] = {1u << 24, 1u << 23, 1u << 22};
constexpr uint32_t kGteFlagColorSat[3] = {1u << 21, 1u << 20, 1u << 19};
constexpr uint32_t kGteFlagSzOtz = 1u << 18;
constexpr uint32_t kGteFlagDivide = 1u << 17;
constexpr uint32_t kGteFlagMac0Pos = 1u << 16;
constexpr uint32_t kGteFlagMac0Neg = 1u << 15;
constexpr uint32_t kGteFlagSx2 = 1u << 14;
constexpr uint32_t kGteFlagSy2 = 1u << 13;
constexpr uint32_t kGteFlagIr0 = 1u << 12;
constexpr uint32_t kGteFlagErrorMask = 0x7F87E000u;  // bits that raise bit 31
constexpr uint32_t kGteFlagError = 1u << 31;
constexpr uint32_t kGteFlagWritable = 0x7FFFF000u;

// Control registers read and stored sign-extended from 16 bits.
constexpr uint32_t kGteCtrlSignExtendMask = 0x6C101010u;

// 44-bit check of MAC row i (0-2): sets the row's overflow bit and wraps
// the value to 44 bits by sign extension from bit 43.
inline int64_t gte_check44(GteWork& w, int i, int64_t v) {
  if (v > (int64_t(1) << 43) - 1) w.flag |= kGteFlagMacPos[i];
  else if (v < -(int64_t(1) << 43)) w.flag |= kGteFlagMacNeg[i];
  return int64_t(uint64_t(v) << 20) >> 20;
}

// Flags only, no wrap.
inline void gte_flag44(GteWork& w, int i, int64_t v) {
  if (v > (int64_t(1) << 43) - 1) w.flag |= kGteFlagMacPos[i];
  else if (v < -(int64_t(1) << 43)) w.flag |= kGteFlagMacNeg[i];
}

inline int64_t gte_wrap44(int64_t v) { return int64_t(uint64_t(v) << 20) >> 20; }

// Clamps to lo..hi and sets flag_bit when the value was outside.
inline int32_t gte_clamp(GteWork& w, int64_t v, int32_t lo, int32_t hi, uint32_t flag_bit) {
  if (v < lo) { w.flag |= flag_bit; return lo; }
  if (v > hi) { w.flag |= flag_bit; return hi; }
  return int32_t(v);
}

// MAC0 32-bit overflow bits (16, 15).
inline void gte_flag_mac0(GteWork& w, int64_t v) {
  if (v > int64_t(INT32_MAX)) w.flag |= kGteFlagMac0Pos;
  else if (v < int64_t(INT32_MIN)) w.flag |= kGteFlagMac0Neg;
}

inline int32_t gte_shift_of(uint32_t command) { return (command & (1u << 19)) != 0 ? 12 : 0; }
inline int32_t gte_lower_of(uint32_t command) { return (command & (1u << 10)) != 0 ? 0 : -0x8000; }

// Unpacks the context's registers into w (FLAG masked, SXYP from SXY2).
void gte_load_work(GteWork& w, const GuestCpuContext* ctx);
// Stores w back into the context in canonical form.
void gte_store_work(const GteWork& w, GuestCpuContext* ctx);

// Unsigned Newton-Raphson division of h by z (the projection's h / SZ3 in
// 16.16); sets FLAG bit 17 and answers 0x1FFFF when z * 2 <= h.
uint32_t gte_divide(GteWork& w, uint32_t h, uint32_t z);

// One vertex of RTPS/RTPT (devices/gte_view.cpp).
void psx_gte_project_vertex(GteWork& w, const int16_t vector[3], bool last, uint32_t command);
// NCLIP (devices/gte_nclip.cpp).
void psx_gte_nclip(GteWork& w);
// NCLIP's edge-match test of precise positions px, py (16.16) against the
// integer SXY0-SXY2 and SZ1-SZ3 of w.
bool gte_nclip_edge_match(const GteWork& w, const int32_t px[3], const int32_t py[3]);
