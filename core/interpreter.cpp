// The MIPS R3000A interpreter: one step per call (mips_interpret), with the
// delay slot of a branch run inside the branch's step.
//
// Sections: state and tables; cycle charging (the interpreter's copies of
// the per-unit routines); load-delay slot; loads; exceptions and refusals;
// delay slots and calls; the step.
//
// A step, in order: the previous BIOS/low-RAM load lands (or merges into an
// LWL/LWR), mod site hook, load-delay capture, clamp site, executed bitmaps,
// I-cache, interlock and one cycle (loads do their own), widescreen result
// sites, the instruction, the load-delay deferral.
//
// Host frames here may be crossed by a guest escape (long jump): locals stay
// trivially destructible.
#include "core/interpreter.h"

#include <cstring>

#include "codegen_abi/game_tables.h"
#include "codegen_abi/unit_helpers.h"
#include "core/code_text_guard.h"
#include "core/cpu_traps.h"
#include "core/dispatch.h"
#include "core/dispatch_bitmaps.h"
#include "core/function_trace.h"
#include "core/guest_context.h"
#include "core/icache.h"
#include "core/interp_widescreen.h"
#include "core/load_timing.h"
#include "core/mem_trace.h"
#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "core/irq_delivery.h"
#include "core/poll_point.h"
#include "core/run_loop.h"
#include "core/scheduler.h"
#include "debug/dispatch_diag_hooks.h"
#include "devices/gte.h"
#include "devices/gte_caches.h"
#include "devices/pgxp.h"
#include "mods/mod_hooks.h"
#include "overlay/bios_backend.h"
#include "overlay/datashard.h"
#include "overlay/overlay_native.h"

InterpState g_interp;

namespace {

// ---- State and tables ----

// Register-use bits per instruction: 1 rs, 2 rt, 4 rd, 8 r31.
constexpr uint8_t kPrimaryUse[64] = {
    0, 1, 0, 8, 3, 3, 1, 1, 3, 3, 3, 3, 3, 3, 3, 2,  // 0x00-0x0F
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x10-0x1F
    1, 1, 1, 1, 1, 1, 1, 0, 3, 3, 3, 3, 0, 0, 3, 0,  // 0x20-0x2F
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x30-0x3F
};
constexpr uint8_t kSpecialUse[64] = {
    6, 0, 6, 6, 7, 0, 7, 7, 5, 5, 0, 0, 0, 0, 0, 0,  // 0x00-0x0F
    4, 1, 4, 1, 0, 0, 0, 0, 3, 3, 3, 3, 0, 0, 0, 0,  // 0x10-0x1F
    7, 7, 7, 7, 7, 7, 7, 7, 0, 0, 7, 7, 0, 0, 0, 0,  // 0x20-0x2F
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 0x30-0x3F
};

inline uint32_t op_rs(uint32_t w) { return (w >> 21) & 31; }
inline uint32_t op_rt(uint32_t w) { return (w >> 16) & 31; }
inline uint32_t op_rd(uint32_t w) { return (w >> 11) & 31; }
inline uint32_t simm(uint32_t w) { return uint32_t(int32_t(int16_t(w & 0xFFFF))); }

// Registers the instruction touches (r0 excluded), built without branches:
// this runs for every instruction.
inline uint32_t use_mask(uint32_t word) {
  uint32_t op = word >> 26;
  uint32_t use = op == 0 ? kSpecialUse[word & 63] : kPrimaryUse[op];
  use |= (op == 1 && (op_rt(word) & 0x1E) == 16) ? 8u : 0u;
  uint32_t m = ((use & 1u) << op_rs(word)) | (((use >> 1) & 1u) << op_rt(word)) |
               (((use >> 2) & 1u) << op_rd(word)) | ((use & 8u) << 28);
  return m & ~1u;
}

// ---- Cycle charging ----
// The per-unit batched charge, with the interpreter's common case (outside
// any translated body, a batch already open below its limit) inline; every
// other case takes the unit's out-of-line path, which it equals.
inline void charge(uint32_t n) {
  SchedulerState& s = g_sched;
  uint32_t b = s.batch_count;
  uint32_t d = b + n;
  if (__builtin_expect(s.charge_slow == 0 && d >= b, 1)) {
    if (s.codegen_depth > 0 || (b != 0 && d < s.batch_limit)) {
      s.batch_count = d;
      return;
    }
  }
  psx_unit_charge_slow(n);
}

inline bool replay_runs() { return g_memtrace.replay != 0; }

// Step 8: consume a stall or charge a cycle, clear the touched countdowns,
// retire the pending load.
inline void interlock(GuestCpuContext* ctx, uint32_t mask) {
  uint8_t& stall = ctx->load_countdown[ctx->stalled_reg];
  if (stall != 0) stall--;
  else if (!replay_runs()) charge(1);
  psx_unit_clear_countdowns(ctx, mask);
  psx_unit_retire_pending(ctx);
}

// The load step of the RAM fast path (the per-unit load timing).
inline void load_step(GuestCpuContext* ctx, uint32_t dest, uint32_t mask) {
  uint8_t* cd = ctx->load_countdown;
  uint8_t& stall = cd[ctx->stalled_reg];
  if (stall != 0) stall--;
  else charge(1);
  psx_unit_clear_countdowns(ctx, mask);
  uint32_t p = ctx->pending_load_reg;
  uint32_t q = p == dest ? 0 : p;
  cd[q] = uint8_t(ctx->pending_load_delay);
  ctx->last_load_reg = uint8_t(q);
  cd[(q & 0x1F) | ctx->stalled_reg] = 0;
  ctx->stalled_reg = 0;
  ctx->pending_load_delay = 5;
  charge(p == kNoPendingLoad ? 7 : 5);
  ctx->pending_load_reg = uint8_t(dest);
}

inline bool fast_load_ok(uint32_t p) {
  return g_memtrace.state == 0 && psx_datashard_capture_armed == 0 && p < 0x800000u;
}

inline void set_reg(GuestCpuContext* ctx, uint32_t r, uint32_t v) {
  ctx->gpr[r] = v;
  ctx->gpr[0] = 0;
}

// ---- Exceptions and refusals (cold) ----

[[gnu::noinline, gnu::cold]] int address_error(GuestCpuContext* ctx, uint32_t pc, uint32_t bad, uint32_t code) {
  uint32_t* c = ctx->cop0;
  c[kCop0BadVaddr] = bad;
  c[kCop0Cause] = (c[kCop0Cause] & 0x7FFFFF83u) | (code << 2);
  c[kCop0Sr] = (c[kCop0Sr] & ~0x3Fu) | ((c[kCop0Sr] & 0xFu) << 2);
  c[kCop0Epc] = pc;
  ctx->pc = (c[kCop0Sr] & (1u << 22)) ? 0xBFC00180u : 0x80000080u;
  return 1;
}

[[gnu::noinline, gnu::cold]] int refuse(uint32_t pc, uint32_t word, const char* message) {
  g_dispatch.aborts++;
  g_interp.abort = 1;
  g_interp.abort_pc = pc;
  g_interp.abort_word = word;
  g_interp.abort_message = message;
  return 1;
}

inline bool is_control_transfer(uint32_t w) {
  uint32_t op = w >> 26;
  if (op >= 1 && op <= 7) return true;
  return op == 0 && ((w & 63) == 0x08 || (w & 63) == 0x09);
}

// ---- Polls of the call paths ----

// Polls at pc with the kind unless a poll already ran here this cycle.
void poll_kind(GuestCpuContext* ctx, uint32_t pc, uint32_t kind) {
  if (!psx_irq_polled_here(pc)) psx_irq_poll_at_site(ctx, pc, kind);
}

// ---- Calls from interpreted code ----
// Outcomes (JALR's call ring): 1 plain jump (skipped), 2-5 mixed-owner
// call, 7-10 native overlay call, 11-13 BIOS backend call, 14 interpreted
// in the same run; the callee's result in bits 8 and up where given.
int after_native_call(GuestCpuContext* ctx, uint32_t ret, uint32_t sp, uint32_t* next, uint32_t base,
                      uint32_t* outcome) {
  if (g_run_loop.unwind_flag != 0) {
    *outcome = base;
    return 1;
  }
  if (ctx->pc != 0) {
    *outcome = base + 1;
    return 1;
  }
  if (!psx_interp_call_return_check(ctx, ret, sp)) {
    *outcome = base + 2;
    return 1;
  }
  int r = psx_interp_resume_after_call(ctx, ret, next);
  *outcome = (base + 3) | (uint32_t(r) << 8);
  return r;
}

// The callee has neither translated, native nor interpreted form here: call
// it through the BIOS backend.
int call_backend(GuestCpuContext* ctx, uint32_t target, uint32_t ret, uint32_t* next, uint32_t* outcome) {
  ctx->pc = 0;
  int32_t phase = psx_exec_phase;
  psx_exec_phase = 3;
  psx_bios_backend_call(ctx, target, ret);
  psx_exec_phase = phase;
  if (g_run_loop.unwind_flag != 0) {
    *outcome = 11;
    return 1;
  }
  if (ctx->pc != 0) {
    *outcome = 12;
    return 1;
  }
  int r = psx_interp_resume_after_call(ctx, ret, next);
  *outcome = 13 | (uint32_t(r) << 8);
  return r;
}

int interp_call(GuestCpuContext* ctx, uint32_t pc, uint32_t target, bool is_jal, uint32_t* next,
                uint32_t* outcome) {
  if (replay_runs() || g_interp.precise_slice || psx_dispatch_in_window(pc)) {
    ctx->pc = target;
    *outcome = 1;
    return 1;
  }
  uint32_t ret = pc + 8;
  uint32_t sp = ctx->gpr[29];
  ctx->pc = 0;
  if (psx_mixed_owner_call(ctx, target)) return after_native_call(ctx, ret, sp, next, 2, outcome);
  ctx->pc = 0;
  if (psx_overlay_call_native(ctx, target)) return after_native_call(ctx, ret, sp, next, 7, outcome);
  if (psx_interp_target_interpreted(target) &&
      (!is_jal || psx_interp_plausible_insn(psx_interp_word_at(target)))) {
    ctx->pc = target;
    *outcome = 14;
    return 1;
  }
  return call_backend(ctx, target, ret, next, outcome);
}

// Branch tail: delay slot, then the context pc; always 1.
inline int branch_to(GuestCpuContext* ctx, uint32_t pc, bool taken, uint32_t target) {
  psx_interp_delay_slot(ctx, pc + 4);
  ctx->pc = taken ? target : pc + 8;
  return 1;
}

int exec_regimm(GuestCpuContext* ctx, uint32_t pc, uint32_t word) {
  uint32_t rt = op_rt(word);
  if (rt != 0 && rt != 1 && rt != 16 && rt != 17) return refuse(pc, word, "REGIMM rt");
  int32_t v = int32_t(ctx->gpr[op_rs(word)]);
  bool taken = (rt & 1) ? v >= 0 : v < 0;
  if (psx_interp_ws_enabled) taken = psx_interp_ws_branch(ctx, pc, word, taken);
  if (rt & 16) set_reg(ctx, 31, pc + 8);
  return branch_to(ctx, pc, taken, pc + 4 + (simm(word) << 2));
}

[[gnu::noinline]] int exec_cop0(GuestCpuContext* ctx, uint32_t pc, uint32_t word, uint32_t read_value) {
  uint32_t rs = op_rs(word), rt = op_rt(word), rd = op_rd(word);
  uint32_t* c = ctx->cop0;
  switch (rs) {
    case 0:
    case 2:
      ctx->pending_load_reg = uint8_t(rt);
      ctx->pending_load_delay = 0;
      set_reg(ctx, rt, read_value);
      return 0;
    case 4:
    case 6: {
      uint32_t v = ctx->gpr[rt];
      if (rd == kCop0Cause) c[kCop0Cause] = (c[kCop0Cause] & ~0x300u) | (v & 0x300u);
      else c[rd] = v;
      if ((rd == kCop0Cause || rd == kCop0Sr) && (c[kCop0Cause] & 0x300u & c[kCop0Sr]) != 0 &&
          (c[kCop0Sr] & 1) != 0) {
        // A software interrupt became deliverable: poll as at the next instruction.
        uint32_t after = pc + 4;
        psx_irq_set_poll_site_pc(after);
        ctx->pc = after;
        guest_poll_point(ctx);
        psx_irq_set_poll_site_pc(0);
        return ctx->pc != after ? 1 : 0;
      }
      return 0;
    }
    default:
      if (rs >= 16 && (word & 63) == 0x10) {
        uint32_t sr = c[kCop0Sr];
        c[kCop0Sr] = (sr & ~0xFu) | ((sr >> 2) & 0xFu);
        psx_irq_request_exit();
        return 0;
      }
      return refuse(pc, word, "COP0 op");
  }
}

[[gnu::noinline]] int exec_cop2(GuestCpuContext* ctx, uint32_t pc, uint32_t word) {
  uint32_t rs = op_rs(word), rt = op_rt(word), rd = op_rd(word);
  if (rs >= 16) {
    psx_gte_execute(ctx, word & 0x1FFFFFFu);
    return 0;
  }
  switch (rs) {
    case 0:
    case 2: {
      psx_sched_finish_timed_load(ctx, rt);
      uint32_t v = rs == 0 ? psx_gte_read_data(ctx, rd) : psx_gte_read_control(ctx, rd);
      set_reg(ctx, rt, v);
      psx_pgxp_track_cop2(ctx, word, v, 0);
      return 0;
    }
    case 4:
    case 6: {
      psx_sched_wait_load_deadline(ctx);
      uint32_t v = ctx->gpr[rt];
      if (rs == 4) psx_gte_write_data(ctx, rd, v);
      else psx_gte_write_control(ctx, rd, v);
      psx_pgxp_track_cop2(ctx, word, v, 0);
      return 0;
    }
    default:
      return refuse(pc, word, "COP2 op");
  }
}

[[gnu::noinline]] int exec_muldiv(GuestCpuContext* ctx, uint32_t word) {
  uint32_t s = ctx->gpr[op_rs(word)], t = ctx->gpr[op_rt(word)];
  switch (word & 63) {
    case 0x18: {
      uint64_t p = uint64_t(int64_t(int32_t(s)) * int64_t(int32_t(t)));
      ctx->hi = uint32_t(p >> 32);
      ctx->lo = uint32_t(p);
      psx_sched_set_access_deadline(ctx, psx_sched_mult_cycles(int32_t(s)));
      break;
    }
    case 0x19: {
      uint64_t p = uint64_t(s) * t;
      ctx->hi = uint32_t(p >> 32);
      ctx->lo = uint32_t(p);
      psx_sched_set_access_deadline(ctx, psx_sched_multu_cycles(s));
      break;
    }
    case 0x1A: {
      int32_t n = int32_t(s), d = int32_t(t);
      if (d == 0) {
        ctx->lo = n >= 0 ? 0xFFFFFFFFu : 1u;
        ctx->hi = s;
      } else if (s == 0x80000000u && d == -1) {
        ctx->lo = 0x80000000u;
        ctx->hi = 0;
      } else {
        ctx->lo = uint32_t(n / d);
        ctx->hi = uint32_t(n % d);
      }
      psx_sched_set_access_deadline(ctx, 37);
      break;
    }
    default: {  // 0x1B DIVU
      if (t == 0) {
        ctx->lo = 0xFFFFFFFFu;
        ctx->hi = s;
      } else {
        ctx->lo = s / t;
        ctx->hi = s % t;
      }
      psx_sched_set_access_deadline(ctx, 37);
      break;
    }
  }
  psx_pgxp_track_muldiv(ctx, word, ctx->hi, ctx->lo, s, t);
  return 0;
}

int exec_special(GuestCpuContext* ctx, uint32_t pc, uint32_t word, uint32_t* next) {
  uint32_t* r = ctx->gpr;
  uint32_t rs = op_rs(word), rt = op_rt(word), rd = op_rd(word);
  uint32_t s = r[rs], t = r[rt];
  uint32_t v;
  switch (word & 63) {
    case 0x00: v = t << ((word >> 6) & 31); psx_pgxp_track_alu(ctx, word, v, t, (word >> 6) & 31); break;
    case 0x02: v = t >> ((word >> 6) & 31); psx_pgxp_track_alu(ctx, word, v, t, (word >> 6) & 31); break;
    case 0x03:
      v = uint32_t(int32_t(t) >> ((word >> 6) & 31));
      psx_pgxp_track_alu(ctx, word, v, t, (word >> 6) & 31);
      break;
    case 0x04: v = t << (s & 31); psx_pgxp_track_alu(ctx, word, v, t, s); break;
    case 0x06: v = t >> (s & 31); psx_pgxp_track_alu(ctx, word, v, t, s); break;
    case 0x07: v = uint32_t(int32_t(t) >> (s & 31)); psx_pgxp_track_alu(ctx, word, v, t, s); break;
    case 0x08:  // JR
      if (s & 3) return address_error(ctx, pc, s, 4);
      return branch_to(ctx, pc, true, s);
    case 0x09: {  // JALR
      if (s & 3) return address_error(ctx, pc, s, 4);
      int32_t slot = psx_interp_call_ring_open(ctx, pc, s);
      set_reg(ctx, rd, pc + 8);
      psx_interp_delay_slot(ctx, pc + 4);
      uint32_t outcome = 14;
      int res = 1;
      if (rd == 31) res = interp_call(ctx, pc, s, false, next, &outcome);
      else ctx->pc = s;
      psx_interp_call_ring_close(slot, ctx, outcome);
      return res;
    }
    case 0x0C:  // SYSCALL
      ctx->pc = pc;
      psx_cpu_syscall(ctx, (word >> 6) & 0xFFFFFu);
      return ctx->pc != 0 ? 1 : 0;
    case 0x0D:  // BREAK
      psx_cpu_break(ctx, (word >> 6) & 0xFFFFFu, pc);
      return 1;
    case 0x10:
      psx_sched_wait_access_deadline(ctx);
      v = ctx->hi;
      psx_pgxp_track_alu(ctx, word, v, v, 0);
      break;
    case 0x12:
      psx_sched_wait_access_deadline(ctx);
      v = ctx->lo;
      psx_pgxp_track_alu(ctx, word, v, v, 0);
      break;
    case 0x11: ctx->hi = s; return 0;
    case 0x13: ctx->lo = s; return 0;
    case 0x18:
    case 0x19:
    case 0x1A:
    case 0x1B:
      return exec_muldiv(ctx, word);
    case 0x20:
    case 0x21: v = s + t; psx_pgxp_track_alu(ctx, word, v, s, t); break;
    case 0x22:
    case 0x23:
      v = s - t;
      if (rs == 0 && psx_interp_ws_enabled) v = psx_interp_ws_alu(ctx, pc, word, v);
      psx_pgxp_track_alu(ctx, word, v, s, t);
      break;
    case 0x24: v = s & t; psx_pgxp_track_alu(ctx, word, v, s, t); break;
    case 0x25: v = s | t; psx_pgxp_track_alu(ctx, word, v, s, t); break;
    case 0x26: v = s ^ t; psx_pgxp_track_alu(ctx, word, v, s, t); break;
    case 0x27: v = ~(s | t); psx_pgxp_track_alu(ctx, word, v, s, t); break;
    case 0x2A:
      v = int32_t(s) < int32_t(t) ? 1 : 0;
      if (psx_interp_ws_enabled) v = psx_interp_ws_alu(ctx, pc, word, v);
      psx_pgxp_track_alu(ctx, word, v, s, t);
      break;
    case 0x2B:
      v = s < t ? 1 : 0;
      if (psx_interp_ws_enabled) v = psx_interp_ws_alu(ctx, pc, word, v);
      psx_pgxp_track_alu(ctx, word, v, s, t);
      break;
    default:
      return 0;  // no effect
  }
  set_reg(ctx, rd, v);
  return 0;
}

}  // namespace

// ---- Cycle routines ----

void psx_interp_charge_cycles(uint32_t n) { charge(n); }
void psx_interp_charge_scaled(uint32_t n) { psx_unit_commit_scaled_cycles(n); }
void psx_interp_commit_cycles(uint32_t n) { psx_unit_commit_cycles(n); }

// ---- Load-delay slot ----

void psx_interp_save_load_delay(uint32_t out[4]) {
  const InterpLoadDelaySlot& s = g_interp.load_delay;
  out[0] = s.reg;
  out[1] = s.value;
  out[2] = s.passed;
  out[3] = s.pending;
}

void psx_interp_restore_load_delay(const uint32_t in[4]) {
  g_interp.load_delay = {in[0] & 31, in[1], in[2], in[3]};
}

void psx_interp_reset_load_delay() { g_interp.load_delay = {}; }

void psx_interp_flush_load_delay(uint32_t* regs) {
  InterpLoadDelaySlot& s = g_interp.load_delay;
  if (s.pending && s.reg != 0) regs[s.reg] = s.value;
  s = {};
}

void psx_interp_commit_load_delay(GuestCpuContext* ctx) {
  if (g_interp.load_delay.pending) psx_interp_flush_load_delay(ctx->gpr);
}

// ---- Loads and fetches ----

uint32_t psx_interp_load16(GuestCpuContext* ctx, uint32_t address, uint32_t rt, uint32_t base_mask) {
  uint32_t p = address & 0x1FFFFFFFu;
  if (!fast_load_ok(p)) return psx_mem_load16(ctx, address, rt, base_mask);
  if (load_delay_on()) load_step(ctx, rt, base_mask);
  uint16_t v;
  std::memcpy(&v, g_ram + (p & g_mem.ram_mask & ~1u), 2);
  return v;
}

uint32_t psx_interp_load32(GuestCpuContext* ctx, uint32_t address, uint32_t rt, uint32_t base_mask) {
  uint32_t p = address & 0x1FFFFFFFu;
  if (!fast_load_ok(p)) return psx_mem_load32(ctx, address, rt, base_mask);
  if (load_delay_on()) load_step(ctx, rt, base_mask);
  uint32_t v;
  std::memcpy(&v, g_ram + (p & g_mem.ram_mask & ~3u), 4);
  return v;
}

uint32_t psx_interp_word_at(uint32_t address) {
  uint32_t p = address & 0x1FFFFFFFu;
  if (p < 0x800000u) {
    uint32_t v;
    std::memcpy(&v, g_ram + (p & g_mem.ram_mask & ~3u), 4);
    return v;
  }
  uint32_t v = 0;
  return psx_mem_peek32(address & ~3u, &v) ? v : 0;
}

bool psx_interp_plausible_insn(uint32_t word) {
  // Bit n set: primary opcode n is plausible.
  constexpr uint64_t kPrimary = (0x7FFFull << 2) | (1ull << 0x12) | (0x7Full << 0x20) |
                                (0xFull << 0x28) | (1ull << 0x2E) | (1ull << 0x30) | (1ull << 0x32) |
                                (1ull << 0x38) | (1ull << 0x3A);
  constexpr uint64_t kSpecial = 1ull | (0x7ull << 2) | (0xFull << 6) | (0x3ull << 0x0C) | (0xFull << 0x10) |
                                (0xFull << 0x18) | (0xFFull << 0x20) | (0x3ull << 0x2A);
  uint32_t op = word >> 26;
  if (op == 0) return (kSpecial >> (word & 63)) & 1;
  if (op == 1) {
    uint32_t rt = op_rt(word);
    return rt == 0 || rt == 1 || rt == 16 || rt == 17;
  }
  return (kPrimary >> op) & 1;
}

bool psx_interp_target_interpreted(uint32_t target) {
  uint32_t p = target & 0x1FFFFFFFu;
  if (p < 0x800000u) p &= g_mem.ram_mask;
  return p > 0xFFFFu && psx_mem_force_interp_at(target) != 0;
}

// ---- Delay slots and calls ----

void psx_interp_delay_slot(GuestCpuContext* ctx, uint32_t address) {
  uint32_t word = psx_interp_word_at(address);
  if (is_control_transfer(word)) {
    refuse(address, word, "control-transfer in delay slot");
    return;
  }
  uint32_t next;
  mips_interpret(ctx, address, word, &next);
  g_dispatch.insns_run++;
}

bool psx_interp_call_return_check(GuestCpuContext* ctx, uint32_t ret, uint32_t sp) {
  if (g_run_loop.unwind_flag != 0) {
    if (ctx->pc != ret || ctx->gpr[29] != sp) return false;
    g_run_loop.unwind_flag = 0;
    ctx->pc = 0;
    g_dispatch.call_unwinds++;
    return true;
  }
  if (ctx->gpr[29] == sp && ctx->gpr[31] == ret) return true;
  g_run_loop.unwind_flag = 1;
  g_dispatch.call_unwinds++;
  psx_segmiss_note(ret, sp, ctx->gpr[31], ctx->gpr[29]);
  ctx->pc = ctx->gpr[31];
  return false;
}

int psx_interp_resume_after_call(GuestCpuContext* ctx, uint32_t ret, uint32_t* next) {
  uint32_t before = ctx->pc;
  ctx->pc = ret;
  poll_kind(ctx, ret, 5);
  if (g_run_loop.unwind_flag != 0) return 1;
  if (ctx->pc == 0) {
    ctx->pc = ret;
    g_dispatch.async_rfe_fire++;
  }
  if (((ctx->pc ^ ret) & 0x1FFFFFFFu) != 0) return 1;
  ctx->pc = before;
  *next = ret;
  return 0;
}

int psx_interp_call_backend(GuestCpuContext* ctx, uint32_t target, uint32_t ret, uint32_t* next) {
  uint32_t outcome = 0;
  return call_backend(ctx, target, ret, next, &outcome);
}

int psx_dispatch_exit_poll(GuestCpuContext* ctx, uint32_t target, uint32_t kind) {
  ctx->pc = target;
  poll_kind(ctx, target, kind);
  if (g_run_loop.unwind_flag != 0) return 1;
  if (ctx->pc == 0) {
    ctx->pc = target;
    g_dispatch.async_rfe_fire++;
  }
  if (((ctx->pc ^ target) & 0x1FFFFFFFu) != 0) return 1;
  ctx->pc = target;
  return 0;
}

// ---- The step ----

int mips_interpret(GuestCpuContext* ctx, uint32_t pc, uint32_t word, uint32_t* next) {
  uint32_t* r = ctx->gpr;
  const uint32_t op = word >> 26;
  const uint32_t rt = op_rt(word);

  // 1. The previous BIOS/low-RAM load lands now, or merges into LWL/LWR.
  InterpLoadDelaySlot& ld = g_interp.load_delay;
  if (__builtin_expect(ld.pending != 0, 0)) {
    if (ld.passed != 0 || ((word & 0xEC000000u) == 0x88000000u && rt == ld.reg)) {
      r[ld.reg] = ld.value;
      r[0] = 0;
      ld = {};
    } else {
      ld.passed = 1;
    }
  }
  // 2. Mod instruction sites.
  if (__builtin_expect(psx_mod_insn_site_hook_enabled != 0, 0)) psx_mod_insn_site_hook(ctx, pc, word);
  // 3. Loads in the BIOS ROM and the first 64 KiB keep the R3000A's load
  // delay: the kernel code there relies on it.
  bool captured = false;
  uint32_t remembered = 0;
  if (op >= 0x20 && op <= 0x26 && rt != 0 &&
      ((pc & 0x1FF80000u) == 0x1FC00000u || (pc & 0x1FFF0000u) == 0)) {
    captured = true;
    remembered = r[rt];
  }
  // 4. Draw-distance clamp sites.
  if (__builtin_expect(g_fntrace.clamp_active != 0, 0) && psx_game_in_range(pc)) {
    const ClampSite* site = psx_clamp_find(pc, word);
    if (site != nullptr && int32_t(r[site->reg]) > site->max) {
      r[site->reg] = uint32_t(site->max);
      r[0] = 0;
    }
  }
  // 5. Executed-word and executed-page bitmaps.
  uint32_t phys = pc & 0x1FFFFFFFu;
  if ((pc & 3) == 0 && phys < g_mem.ram_size) {
    uint32_t& w = g_dispatch_bitmaps.executed_word[phys >> 7];
    uint32_t bit = 1u << ((pc >> 2) & 31);
    if ((w & bit) == 0) {
      w |= bit;
      g_dispatch_bitmaps.executed_page[phys >> 17] |= 1u << ((pc >> 12) & 31);
    }
  }
  // 6. Next pc; MFC0/CFC0 read their register before the step's charges.
  *next = pc + 4;
  uint32_t cop0_value = 0;
  if (op == 0x10 && (op_rs(word) & ~2u) == 0) cop0_value = ctx->cop0[op_rd(word)];
  // 7. Instruction cache.
  if (!replay_runs()) {
    int32_t mode = g_icache.enabled;
    if (mode < 0) mode = psx_icache_enabled();
    if (mode != 0 && g_icache.tags[(pc >> 2) & 0x3FF] != pc) psx_icache_step(ctx, pc);
  }
  // 8. Interlock and the instruction's cycle (loads do their own).
  if (op < 0x20 || op > 0x26) interlock(ctx, use_mask(word));
  // 9. Widescreen result sites.
  if (__builtin_expect(psx_interp_ws_enabled != 0, 0) &&
      (op == 0x08 || op == 0x09 || (op == 0 && ((word & 63) == 0x21 || (word & 63) == 0x25))) &&
      psx_interp_ws_result_site(ctx, pc, word))
    return 0;

  // 10. The instruction.
  const uint32_t rs = op_rs(word);
  const uint32_t s = r[rs];
  int result = 0;
  switch (op) {
    case 0x00:
      return exec_special(ctx, pc, word, next);
    case 0x01:
      return exec_regimm(ctx, pc, word);
    case 0x02:
      return branch_to(ctx, pc, true, ((pc + 4) & 0xF0000000u) | ((word & 0x3FFFFFFu) << 2));
    case 0x03: {
      uint32_t target = ((pc + 4) & 0xF0000000u) | ((word & 0x3FFFFFFu) << 2);
      set_reg(ctx, 31, pc + 8);
      psx_interp_delay_slot(ctx, pc + 4);
      uint32_t outcome = 0;
      return interp_call(ctx, pc, target, true, next, &outcome);
    }
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x07: {
      bool taken;
      if (op == 0x04) taken = s == r[rt];
      else if (op == 0x05) taken = s != r[rt];
      else if (op == 0x06) taken = int32_t(s) <= 0;
      else taken = int32_t(s) > 0;
      if (psx_interp_ws_enabled) taken = psx_interp_ws_branch(ctx, pc, word, taken);
      return branch_to(ctx, pc, taken, pc + 4 + (simm(word) << 2));
    }
    case 0x08:
    case 0x09: {
      uint32_t v = s + simm(word);
      if (psx_interp_ws_enabled) v = psx_interp_ws_alu(ctx, pc, word, v);
      set_reg(ctx, rt, v);
      psx_pgxp_track_alu(ctx, word, v, s, simm(word));
      break;
    }
    case 0x0A:
    case 0x0B: {
      uint32_t v = op == 0x0A ? (int32_t(s) < int32_t(simm(word)) ? 1u : 0u) : (s < simm(word) ? 1u : 0u);
      if (psx_interp_ws_enabled) v = psx_interp_ws_alu(ctx, pc, word, v);
      set_reg(ctx, rt, v);
      psx_pgxp_track_alu(ctx, word, v, s, simm(word));
      break;
    }
    case 0x0C: {
      uint32_t v = s & (word & 0xFFFF);
      set_reg(ctx, rt, v);
      psx_pgxp_track_alu(ctx, word, v, s, word & 0xFFFF);
      break;
    }
    case 0x0D: {
      uint32_t v = s | (word & 0xFFFF);
      if (psx_interp_ws_enabled) v = psx_interp_ws_alu(ctx, pc, word, v);
      set_reg(ctx, rt, v);
      psx_pgxp_track_alu(ctx, word, v, s, word & 0xFFFF);
      break;
    }
    case 0x0E: {
      uint32_t v = s ^ (word & 0xFFFF);
      set_reg(ctx, rt, v);
      psx_pgxp_track_alu(ctx, word, v, s, word & 0xFFFF);
      break;
    }
    case 0x0F: {
      uint32_t v = word << 16;
      if (psx_interp_ws_enabled) v = psx_interp_ws_alu(ctx, pc, word, v);
      set_reg(ctx, rt, v);
      psx_pgxp_track_alu(ctx, word, v, 0, word & 0xFFFF);
      break;
    }
    case 0x10:
      result = exec_cop0(ctx, pc, word, cop0_value);
      break;
    case 0x12:
      result = exec_cop2(ctx, pc, word);
      break;
    case 0x20:
    case 0x24: {
      uint32_t a = s + simm(word);
      uint32_t v = psx_mem_load8(ctx, a, rt, 1u << rs);
      if (op == 0x20) v = uint32_t(int32_t(int8_t(v)));
      set_reg(ctx, rt, v);
      psx_pgxp_track_load(ctx, word, a, v);
      break;
    }
    case 0x21:
    case 0x25: {
      uint32_t a = s + simm(word);
      if (a & 1) return address_error(ctx, pc, a, 4);
      uint32_t v = psx_interp_load16(ctx, a, rt, 1u << rs);
      v = op == 0x21 ? uint32_t(int32_t(int16_t(v))) : v;
      if (psx_interp_ws_enabled) v = psx_interp_ws_load(pc, word, v);
      set_reg(ctx, rt, v);
      psx_pgxp_track_load(ctx, word, a, v);
      break;
    }
    case 0x23: {
      uint32_t a = s + simm(word);
      if (a & 3) return address_error(ctx, pc, a, 4);
      uint32_t v = psx_interp_load32(ctx, a, rt, 1u << rs);
      if (psx_interp_ws_enabled) v = psx_interp_ws_load(pc, word, v);
      set_reg(ctx, rt, v);
      psx_pgxp_track_load(ctx, word, a, v);
      break;
    }
    case 0x22:
    case 0x26: {
      uint32_t a = s + simm(word);
      uint32_t m = psx_interp_load32(ctx, a & ~3u, rt, 1u << rs);
      uint32_t old = r[rt];
      uint32_t k = a & 3, v;
      if (op == 0x22) {
        uint32_t shift = 24 - 8 * k;
        v = (old & (shift == 0 ? 0u : 0xFFFFFFFFu >> (32 - shift))) | (m << shift);
      } else {
        uint32_t shift = 8 * k;
        v = (old & (shift == 0 ? 0u : ~(0xFFFFFFFFu >> shift))) | (m >> shift);
      }
      set_reg(ctx, rt, v);
      psx_pgxp_track_load(ctx, word, a, v);
      break;
    }
    case 0x28: {
      uint32_t a = s + simm(word);
      last_store_pc = pc;
      ctx->mem.write8(a, r[rt] & 0xFF);
      psx_pgxp_track_store(ctx, word, a, r[rt]);
      break;
    }
    case 0x29: {
      uint32_t a = s + simm(word);
      last_store_pc = pc;
      if (a & 1) return address_error(ctx, pc, a, 5);
      uint32_t v = r[rt];
      if (psx_interp_ws_enabled) v = psx_interp_ws_store_half(pc, v);
      ctx->mem.write16(a, v & 0xFFFF);
      psx_pgxp_track_store(ctx, word, a, v);
      break;
    }
    case 0x2B: {
      uint32_t a = s + simm(word);
      last_store_pc = pc;
      if (a & 3) return address_error(ctx, pc, a, 5);
      ctx->mem.write32(a, r[rt]);
      psx_pgxp_track_store(ctx, word, a, r[rt]);
      break;
    }
    case 0x2A:
    case 0x2E: {
      uint32_t a = s + simm(word);
      last_store_pc = pc;
      if (op == 0x2A) psx_unit_store_partial_left(ctx, a, r[rt]);
      else psx_unit_store_partial(ctx, a, r[rt]);
      psx_pgxp_track_store(ctx, word, a, r[rt]);
      break;
    }
    case 0x32: {
      uint32_t a = s + simm(word);
      psx_sched_wait_load_deadline(ctx);
      uint32_t v = psx_mem_load32_polled(ctx, a);
      psx_gte_write_data(ctx, rt, v);
      psx_pgxp_track_cop2(ctx, word, v, a);
      break;
    }
    case 0x3A: {
      uint32_t a = s + simm(word);
      psx_sched_wait_load_deadline(ctx);
      last_store_pc = pc;
      uint32_t v = psx_gte_read_data(ctx, rt);
      ctx->mem.write32(a, v);
      psx_pgxp_note_sxy_write(a, rt);
      psx_pgxp_track_cop2(ctx, word, v, a);
      break;
    }
    default:
      return refuse(pc, word, "primary opcode");
  }

  // 11. Load-delay deferral: the loaded value reaches rt only after the
  // next instruction.
  if (__builtin_expect(captured, 0) && r[rt] != remembered) {
    if (ld.pending && ld.reg != rt && ld.reg != 0) r[ld.reg] = ld.value;
    uint32_t loaded = r[rt];
    r[rt] = remembered;
    ld = {rt, loaded, 0, 1};
    r[0] = 0;
  }
  return result;
}
