// Precise slices: the check translated code makes before each call, the
// interpretation loop of a slice and the delivery of an interrupt at the
// exact instruction inside it.
//
// Sections: settings; queries; delivery inside a slice; the slice; the check.
#include "core/precise_slice.h"

#include <cstdlib>

#include "codegen_abi/game_tables.h"
#include "core/code_text_guard.h"
#include "core/dispatch.h"
#include "core/guest_context.h"
#include "core/interpreter.h"
#include "core/irq_delivery.h"
#include "core/poll_point.h"
#include "core/run_loop.h"
#include "devices/irq_controller.h"
#include "platform/host_env.h"

PreciseSliceState g_precise_slice;
int32_t psx_precise_slice_enabled = 0;

namespace {

// ---- Settings ----

constinit EnvSwitch kPreciseSlice{"PSX_PRECISE_SLICE", EnvRule::kFirstCharOne, false};
constinit EnvSwitch kPreciseAlways{"PSX_PRECISE_ALWAYS", EnvRule::kFirstCharOne, false};

// PSX_PRECISE_MARGIN in cycles; -1 until the first check reads it.
int64_t g_margin = -1;

uint32_t margin_cycles() {
  if (g_margin < 0) {
    const char* v = host_env_get("PSX_PRECISE_MARGIN");
    long long n = v != nullptr ? std::strtoll(v, nullptr, 10) : 0;
    g_margin = n <= 0 ? 0 : (n > 0xFFFFFFFFll ? 0xFFFFFFFFll : n);
  }
  return uint32_t(g_margin);
}

bool in_forced_page(uint32_t a) { return psx_mem_force_interp_at(a) != 0; }

// ---- Delivery inside a slice ----

// Runs the poll point at cur with poll-site kind 7; returns the address to
// go on at (the handler's resume pc, or cur).
uint32_t deliver_at(GuestCpuContext* ctx, uint32_t cur) {
  PreciseSliceState& s = g_precise_slice;
  s.slice_committed = cur;
  s.slice_istat = g_irq.i_stat;
  s.slice_imask = g_irq.i_mask;
  s.slice_sr = ctx->cop0[kCop0Sr];
  ctx->pc = cur;
  uint32_t saved_site = psx_irq_poll_site_pc();
  uint32_t saved_kind = psx_irq_poll_site_kind();
  psx_irq_set_poll_site_pc(cur);
  psx_irq_set_poll_site_kind(7);
  g_dispatch.last_poll_mark = g_dispatch.insns_run;
  guest_poll_point(ctx);
  if (ctx->pc == 0) {
    ctx->pc = cur;
    g_dispatch.async_rfe_fire++;
  }
  psx_irq_set_poll_site_pc(saved_site);
  psx_irq_set_poll_site_kind(saved_kind);
  s.slice_irq_taken++;
  return ctx->pc != 0 ? ctx->pc : cur;
}

// ---- The slice ----

// Interprets from block until a resumable address (or a refusal, an unwind
// request or the iteration bound); always 1.  Only trivially destructible
// locals: a handler escape or a run-loop jump may cross this frame.
int run_slice(GuestCpuContext* ctx, uint32_t block, bool deliverable_at_entry) {
  PreciseSliceState& s = g_precise_slice;
  s.slice_entry_deliverable = deliverable_at_entry ? 1 : 0;
  s.slice_fired++;
  ctx->pc = block;
  const uint8_t saved_active = g_interp.precise_slice;
  const int32_t saved_in_dispatch = psx_in_dispatch;
  const int32_t saved_phase = psx_exec_phase;
  g_interp.precise_slice = 1;
  psx_in_dispatch = 1;
  psx_exec_phase = 1;
  s.slice_block = block;
  s.slice_first_pc = block;
  s.slice_first_insn = psx_interp_word_at(block);
  s.exit = SliceExitRecord{};
  s.exit.forced_page = in_forced_page(block) ? 1 : 0;
  s.exit.static_range = uint32_t(psx_game_in_range(block));

  uint32_t cur = block;
  uint32_t reason = kSliceExitNone;
  uint32_t iterations = 0;
  bool taken = false;
  while (iterations < kSliceIterationBound) {
    iterations++;
    // 1. An interrupt deliverable before the instruction is taken first.
    if (!taken && psx_precise_slice_deliverable(ctx)) {
      cur = deliver_at(ctx, cur);
      taken = true;
      if (psx_precise_slice_resumable(cur)) {
        reason = kSliceExitResumable;
        break;
      }
      continue;
    }
    // 2. One instruction.
    g_interp.abort = 0;
    uint32_t next = 0;
    int res = mips_interpret(ctx, cur, psx_interp_word_at(cur), &next);
    g_dispatch.insns_run++;
    cur = res == 0 ? next : ctx->pc;
    // 3. A refusal hands the instruction to the normal dispatch.
    if (g_interp.abort != 0) {
      g_interp.abort = 0;
      reason = kSliceExitRefused;
      break;
    }
    // 4. The instruction (or the time it charged) made an interrupt
    // deliverable: deliver it before the next one.
    if (!taken && psx_precise_slice_deliverable(ctx)) {
      cur = deliver_at(ctx, cur);
      taken = true;
    }
    ctx->pc = cur;
    if (g_run_loop.unwind_flag != 0) {
      reason = kSliceExitUnwind;
      break;
    }
    // 5. Until an interrupt was taken only control transfers may end the
    // slice; afterwards any instruction may.
    if (!taken && res == 0) continue;
    if (psx_precise_slice_resumable(cur)) {
      reason = kSliceExitResumable;
      break;
    }
  }
  if (reason == kSliceExitNone) reason = kSliceExitBound;

  g_interp.precise_slice = saved_active;
  psx_in_dispatch = saved_in_dispatch;
  psx_exec_phase = saved_phase;
  ctx->pc = cur;
  SliceExitRecord& e = s.exit;
  e.address = cur;
  e.reason = reason;
  e.iterations = iterations;
  e.irq_taken = taken ? 1 : 0;
  e.resumable = psx_precise_slice_resumable(cur) ? 1 : 0;
  e.forced_page = in_forced_page(cur) ? 1 : 0;
  e.static_range = uint32_t(psx_game_in_range(cur));
  return 1;
}

}  // namespace

// ---- Queries ----

bool psx_precise_slice_deliverable(const GuestCpuContext* ctx) {
  uint32_t sr = ctx->cop0[kCop0Sr];
  uint32_t swi = sr & ctx->cop0[kCop0Cause] & 0x300u;
  uint32_t hw = g_irq.i_stat & g_irq.i_mask;
  if ((swi | hw) == 0 || psx_irq_in_handler() || (sr & 1u) == 0) return false;
  return (sr & 0x400u) != 0 || swi != 0;
}

bool psx_precise_slice_resumable(uint32_t a) {
  return psx_game_in_range(a) == 0 || in_forced_page(a) || psx_game_is_entry(a) != 0;
}

int psx_precise_slice_active() { return g_interp.precise_slice != 0 ? 1 : 0; }

// ---- The check ----

int precise_slice_check(GuestCpuContext* ctx, uint32_t block, uint32_t cycles, uint32_t force) {
  if (psx_precise_slice_enabled == 0 || g_interp.precise_slice != 0 || psx_irq_in_handler()) return 0;
  const bool always = kPreciseAlways.on();
  const uint32_t margin = margin_cycles();
  uint32_t n = psx_irq_cycles_to_next_event();
  bool d = psx_precise_slice_deliverable(ctx);
  if (!always && !d) {
    uint32_t limit = cycles + margin;
    if (limit < cycles) limit = 0xFFFFFFFFu;
    if (force == 0 && n > limit) return 0;
  }
  return run_slice(ctx, block, d);
}

void psx_precise_slice_init() { psx_precise_slice_enabled = kPreciseSlice.on() ? 1 : 0; }

void psx_precise_slice_reset_for_tests() {
  g_precise_slice = PreciseSliceState{};
  psx_precise_slice_enabled = 0;
  g_interp.precise_slice = 0;
  g_margin = -1;
  kPreciseSlice.forget();
  kPreciseAlways.forget();
}
