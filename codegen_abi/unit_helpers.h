// The per-unit helpers: private `static inline` copies that every translated
// unit includes, so the per-instruction calls (cycle charge, flush, load
// interlock, RAM load fast paths) are direct calls inside the unit.  Each
// copy behaves exactly as the runtime operation it mirrors (the charging
// paths of core/scheduler.h; the runtime twins of the unit-only kinds are in
// codegen_abi/unit_helpers_runtime.h, which a unit must not include as well).
//
// Contract with translated bodies: entry raises g_sched.codegen_depth and
// stores the function address in psx_current_function; exit lowers the
// depth when above 0 and calls psx_unit_flush_cycles when it reaches 0;
// block ends flush before the branch decides.
//
// PGXP tracking hooks go through the inline gates of devices/pgxp_gate.h
// (psx_unit_pgxp_track_*): one test of g_pgxp.active while PGXP is off.
//
// Hot path: psx_unit_charge_cycles inside a body is one test of
// g_sched.charge_slow (ratio, replay, conservative stepping and the running
// catch-up folded into one word), the depth test and an add with its carry
// test; everything else is out of line in psx_unit_charge_slow.
#pragma once
#include <cstdint>
#include <cstring>

#include "codegen_abi/current_function.h"
#include "core/guest_context.h"
#include "core/load_timing.h"
#include "core/mem_trace.h"
#include "core/memory_map.h"
#include "core/scheduler.h"
#include "devices/pgxp_gate.h"
#include "overlay/datashard.h"

// ---- Charging ----

// Steps 2 and 3 of the commit path.
static inline void psx_unit_commit_add(uint32_t n) {
  SchedulerState& s = g_sched;
  if (s.charge_slow & kChargeSlowCommitMask) {
    psx_sched_add_cycles(n);
    return;
  }
  s.counter += n;
  if (s.running) return;
  if (s.deadline == 0 || s.counter >= s.deadline) scheduler_run_due_events();
}

static inline void psx_unit_commit_cycles(uint32_t n) {
  SchedulerState& s = g_sched;
  uint32_t b = s.batch_count;
  if (b != 0) {
    s.batch_count = 0;
    s.batch_limit = 0;
    uint32_t sum = n + b;
    if (sum < n) {
      s.counter += b;
      if (!s.running && (s.deadline == 0 || s.counter >= s.deadline)) scheduler_run_due_events();
    } else {
      n = sum;
    }
  }
  psx_unit_commit_add(n);
}

static inline void psx_unit_commit_scaled_cycles(uint32_t n) {
  SchedulerState& s = g_sched;
  if (s.clock_ratio != kClockRatioOne) {
    uint64_t x = uint64_t(n) * s.clock_ratio + (s.ratio_fraction & 0xFFFFu);
    s.ratio_fraction = uint32_t(x & 0xFFFFu);
    if (x < 0x10000u) return;
    n = uint32_t(x >> 16);
  }
  psx_unit_commit_cycles(n);
}

static inline void psx_unit_charge_one_cycle() {
  SchedulerState& s = g_sched;
  uint32_t n = 1;
  if (s.clock_ratio != kClockRatioOne) {
    uint32_t x = s.clock_ratio + (s.ratio_fraction & 0xFFFFu);
    s.ratio_fraction = x & 0xFFFFu;
    if ((x >> 16) == 0) return;
    n = x >> 16;
  }
  psx_unit_commit_cycles(n);
}

// Everything but the in-body add: scaled, replay and conservative paths, the
// running catch-up, batch start outside bodies and the carry.
[[gnu::noinline, gnu::cold, maybe_unused]] static void psx_unit_charge_slow(uint32_t n) {
  SchedulerState& s = g_sched;
  if (s.clock_ratio != kClockRatioOne) {
    psx_unit_commit_scaled_cycles(n);
    return;
  }
  if (s.replay_mode != 0 || s.conservative != 0) {
    psx_unit_commit_cycles(n);
    return;
  }
  if (s.running) {
    s.counter += n;
    return;
  }
  uint32_t b = s.batch_count;
  uint32_t d = b + n;
  bool overflow = d < b;
  if (!overflow) {
    if (s.codegen_depth > 0) {
      s.batch_count = d;
      return;
    }
    if (b == 0) {
      bool due = s.deadline == 0 || s.counter >= s.deadline;
      uint64_t distance = s.deadline - s.counter;
      s.batch_limit = due ? 1 : (distance < kBatchLimitMax ? uint32_t(distance) : kBatchLimitMax);
      if (d >= s.batch_limit) {
        s.batch_count = 0;
        s.batch_limit = 0;
        psx_unit_commit_add(d);
      } else {
        s.batch_count = d;
      }
      return;
    }
    if (d < s.batch_limit) {
      s.batch_count = d;
      return;
    }
  }
  s.batch_count = 0;
  s.batch_limit = 0;
  if (overflow) {
    s.counter += b;
    if (s.deadline == 0 || s.counter >= s.deadline) scheduler_run_due_events();
    psx_unit_commit_add(n);
  } else {
    psx_unit_commit_add(d);
  }
}

static inline void psx_unit_charge_cycles(uint32_t n) {
  SchedulerState& s = g_sched;
  uint32_t b = s.batch_count;
  uint32_t d = b + n;
  if (__builtin_expect((s.charge_slow == 0) & (s.codegen_depth > 0) & (d >= b), 1)) {
    s.batch_count = d;
    return;
  }
  psx_unit_charge_slow(n);
}

static inline void psx_unit_flush_cycles() {
  SchedulerState& s = g_sched;
  uint32_t b = s.batch_count;
  if (b == 0) return;
  s.batch_count = 0;
  s.batch_limit = 0;
  psx_unit_commit_add(b);
}

// ---- Interlock ----

// Clears the countdown of every register the instruction touches (bit 0,
// r0, ignored).
static inline void psx_unit_clear_countdowns(GuestCpuContext* ctx, uint32_t mask) {
  for (mask &= ~1u; mask != 0; mask &= mask - 1) ctx->load_countdown[__builtin_ctz(mask)] = 0;
}

// Retires the pending load into its countdown.
static inline void psx_unit_retire_pending(GuestCpuContext* ctx) {
  uint8_t p = ctx->pending_load_reg;
  ctx->load_countdown[p] = uint8_t(ctx->pending_load_delay);
  ctx->last_load_reg = p;
  ctx->stalled_reg = uint8_t(ctx->stalled_reg | (p & 31));
  ctx->pending_load_reg = kNoPendingLoad;
}

static inline void psx_unit_interlock_step(GuestCpuContext* ctx, uint32_t mask) {
  uint8_t& stall = ctx->load_countdown[ctx->stalled_reg];
  if (stall != 0) stall--;
  else psx_unit_charge_cycles(1);
  psx_unit_clear_countdowns(ctx, mask);
  psx_unit_retire_pending(ctx);
}

// The interlock step with the one-cycle charge written out.
static inline void psx_unit_interlock_charge(GuestCpuContext* ctx, uint32_t mask) {
  uint8_t& stall = ctx->load_countdown[ctx->stalled_reg];
  if (stall != 0) {
    stall--;
  } else {
    SchedulerState& s = g_sched;
    uint32_t b = s.batch_count;
    if (__builtin_expect((s.charge_slow == 0) & (s.codegen_depth > 0) & (b != 0xFFFFFFFFu), 1))
      s.batch_count = b + 1;
    else if (s.clock_ratio != kClockRatioOne)
      psx_unit_charge_one_cycle();
    else
      psx_unit_charge_slow(1);
  }
  psx_unit_clear_countdowns(ctx, mask);
  psx_unit_retire_pending(ctx);
}

// ---- Loads ----

// The load step of the RAM fast paths (load-delay emulation on): consume or
// charge, clear the touched countdowns, retire the pending load (an older
// load to the same destination is dropped into slot 0), then 5 cycles, or 7
// when no load was pending.
static inline void psx_unit_load_step(GuestCpuContext* ctx, uint32_t dest, uint32_t mask) {
  uint8_t* cd = ctx->load_countdown;
  uint8_t& stall = cd[ctx->stalled_reg];
  if (stall != 0) stall--;
  else psx_unit_charge_cycles(1);
  psx_unit_clear_countdowns(ctx, mask);
  uint32_t p = ctx->pending_load_reg;
  uint32_t q = p == dest ? 0 : p;
  cd[q] = uint8_t(ctx->pending_load_delay);
  ctx->last_load_reg = uint8_t(q);
  cd[(q & 0x1F) | ctx->stalled_reg] = 0;
  ctx->stalled_reg = 0;
  ctx->pending_load_reg = kNoPendingLoad;
  ctx->pending_load_delay = 5;
  psx_unit_charge_cycles(5 | ((ctx->last_load_reg >> 4) & 2));
  ctx->pending_load_reg = uint8_t(dest);
}

// Whether the RAM fast path may serve a load at physical p.
static inline bool psx_unit_fast_ok(uint32_t p) {
  return g_memtrace.state == 0 && psx_datashard_capture_armed == 0 && p <= 0x7FFFFFu;
}

static inline uint32_t psx_unit_read_word(GuestCpuContext* ctx, uint32_t address, uint32_t dest, uint32_t mask) {
  uint32_t p = address & 0x1FFFFFFFu;
  if (!psx_unit_fast_ok(p)) return psx_mem_load32(ctx, address, dest, mask);
  if (load_delay_on()) psx_unit_load_step(ctx, dest, mask);
  uint32_t v;
  // Callers pass aligned addresses; the extra ~3 keeps a stray one inside RAM.
  std::memcpy(&v, g_ram + (p & g_mem.ram_mask & ~3u), 4);
  return v;
}

static inline uint32_t psx_unit_load_half(GuestCpuContext* ctx, uint32_t address, uint32_t dest, uint32_t mask) {
  uint32_t p = address & 0x1FFFFFFFu;
  if (!psx_unit_fast_ok(p)) return psx_mem_load16(ctx, address, dest, mask);
  if (load_delay_on()) psx_unit_load_step(ctx, dest, mask);
  uint16_t v;
  std::memcpy(&v, g_ram + (p & g_mem.ram_mask & ~1u), 2);
  return v;
}

// Timing of the data-area units' fixed load form (destination r0, mask
// {r8}); no value is read.
static inline void psx_unit_load_timing(GuestCpuContext* ctx, uint32_t address) {
  if (g_memtrace.state != 0 || (address & 0x1F800000u) != 0 || psx_datashard_capture_armed != 0) {
    psx_mem_load16(ctx, address, 0, 0x100);
    return;
  }
  if (load_delay_on()) psx_unit_load_step(ctx, 0, 0x100);
}

// LWL: the aligned word's low bytes go to the top of old.
static inline uint32_t psx_unit_load_partial_left(GuestCpuContext* ctx, uint32_t address, uint32_t old,
                                                  uint32_t dest, uint32_t mask) {
  uint32_t m = psx_unit_read_word(ctx, address & ~3u, dest, mask);
  uint32_t shift = 24 - 8 * (address & 3);
  uint32_t keep = shift == 0 ? 0 : (0xFFFFFFFFu >> (32 - shift));
  return (old & keep) | (m << shift);
}

// LWR: the aligned word's high bytes go to the bottom of old.
static inline uint32_t psx_unit_load_partial_right(GuestCpuContext* ctx, uint32_t address, uint32_t old,
                                                   uint32_t dest, uint32_t mask) {
  uint32_t m = psx_unit_read_word(ctx, address & ~3u, dest, mask);
  uint32_t shift = 8 * (address & 3);
  uint32_t keep = shift == 0 ? 0 : ~(0xFFFFFFFFu >> shift);
  return (old & keep) | (m >> shift);
}

// SWR: the register's low bytes replace the word from byte k up.
static inline void psx_unit_store_partial(GuestCpuContext* ctx, uint32_t address, uint32_t value) {
  uint32_t aligned = address & ~3u;
  uint32_t w = ctx->mem.read32(aligned);
  uint32_t k = address & 3;
  uint32_t stored = k == 0 ? value : (value << (8 * k)) | (w & ((1u << (8 * k)) - 1));
  ctx->mem.write32(aligned, stored);
}

// SWL: the register's high bytes replace the word up to byte k.
static inline void psx_unit_store_partial_left(GuestCpuContext* ctx, uint32_t address, uint32_t value) {
  uint32_t aligned = address & ~3u;
  uint32_t w = ctx->mem.read32(aligned);
  uint32_t k = address & 3;
  uint32_t stored = k == 3 ? value : (w & (0xFFFFFFFFu << (8 * (k + 1)))) | (value >> (24 - 8 * k));
  ctx->mem.write32(aligned, stored);
}
