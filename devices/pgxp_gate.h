// Inline gates of the PGXP tracking hooks for translated code: with
// tracking inactive each is one load of g_pgxp.active and a branch the
// predictor learns, so a translated unit pays no call per instruction while
// PGXP is off.  The hooks themselves (devices/pgxp.h) test active again,
// which keeps them safe to call directly (interpreter, native code table).
#pragma once
#include <cstdint>

#include "devices/pgxp.h"

static inline void psx_unit_pgxp_track_load(GuestCpuContext* ctx, uint32_t instruction, uint32_t address,
                                            uint32_t value) {
  if (__builtin_expect(g_pgxp.active != 0, 0)) psx_pgxp_track_load(ctx, instruction, address, value);
}

static inline void psx_unit_pgxp_track_store(GuestCpuContext* ctx, uint32_t instruction, uint32_t address,
                                             uint32_t value) {
  if (__builtin_expect(g_pgxp.active != 0, 0)) psx_pgxp_track_store(ctx, instruction, address, value);
}

static inline void psx_unit_pgxp_track_cop2(GuestCpuContext* ctx, uint32_t instruction, uint32_t value,
                                            uint32_t address) {
  if (__builtin_expect(g_pgxp.active != 0, 0)) psx_pgxp_track_cop2(ctx, instruction, value, address);
}

static inline void psx_unit_pgxp_track_alu(GuestCpuContext* ctx, uint32_t instruction, uint32_t result, uint32_t s,
                                           uint32_t t) {
  if (__builtin_expect(g_pgxp.active != 0, 0)) psx_pgxp_track_alu(ctx, instruction, result, s, t);
}

static inline void psx_unit_pgxp_track_muldiv(GuestCpuContext* ctx, uint32_t instruction, uint32_t hi, uint32_t lo,
                                              uint32_t s, uint32_t t) {
  if (__builtin_expect(g_pgxp.active != 0, 0)) psx_pgxp_track_muldiv(ctx, instruction, hi, lo, s, t);
}
