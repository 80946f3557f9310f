// GTE command executor: the dispatch on the command word with the render
// passes' hook, the cycle charge, the lighting/colour/depth-cue building
// blocks and every command except the perspective transforms
// (devices/gte_view.cpp) and NCLIP (devices/gte_nclip.cpp), and the
// unsigned Newton-Raphson division the projection shares.
//
// Sections: division; building blocks; commands; executor.
#include <cstdio>
#include <cstring>

#include "codegen_abi/current_function.h"
#include "core/guest_context.h"
#include "core/scheduler.h"
#include "debug/fatal.h"
#include "devices/gte.h"
#include "devices/gte_caches.h"
#include "devices/gte_internal.h"
#include "devices/pgxp.h"
#include "gpu/widescreen.h"

GteCommandHook g_gte_command_hook = nullptr;

// ---- division -------------------------------------------------------------

namespace {

// Reciprocal seed table: entry i = max(0, (0x40000 / (i + 0x100) + 1) / 2 - 0x101),
// entry 256 repeats entry 255 (0).  Fixed data, so it is built at compile
// time rather than on the first projection.
struct DivideTable {
  uint8_t e[257];
};
constexpr DivideTable make_divide_table() {
  DivideTable t{};
  for (int i = 0; i < 256; ++i) {
    int v = (0x40000 / (i + 0x100) + 1) / 2 - 0x101;
    t.e[i] = uint8_t(v < 0 ? 0 : v);
  }
  t.e[256] = t.e[255];
  return t;
}
constexpr DivideTable kDivideTable = make_divide_table();
static_assert(kDivideTable.e[0] == 0xFF && kDivideTable.e[1] == 0xFD && kDivideTable.e[255] == 0);

}  // namespace

uint32_t gte_divide(GteWork& w, uint32_t h, uint32_t z) {
  if (z * 2 <= h) {
    w.flag |= kGteFlagDivide;
    return 0x1FFFF;
  }
  int s = __builtin_clz(z) - 16;  // z >= 1 here, and at most 0xFFFF
  uint64_t n = uint64_t(h) << s;
  int64_t d = int64_t(z) << s;  // 0x8000..0xFFFF
  int64_t u = int64_t(kDivideTable.e[((d & 0x7FC0) + 0x40) >> 7]) + 0x101;
  d = (0x2000080 - d * u) >> 8;
  d = (0x80 + d * u) >> 8;
  uint64_t q = (n * uint64_t(d) + 0x8000) >> 16;
  return q > 0x1FFFF ? 0x1FFFF : uint32_t(q);
}

// ---- building blocks ------------------------------------------------------

namespace {

// MACi from a (wrapped) sum, then IRi clamped to lower..0x7FFF.
inline void ir_saturate(GteWork& w, int i, int64_t sum, int shift, int32_t lower) {
  w.mac[i + 1] = int32_t(sum >> shift);
  w.ir[i + 1] = int16_t(gte_clamp(w, w.mac[i + 1], lower, 0x7FFF, kGteFlagIrSat[i]));
}

inline void color_push(GteWork& w) {
  uint32_t r = uint32_t(gte_clamp(w, w.mac[1] >> 4, 0, 255, kGteFlagColorSat[0]));
  uint32_t g = uint32_t(gte_clamp(w, w.mac[2] >> 4, 0, 255, kGteFlagColorSat[1]));
  uint32_t b = uint32_t(gte_clamp(w, w.mac[3] >> 4, 0, 255, kGteFlagColorSat[2]));
  w.rgb[0] = w.rgb[1];
  w.rgb[1] = w.rgb[2];
  w.rgb[2] = r | g << 8 | b << 16 | uint32_t(w.rgbc[3]) << 24;
}

// L: light matrix times a vector; only the whole sum is checked.
inline void light_product(GteWork& w, const int16_t v[3], int shift, int32_t lower) {
  for (int i = 0; i < 3; ++i) {
    int64_t sum = int64_t(w.light[i][0]) * v[0] + int64_t(w.light[i][1]) * v[1] + int64_t(w.light[i][2]) * v[2];
    ir_saturate(w, i, gte_check44(w, i, sum), shift, lower);
  }
}

// C: background colour plus the light colour matrix times IR.
inline void color_product(GteWork& w, int shift, int32_t lower) {
  const int64_t ir1 = w.ir[1], ir2 = w.ir[2], ir3 = w.ir[3];
  for (int i = 0; i < 3; ++i) {
    int64_t sum = int64_t(w.bk[i]) << 12;
    sum = gte_check44(w, i, sum + w.color[i][0] * ir1);
    sum = gte_check44(w, i, sum + w.color[i][1] * ir2);
    sum = gte_check44(w, i, sum + w.color[i][2] * ir3);
    ir_saturate(w, i, sum, shift, lower);
  }
}

// The (R * IRi) << 4 products of M, NCDS, CDP and DCPL.
inline void color_times_ir(const GteWork& w, int64_t out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = (int64_t(w.rgbc[i]) * w.ir[i + 1]) << 4;
}

// M: colour multiply, then the FIFO push.
inline void color_multiply(GteWork& w, int shift, int32_t lower) {
  int64_t x[3];
  color_times_ir(w, x);
  for (int i = 0; i < 3; ++i) ir_saturate(w, i, x[i], shift, lower);
  color_push(w);
}

// F: interpolate x toward the far colour by IR0, then the FIFO push.  The
// first stage saturates IR to the signed range whatever lm says.
inline void far_interpolate(GteWork& w, const int64_t x[3], int shift, int32_t lower) {
  for (int i = 0; i < 3; ++i) {
    int64_t t = gte_check44(w, i, (int64_t(w.fc[i]) << 12) - x[i]) >> shift;
    w.ir[i + 1] = int16_t(gte_clamp(w, t, -0x8000, 0x7FFF, kGteFlagIrSat[i]));
  }
  for (int i = 0; i < 3; ++i) {
    int64_t sum = gte_wrap44(x[i] + int64_t(w.ir[0]) * w.ir[i + 1]);
    ir_saturate(w, i, sum, shift, lower);
  }
  color_push(w);
}

inline void rgb_shifted16(const uint8_t* bytes, int64_t out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = int64_t(bytes[i]) << 16;
}

inline void finish_flag(GteWork& w) {
  if ((w.flag & kGteFlagErrorMask) != 0) w.flag |= kGteFlagError;
}

// ---- commands -------------------------------------------------------------

void cmd_ncs(GteWork& w, int vn, int shift, int32_t lower) {
  light_product(w, w.v[vn], shift, lower);
  color_product(w, shift, lower);
  color_push(w);
}

void cmd_nccs(GteWork& w, int vn, int shift, int32_t lower) {
  light_product(w, w.v[vn], shift, lower);
  color_product(w, shift, lower);
  color_multiply(w, shift, lower);
}

void cmd_ncds(GteWork& w, int vn, int shift, int32_t lower) {
  light_product(w, w.v[vn], shift, lower);
  color_product(w, shift, lower);
  int64_t x[3];
  color_times_ir(w, x);
  far_interpolate(w, x, shift, lower);
}

void cmd_cdp(GteWork& w, int shift, int32_t lower) {
  color_product(w, shift, lower);
  int64_t x[3];
  color_times_ir(w, x);
  far_interpolate(w, x, shift, lower);
}

void cmd_cc(GteWork& w, int shift, int32_t lower) {
  color_product(w, shift, lower);
  color_multiply(w, shift, lower);
}

void cmd_dpcs(GteWork& w, int shift, int32_t lower) {
  int64_t x[3];
  rgb_shifted16(w.rgbc, x);
  far_interpolate(w, x, shift, lower);
}

void cmd_dpct(GteWork& w, int shift, int32_t lower) {
  for (int n = 0; n < 3; ++n) {
    uint8_t bytes[4];
    std::memcpy(bytes, &w.rgb[0], 4);
    int64_t x[3];
    rgb_shifted16(bytes, x);
    far_interpolate(w, x, shift, lower);
  }
}

void cmd_intpl(GteWork& w, int shift, int32_t lower) {
  int64_t x[3];
  for (int i = 0; i < 3; ++i) x[i] = int64_t(w.ir[i + 1]) << 12;
  far_interpolate(w, x, shift, lower);
}

void cmd_dcpl(GteWork& w, int shift, int32_t lower) {
  int64_t x[3];
  color_times_ir(w, x);
  far_interpolate(w, x, shift, lower);
}

void cmd_gpf(GteWork& w, int shift, int32_t lower) {
  for (int i = 0; i < 3; ++i) ir_saturate(w, i, int64_t(w.ir[0]) * w.ir[i + 1], shift, lower);
  color_push(w);
}

void cmd_gpl(GteWork& w, int shift, int32_t lower) {
  for (int i = 0; i < 3; ++i) {
    int64_t base = int64_t(uint64_t(int64_t(w.mac[i + 1])) << shift);
    ir_saturate(w, i, base + int64_t(w.ir[0]) * w.ir[i + 1], shift, lower);
  }
  color_push(w);
}

void cmd_sqr(GteWork& w, int shift, int32_t lower) {
  for (int i = 0; i < 3; ++i) ir_saturate(w, i, int64_t(w.ir[i + 1]) * w.ir[i + 1], shift, lower);
}

void cmd_op(GteWork& w, int shift, int32_t lower) {
  const int64_t d1 = w.rt[0][0], d2 = w.rt[1][1], d3 = w.rt[2][2];
  const int64_t ir1 = w.ir[1], ir2 = w.ir[2], ir3 = w.ir[3];
  ir_saturate(w, 0, ir3 * d2 - ir2 * d3, shift, lower);
  ir_saturate(w, 1, ir1 * d3 - ir3 * d1, shift, lower);
  ir_saturate(w, 2, ir2 * d1 - ir1 * d2, shift, lower);
}

void cmd_avsz(GteWork& w, int64_t zsf, uint32_t z_sum) {
  int64_t p = zsf * int64_t(z_sum);
  gte_flag_mac0(w, p);
  w.mac[0] = int32_t(p);
  w.otz = uint16_t(gte_clamp(w, int32_t(p >> 12), 0, 0xFFFF, kGteFlagSzOtz));
}

void cmd_mvmva(GteWork& w, uint32_t command, int shift, int32_t lower) {
  const uint32_t mx = (command >> 17) & 3, vs = (command >> 15) & 3, cv = (command >> 13) & 3;
  int32_t m[3][3];
  if (mx == 3) {
    // The console's undefined matrix selector reads this mixture.
    const int32_t r = int32_t(w.rgbc[0]) << 4;
    m[0][0] = -r, m[0][1] = r, m[0][2] = w.ir[0];
    for (int c = 0; c < 3; ++c) m[1][c] = w.rt[0][2], m[2][c] = w.rt[1][1];
  } else {
    const int16_t(*src)[3] = mx == 0 ? w.rt : mx == 1 ? w.light : w.color;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m[r][c] = src[r][c];
  }
  int16_t v[3];
  if (vs == 3) v[0] = w.ir[1], v[1] = w.ir[2], v[2] = w.ir[3];
  else v[0] = w.v[vs][0], v[1] = w.v[vs][1], v[2] = w.v[vs][2];
  int64_t t[3] = {0, 0, 0};
  if (cv != 3) {
    const int32_t* src = cv == 0 ? w.tr : cv == 1 ? w.bk : w.fc;
    for (int i = 0; i < 3; ++i) t[i] = int64_t(src[i]) << 12;
  }
  if (cv != 2) {
    for (int i = 0; i < 3; ++i) {
      int64_t sum = gte_check44(w, i, t[i] + int64_t(m[i][0]) * v[0]);
      sum = gte_check44(w, i, sum + int64_t(m[i][1]) * v[1]);
      sum = gte_check44(w, i, sum + int64_t(m[i][2]) * v[2]);
      ir_saturate(w, i, sum, shift, lower);
    }
  } else {
    // The far-colour selector is broken on the console: the translation and
    // the first column only leave their flags behind.
    for (int i = 0; i < 3; ++i) {
      int64_t partial = gte_check44(w, i, t[i] + int64_t(m[i][0]) * v[0]) >> shift;
      if (partial < -0x8000 || partial > 0x7FFF) w.flag |= kGteFlagIrSat[i];
      int64_t sum = gte_wrap44(int64_t(m[i][1]) * v[1] + int64_t(m[i][2]) * v[2]);
      ir_saturate(w, i, sum, shift, lower);
    }
  }
  if (!psx_gte_native_suspended()) {
    finish_flag(w);
    PgxpMvmvaRecord rec;
    rec.mx = mx, rec.v = vs, rec.cv = cv, rec.shift = shift;
    for (int k = 0; k < 9; ++k) rec.m[k] = int16_t(m[k / 3][k % 3]);
    for (int i = 0; i < 3; ++i) {
      rec.vec[i] = v[i];
      rec.t[i] = t[i];
      rec.mac[i] = w.mac[i + 1];
      rec.ir[i] = w.ir[i + 1];
    }
    rec.flag = w.flag;
    psx_pgxp_track_mvmva(&rec);
  }
}

// The 22 defined command codes.
constexpr uint64_t kDefinedOps = (1ull << 0x01) | (1ull << 0x06) | (1ull << 0x0C) | (1ull << 0x10) |
                                 (1ull << 0x11) | (1ull << 0x12) | (1ull << 0x13) | (1ull << 0x14) |
                                 (1ull << 0x16) | (1ull << 0x1B) | (1ull << 0x1C) | (1ull << 0x1E) |
                                 (1ull << 0x20) | (1ull << 0x28) | (1ull << 0x29) | (1ull << 0x2A) |
                                 (1ull << 0x2D) | (1ull << 0x2E) | (1ull << 0x30) | (1ull << 0x3D) |
                                 (1ull << 0x3E) | (1ull << 0x3F);
static_assert(__builtin_popcountll(kDefinedOps) == 22);

// Cold: the guest issued a command the console does not define.  The
// process ends through the fatal routine so the reason is on record.
[[noreturn]] __attribute__((cold, noinline)) void undefined_command(const GuestCpuContext* ctx, uint32_t command) {
  static char message[160];
  if (ctx->pc != 0) {
    std::snprintf(message, sizeof message,
                  "GTE: undefined command word 0x%07X (opcode 0x%02X) in function 0x%08X at pc 0x%08X",
                  command & 0x1FFFFFFu, command & 0x3Fu, psx_current_function.load(), ctx->pc);
  } else {
    std::snprintf(message, sizeof message, "GTE: undefined command word 0x%07X (opcode 0x%02X) in function 0x%08X",
                  command & 0x1FFFFFFu, command & 0x3Fu, psx_current_function.load());
  }
  psx_fatal(message);
}

}  // namespace

// ---- executor -------------------------------------------------------------

void psx_gte_execute_command(GuestCpuContext* ctx, uint32_t command, uint32_t flags) {
  const uint32_t op = command & 0x3F;
  if ((kDefinedOps >> op & 1) == 0) undefined_command(ctx, command);
  const bool projects = op == 0x01 || op == 0x30;

  uint32_t saved_view[8];
  bool restore_view = false;
  if (g_gte_command_hook != nullptr && projects) {
    std::memcpy(saved_view, ctx->gte_ctrl, sizeof saved_view);
    restore_view = g_gte_command_hook(ctx, command, flags) != 0;
  }

  GteWork w;
  gte_load_work(w, ctx);
  w.flag = 0;
  const int shift = gte_shift_of(command);
  const int32_t lower = gte_lower_of(command);
  const bool native = psx_gte_native_suspended();
  if (projects && !native) psx_ws_count_gte_work(op == 0x01 ? 1 : 3);

  switch (op) {
    case 0x01: psx_gte_project_vertex(w, w.v[0], true, command); break;
    case 0x06: psx_gte_nclip(w); break;
    case 0x0C: cmd_op(w, shift, lower); break;
    case 0x10: cmd_dpcs(w, shift, lower); break;
    case 0x11: cmd_intpl(w, shift, lower); break;
    case 0x12: cmd_mvmva(w, command, shift, lower); break;
    case 0x13: cmd_ncds(w, 0, shift, lower); break;
    case 0x14: cmd_cdp(w, shift, lower); break;
    case 0x16: for (int n = 0; n < 3; ++n) cmd_ncds(w, n, shift, lower); break;
    case 0x1B: cmd_nccs(w, 0, shift, lower); break;
    case 0x1C: cmd_cc(w, shift, lower); break;
    case 0x1E: cmd_ncs(w, 0, shift, lower); break;
    case 0x20: for (int n = 0; n < 3; ++n) cmd_ncs(w, n, shift, lower); break;
    case 0x28: cmd_sqr(w, shift, lower); break;
    case 0x29: cmd_dcpl(w, shift, lower); break;
    case 0x2A: cmd_dpct(w, shift, lower); break;
    case 0x2D: cmd_avsz(w, w.zsf3, uint32_t(w.sz[1]) + w.sz[2] + w.sz[3]); break;
    case 0x2E: cmd_avsz(w, w.zsf4, uint32_t(w.sz[0]) + w.sz[1] + w.sz[2] + w.sz[3]); break;
    case 0x30:
      psx_gte_project_vertex(w, w.v[0], false, command);
      psx_gte_project_vertex(w, w.v[1], false, command);
      psx_gte_project_vertex(w, w.v[2], true, command);
      break;
    case 0x3D: cmd_gpf(w, shift, lower); break;
    case 0x3E: cmd_gpl(w, shift, lower); break;
    case 0x3F: for (int n = 0; n < 3; ++n) cmd_nccs(w, n, shift, lower); break;
  }
  finish_flag(w);

  psx_pgxp_gte_command_reset(op);
  if (projects && !native && psx_gte_source_cache_enabled()) {
    const uint32_t ra = w.ra & 0x1FFFFFFF;
    if (op == 0x30) {
      for (int n = 0; n < 3; ++n)
        psx_gte_record_source_vertex(w, uint32_t(uint16_t(w.sx[n])) | uint32_t(uint16_t(w.sy[n])) << 16, ra, w.v[n]);
    } else {
      psx_gte_record_source_vertex(w, uint32_t(uint16_t(w.sx[2])) | uint32_t(uint16_t(w.sy[2])) << 16, ra, w.v[0]);
    }
  }
  gte_store_work(w, ctx);
  if (restore_view) std::memcpy(ctx->gte_ctrl, saved_view, sizeof saved_view);
  if ((flags & 0xFF) != 0) psx_sched_gte_start(ctx, psx_sched_gte_cycles(command));
}

void psx_gte_execute(GuestCpuContext* ctx, uint32_t command) { psx_gte_execute_command(ctx, command, 1); }

void psx_gte_execute_uncharged(GuestCpuContext* ctx, uint32_t command) { psx_gte_execute_command(ctx, command, 0); }
