// Guest call dispatch: guest_dispatch_call and its interpretation loop, the
// dirty-block statistics, title counters, mixed-owner calls, range runs and
// boot detection.
//
// Order of attempts for one call: exception-return sentinel, translated game
// code, native overlay code, the interpreter.  The interpretation loop
// leaves for translated code as soon as control reaches an intact function
// entry outside forced pages, and polls at every jump or branch (kind 1),
// at the caller's return address (2), at a hand-off (3), at the instruction
// guard (4) and at the end of a long call (6).
//
// Host frames here may be crossed by a guest escape (long jump): locals stay
// trivially destructible.
#include "core/dispatch.h"

#include "app/game_options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "cdrom/cdrom_speed.h"
#include "codegen_abi/game_tables.h"
#include "core/code_text_guard.h"
#include "core/dispatch_bitmaps.h"
#include "core/function_trace.h"
#include "core/guest_context.h"
#include "core/interpreter.h"
#include "core/irq_delivery.h"
#include "core/mem_trace.h"
#include "core/memory_map.h"
#include "core/poll_point.h"
#include "core/run_from_address.h"
#include "core/run_loop.h"
#include "core/scheduler.h"
#include "debug/dispatch_diag_hooks.h"
#include "debug/fatal.h"
#include "devices/irq_controller.h"
#include "frontend/savestate_trigger.h"
#include "mods/mod_hooks.h"
#include "overlay/bios_backend.h"
#include "overlay/overlay_native.h"
#include "platform/host_env.h"
#include "platform/host_thread.h"

DispatchState g_dispatch;
DirtyBlockEntry g_dirty_blocks[kDirtyBlockEntries];
RelaxedAtomic<int32_t> psx_exec_phase;
RelaxedAtomic<uint32_t> psx_current_func;
int32_t psx_in_dispatch;

// A guest escape may cross guest_dispatch_call: its locals must not need
// destructors.
static_assert(std::is_trivially_destructible_v<OverlayFpSnapshot>);

namespace {

constinit EnvSwitch kDirtyEntryPoll{"PSX_DIRTY_ENTRY_POLL", EnvRule::kNotLeadingZero, true};
constinit EnvSwitch kMixedOwner{"PSX_MIXED_OWNER", EnvRule::kNotLeadingZero, true};

int64_t g_recursion_limit = -1;  // PSX_RECURSION_LIMIT, -1 = not read
int64_t g_mixed_stack = -1;      // PSX_MIXED_STACK_KB in bytes, -1 = not read

uint32_t env_decimal(const char* name, uint32_t fallback, uint32_t floor_below, uint32_t floor_value) {
  const char* v = host_env_get(name);
  if (v == nullptr || v[0] == '\0') return fallback;
  uint32_t n = uint32_t(std::strtoul(v, nullptr, 10));
  return n < floor_below ? floor_value : n;
}

inline uint32_t phys_of(uint32_t a) { return a & 0x1FFFFFFFu; }

// RAM-masked address below 8 MiB, else the physical address.
inline uint32_t masked(uint32_t a) {
  uint32_t p = phys_of(a);
  return p < 0x800000u ? (p & g_mem.ram_mask) : p;
}

inline uint32_t fetch(uint32_t a) {
  uint32_t m = masked(a);
  if (m < 0x800000u) {
    uint32_t v;
    std::memcpy(&v, g_ram + (m & ~3u), 4);
    return v;
  }
  return psx_interp_word_at(a);
}


bool low_or_dynamic(uint32_t phys) {
  return phys < 0x10000u || phys >= overlay_region_floor || psx_mem_force_interp_at(phys) != 0;
}

void set_entry_bits(uint32_t address) {
  uint32_t p = phys_of(address) & 0x7FFFFFu;
  uint32_t bit = 1u << ((address >> 2) & 31);
  g_dispatch_bitmaps.entry_word[p >> 7] |= bit;
  uint32_t seg = address >> 29;
  int idx = seg == 0 ? 0 : seg == 4 ? 1 : seg == 5 ? 2 : -1;
  if (idx >= 0) g_dispatch_bitmaps.segment_entry[idx][p >> 7] |= bit;
}

void write_abort_record(GuestCpuContext* ctx, uint32_t entry, uint32_t insns, uint32_t pc, uint32_t word,
                        const char* reason) {
  g_dispatch.abort_record = {entry, ctx->gpr[31], ctx->gpr[29], insns, pc, word, reason};
}

struct Epilogue {
  int32_t in_dispatch;
  int32_t phase;
};

// Step 14: zero-return record, the end-of-dispatch poll rule; restores the
// phase words.
bool finish(GuestCpuContext* ctx, uint32_t entry, const Epilogue& saved) {
  DispatchState& d = g_dispatch;
  if (ctx->pc == 0) {
    d.pczero_count++;
    if (!d.pczero.written)
      d.pczero = {1, entry, ctx->gpr[31], psx_irq_in_handler(), 0, psx_irq_resume_hint()};
  }
  uint64_t gap = d.insns_run - d.last_poll_mark;
  if (gap > d.poll_gap_max) d.poll_gap_max = gap;
  if (gap >= kForcedPollGap) {
    d.last_poll_mark = d.insns_run;
    d.forced_polls++;
    uint32_t before = ctx->pc;
    uint32_t saved_site = psx_irq_poll_site_pc();
    uint32_t saved_kind = psx_irq_poll_site_kind();
    psx_irq_set_poll_site_pc(before);
    psx_irq_set_poll_site_kind(6);
    guest_poll_point(ctx);
    psx_irq_set_poll_site_kind(saved_kind);
    psx_irq_set_poll_site_pc(saved_site);
    if (ctx->pc == 0 && before != 0) {
      ctx->pc = before;
      d.async_rfe_fire++;
    }
  }
  psx_in_dispatch = saved.in_dispatch;
  psx_exec_phase = saved.phase;
  return true;
}

bool give_up(const Epilogue& saved) {
  psx_in_dispatch = saved.in_dispatch;
  psx_exec_phase = saved.phase;
  return false;
}

// Step 9: whether the interpreter may run at pc at all.
bool interpretable(uint32_t pc) {
  uint32_t m = masked(pc);
  if (m >= g_mem.ram_size) return false;
  if (m < overlay_region_floor && (m < 0x10000u || m >= text_image_lo)) return false;
  uint32_t w = fetch(pc);
  if (w == 0xFFFFFFFFu || w == 0xFFFFFFFDu) return false;
  return psx_interp_plausible_insn(w);
}

// Where interpreted kernel code may hand back to the translated kernel: the
// end of a range the kernel patches in RAM (the instruction after a guarded
// window), when the kernel check accepts the function there.  The key is
// the physical address, so KSEG0 and KSEG1 forms hand off alike.
bool blessed_kernel_entry(uint32_t next) {
  const uint32_t key = phys_of(next);
  if (key >= 0x10000u) return false;
  return kbless_is_patch_end(key) != 0 && kernel_bless_ranges(key) != 0;
}

bool run_translated(GuestCpuContext* ctx, uint32_t pc) {
  g_dispatch.mixed_depth++;
  uint32_t token = psx_lockstep_func_arm(ctx, pc);
  int32_t phase = psx_exec_phase;
  psx_exec_phase = 3;
  int ran = psx_game_dispatch(ctx, pc);
  psx_exec_phase = phase;
  psx_lockstep_func_finish(ctx, token);
  g_dispatch.mixed_depth--;
  return ran != 0;
}

}  // namespace

int32_t psx_in_dispatch_get() { return psx_in_dispatch; }
int32_t psx_exec_phase_get() { return psx_exec_phase; }

uint32_t psx_dispatch_recursion_limit() {
  if (g_recursion_limit < 0) g_recursion_limit = env_decimal("PSX_RECURSION_LIMIT", 256, 33, 32);
  return uint32_t(g_recursion_limit);
}

uint32_t psx_dispatch_mixed_stack_bytes() {
  if (g_mixed_stack < 0) g_mixed_stack = int64_t(env_decimal("PSX_MIXED_STACK_KB", 700, 65, 64)) * 1024;
  return uint32_t(g_mixed_stack);
}

DirtyBlockEntry* psx_dirty_block_lookup(uint32_t address) {
  uint32_t key = phys_of(address);
  if (key == 0) return nullptr;
  uint32_t h = address * 227761u;
  for (uint32_t i = 0; i < 2 * kDirtyBlockProbePairs; i++) {
    DirtyBlockEntry& e = g_dirty_blocks[(h + i) & (kDirtyBlockEntries - 1)];
    if (e.pc == key) return &e;
    if (e.pc == 0) {
      e = DirtyBlockEntry{};
      e.pc = key;
      return &e;
    }
  }
  return nullptr;
}

void psx_title_counter_count(TitleCallCounter* c) {
  uint32_t f = psx_frame_counter();
  if (f == c->cur_frame) {
    c->cur_count++;
    return;
  }
  if (c->cur_frame != 0xFFFFFFFFu) {
    c->ring[c->ring_count & 31] = {c->cur_frame, c->cur_count, psx_sched_now()};
    c->ring_count++;
    if (c->cur_count > c->max_per_frame) c->max_per_frame = c->cur_count;
  }
  c->cur_frame = f;
  c->cur_count = 1;
}

size_t psx_title_counters_json(char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return 0;
  size_t n = 0;
  auto put = [&](const char* fmt, auto... args) {
    if (n >= size) return;
    int k = std::snprintf(buffer + n, size - n, fmt, args...);
    if (k > 0) n = n + size_t(k) < size ? n + size_t(k) : size - 1;
  };
  const struct {
    const char* name;
    const TitleCallCounter* c;
  } list[3] = {{"reentry_interp_8001A954", &g_dispatch.reentry_interp_8001A954},
               {"dispatch_8001A954", &g_dispatch.dispatch_8001A954},
               {"dispatch_80046264", &g_dispatch.dispatch_80046264}};
  for (int i = 0; i < 3; i++) {
    const TitleCallCounter* c = list[i].c;
    put("%s\"%s\":{\"max_per_frame\":%u,\"cur_frame\":%d,\"cur_count\":%u,\"history\":[", i ? "," : "",
        list[i].name, c->max_per_frame, int32_t(c->cur_frame), c->cur_count);
    uint64_t count = c->ring_count < 32 ? c->ring_count : 32;
    for (uint64_t k = 0; k < count; k++) {
      if (size - n < 96) break;
      const TitleCallRecord& r = c->ring[(c->ring_count - count + k) & 31];
      put("%s{\"f\":%u,\"n\":%u,\"cyc\":%llu}", k ? "," : "", r.frame, r.calls, (unsigned long long)r.cycle);
    }
    put("]}");
  }
  return n;
}

bool guest_dispatch_call(GuestCpuContext* ctx, uint32_t pc, uint32_t stop) {
  DispatchState& d = g_dispatch;
  // 1. Recursion guard.
  if (!d.recursion_tripped && psx_run_depth > int32_t(psx_dispatch_recursion_limit())) {
    d.recursion_tripped = 1;
    psx_fatal(
        "dispatch recursion guard tripped \xE2\x80\x94 runaway self-call (see dispatch_depth + dirty_block "
        "cycle for the recursing PC)");
  }
  // 2-4.
  psx_boot_reach_game_start(ctx, pc);
  if (pc == 0x80046264u) psx_title_counter_count(&d.dispatch_80046264);
  else if (pc == 0x8001A954u) psx_title_counter_count(&d.dispatch_8001A954);
  const Epilogue saved{psx_in_dispatch, psx_exec_phase};
  psx_current_func.store(pc);
  psx_in_dispatch = 1;
  psx_exec_phase = 1;

  const uint32_t phys = phys_of(pc);
  const bool windowed = phys >= d.window_lo && phys < d.window_hi;

  // 6. The exception-return sentinel ends the call as a guest return.
  if (pc == kExceptionReturnSentinel) {
    d.reach_dirty++;
    if (!psx_irq_in_handler()) d.reach_traps++;
    d.reach_async = 0;
    ctx->pc = 0;
    if (psx_irq_in_handler()) psx_irq_leave_handler();
    return finish(ctx, pc, saved);
  }
  // 7. Translated game code.
  if (!windowed && psx_game_func_valid(pc) && run_translated(ctx, pc)) return finish(ctx, pc, saved);
  // 8. Native overlay code.
  bool fp_log = false;
  OverlayFpSnapshot snapshot;
  if (!windowed) {
    if (psx_game_in_range(pc))
      psx_segmiss_record(pc, psx_game_is_entry, ctx->gpr[31], ctx->gpr[29], psx_frame_counter());
    if (psx_overlay_fp_log_enabled() && low_or_dynamic(phys) && psx_overlay_native_entry_marked(phys)) {
      psx_overlay_fp_snapshot(&snapshot, ctx);
      if (phys == psx_insn_freeze.physical && phys != 0 && ++psx_insn_freeze.count >= psx_insn_freeze.requested)
        psx_trace_freeze_flag = 1;
      if (overlay_native_dispatch(ctx, pc)) {
        psx_overlay_fp_log(pc, &snapshot, ctx, 1);
        return finish(ctx, pc, saved);
      }
      fp_log = true;
    } else if (overlay_native_dispatch(ctx, pc)) {
      return finish(ctx, pc, saved);
    }
  }
  // 9. May the interpreter run here?
  if (!windowed && !psx_mem_force_interp_at(phys) && !psx_game_in_range(pc)) {
    if (!interpretable(pc)) return give_up(saved);
    psx_dirty_invalidate_range(masked(pc), 4);
  }
  // 10. Entry bookkeeping.
  DirtyBlockEntry* entry = nullptr;
  bool low_entry = true;
  g_interp.abort = 0;
  if (!windowed) {
    if (low_or_dynamic(phys)) d.low_or_dynamic_entries++;
    if (psx_mod_function_entry_hook_enabled && psx_mod_function_entry_hook(ctx, pc)) return finish(ctx, pc, saved);
    entry = psx_dirty_block_lookup(pc);
    if (entry != nullptr) entry->hits++;
    set_entry_bits(pc);
    if (entry != nullptr && pc != d.last_exit) {
      entry->entries++;
      uint8_t ok = 0;
      entry->occ_crc = psx_overlay_occupant_crc(pc, &ok);
      entry->occ_ok = ok;
      entry->ext_ra = ctx->gpr[31];
    }
    low_entry = masked(pc) < 0x10000u;
  }
  d.last_exit = 0;

  // 11. Entry poll.
  if (kDirtyEntryPoll.on()) {
    d.entry_poll_counter++;
    bool pending = (g_irq.i_stat & g_irq.i_mask) != 0 && (ctx->cop0[kCop0Sr] & 0x401u) == 0x401u &&
                   !psx_irq_in_handler();
    if (pending || (d.entry_poll_counter & 63) == 0) {
      ctx->pc = pc;
      d.last_poll_mark = d.insns_run;
      psx_irq_branch_poll(ctx, pc);
      if (ctx->pc == 0) ctx->pc = pc;
      if (((ctx->pc ^ pc) & 0x1FFFFFFFu) != 0) {
        d.blocks_run++;
        d.last_exit = ctx->pc;
        psx_interp_commit_load_delay(ctx);
        if (fp_log) psx_overlay_fp_log(pc, &snapshot, ctx, 0);
        return finish(ctx, pc, saved);
      }
    }
  }

  // 12. The interpretation loop.
  uint32_t n = 0;
  uint32_t cur = pc;
  uint32_t page = phys >> 12;
  bool page_forced = psx_mem_force_interp_at(phys) != 0;
  const bool mixed_allowed = !windowed && psx_game_in_range(pc);
  for (;;) {
    uint32_t word = fetch(cur);
    uint32_t next = 0;
    int res = mips_interpret(ctx, cur, word, &next);
    if (__builtin_expect(g_interp.abort != 0, 0)) {
      if (n == 0) {
        psx_interp_commit_load_delay(ctx);
        return give_up(saved);
      }
      write_abort_record(ctx, pc, n, g_interp.abort_pc, g_interp.abort_word, g_interp.abort_message);
      d.midblock++;
      ctx->pc = 0;
      n++;
      break;
    }
    d.insns_run++;
    if ((word & 0xFFE0F000u) == 0x40806000u &&
        (ctx->cop0[kCop0Sr] & ctx->cop0[kCop0Cause] & 0x300u) != 0 && (ctx->cop0[kCop0Sr] & 1) != 0) {
      // MTC0 SR made a software interrupt deliverable.
      uint32_t resume = next != 0 ? next : cur + 4;
      uint32_t saved_site = psx_irq_poll_site_pc();
      ctx->pc = resume;
      psx_irq_set_poll_site_pc(resume);
      psx_interp_commit_load_delay(ctx);
      guest_poll_point(ctx);
      psx_irq_set_poll_site_pc(saved_site);
    }
    n++;
    if (res == 0) {
      if (mixed_allowed && psx_game_func_valid2(next) && psx_mixed_owner_call(ctx, next)) {
        d.native_handoffs++;
        break;
      }
      if (stop != 0 && next == stop) {
        ctx->pc = stop;
        if (!psx_irq_polled_here(stop)) psx_irq_poll_at_site(ctx, stop, 2);
        if (ctx->pc == 0) {
          ctx->pc = stop;
          d.async_rfe_fire++;
        }
        break;
      }
      if (phys_of(next) < 0x10000u && !psx_interp_load_pending() && blessed_kernel_entry(next)) {
        ctx->pc = next;
        d.native_handoffs++;
        break;
      }
      uint32_t next_page = phys_of(next) >> 12;
      if ((next_page == page && page_forced) || psx_mem_force_interp_at(next)) {
        if (next_page != page) {
          page = next_page;
          page_forced = true;
        }
        cur = next;
      } else if (psx_game_in_range(next) && !psx_game_func_valid(next)) {
        page = next_page;
        page_forced = false;
        cur = next;
      } else {
        ctx->pc = next;
        psx_dispatch_exit_poll(ctx, next, 3);
        break;
      }
    } else {
      if (g_run_loop.unwind_flag != 0) break;
      psx_irq_exit_check(ctx);
      uint32_t target = ctx->pc;
      if (target == 0) break;
      d.last_poll_mark = d.insns_run;
      if (!psx_irq_polled_here(target)) psx_irq_poll_at_site(ctx, target, 1);
      if (g_run_loop.unwind_flag != 0) break;
      if (ctx->pc == 0) {
        ctx->pc = target;
        d.async_rfe_fire++;
      }
      if (((ctx->pc ^ target) & 0x1FFFFFFFu) != 0) break;
      if (target == stop || low_entry) break;
      // Within the run's current forced page the answer is known.
      bool target_forced = ((phys_of(target) >> 12) == page && page_forced) || psx_mem_force_interp_at(target);
      if (masked(target) < 0x10000u || !target_forced) break;
      if (psx_overlay_native_entry_marked(phys_of(target)) && overlay_native_dispatch(ctx, target)) {
        d.native_handoffs++;
        break;
      }
      if (mixed_allowed && psx_mixed_owner_call(ctx, target)) {
        d.native_handoffs++;
        break;
      }
      if (psx_mod_function_entry_hook_enabled && psx_mod_function_entry_hook(ctx, target)) break;
      if ((n & 4095) == 0) debug_dispatch_command();
      cur = target;
      page = phys_of(target) >> 12;
      page_forced = true;
    }
    // Instruction guard: a run that never leaves yields to the caller.
    if (__builtin_expect(n >= kInstructionGuard, 0)) {
      write_abort_record(ctx, pc, n, cur, fetch(cur), "instruction guard");
      d.abort_record.entry_insns = n;
      d.guard_yields++;
      d.blocks_run++;
      ctx->pc = cur;
      if (entry != nullptr) entry->insns += kInstructionGuard;
      d.last_exit = cur;
      if (d.insns_run - d.last_poll_mark >= kForcedPollGap) {
        d.last_poll_mark = d.insns_run;
        psx_interp_commit_load_delay(ctx);
        psx_irq_poll_at_site(ctx, cur, 4);
        if (ctx->pc == 0) ctx->pc = cur;
      }
      psx_irq_set_poll_site_pc(0);
      psx_interp_commit_load_delay(ctx);
      if (fp_log) psx_overlay_fp_log(pc, &snapshot, ctx, 0);
      return finish(ctx, pc, saved);
    }
  }
  // 13. Leaving the loop.
  d.blocks_run++;
  if (entry != nullptr) entry->insns += n;
  d.last_exit = ctx->pc;
  psx_interp_commit_load_delay(ctx);
  if (fp_log) psx_overlay_fp_log(pc, &snapshot, ctx, 0);
  return finish(ctx, pc, saved);
}

bool psx_mixed_owner_call(GuestCpuContext* ctx, uint32_t target) {
  if (target == 0x8001A954u) psx_title_counter_count(&g_dispatch.reentry_interp_8001A954);
  if (!psx_game_func_valid(target)) return false;
  if (kMixedOwner.on()) {
    uintptr_t base = host_thread_stack_base(), here = host_thread_stack_position();
    if (base > here && base - here > psx_dispatch_mixed_stack_bytes()) {
      // Too deep on the host stack: the run loop re-dispatches on a fresh one.
      ctx->pc = target;
      g_run_loop.unwind_flag = 1;
      return true;
    }
  }
  return run_translated(ctx, target);
}

// ---- Range runs and the window ----

void psx_dispatch_window_get(uint32_t* lo, uint32_t* hi) {
  if (lo != nullptr) *lo = g_dispatch.window_lo;
  if (hi != nullptr) *hi = g_dispatch.window_hi;
}

void psx_dispatch_window_set(uint32_t lo, uint32_t hi) {
  g_dispatch.window_lo = lo;
  g_dispatch.window_hi = hi;
}

void psx_dispatch_range_stats(uint32_t out32[8]) {
  const RangeRunResult& r = g_dispatch.range;
  out32[0] = r.kind;
  out32[1] = r.stop;
  out32[2] = r.start;
  out32[3] = r.end;
  out32[4] = r.ra;
  out32[5] = r.native_pc;
  out32[6] = uint32_t(r.insns);
  out32[7] = uint32_t(r.insns >> 32);
}

bool psx_dispatch_run_range(GuestCpuContext* ctx, uint32_t start, uint32_t end, uint32_t budget) {
  DispatchState& d = g_dispatch;
  if (ctx == nullptr || d.window_lo != 0 || d.window_hi != 0 || ((start ^ end) >> 29) != 0 ||
      ((start | end) & 3) != 0 || phys_of(start) >= phys_of(end)) {
    d.range = {6, start, start, end, 0, 0, 0};
    return false;
  }
  psx_dispatch_window_set(phys_of(start), phys_of(end));
  ctx->pc = start;
  uint32_t a = start;
  const uint64_t insns0 = d.insns_run;
  uint32_t kind = 0, native_pc = 0;
  for (;;) {
    if (a == end) {
      kind = 0;
      break;
    }
    if (a == 0) {
      kind = 1;
      break;
    }
    if (g_run_loop.unwind_flag != 0) {
      kind = 3;
      break;
    }
    if (psx_dispatch_in_window(a)) {
      if (d.insns_run - insns0 > budget) {
        kind = 4;
        break;
      }
      if (!guest_dispatch_call(ctx, a, end)) {
        kind = 5;
        break;
      }
      a = ctx->pc;
      continue;
    }
    // A call out of the range: only a genuine call site inside the range may
    // make it, and it runs natively.
    uint32_t ra = ctx->gpr[31];
    uint32_t site = ra - 8;
    uint32_t w = psx_interp_word_at(site);
    bool call_site = psx_dispatch_in_window(site) && (ra == end || psx_dispatch_in_window(ra)) &&
                     ((w >> 26) == 3 || ((w >> 26) == 0 && (w & 63) == 9));
    if (!call_site) {
      kind = 2;
      break;
    }
    ctx->pc = 0;
    psx_bios_backend_call(ctx, a, ra);
    if (g_run_loop.unwind_flag != 0) {
      kind = 3;
      break;
    }
    if (ctx->pc != 0 && ctx->pc != ra) {
      kind = 7;
      native_pc = ctx->pc;
      break;
    }
    a = ra;
  }
  psx_dispatch_window_set(0, 0);
  psx_interp_commit_load_delay(ctx);
  if (kind != 0) {
    d.range = {kind, a, start, end, ctx->gpr[31], native_pc, d.insns_run - insns0};
    return false;
  }
  return true;
}

// ---- Boot detection ----

void psx_boot_set_game_start(uint32_t address) {
  g_dispatch.game_start = phys_of(address);
  g_dispatch.game_started = 0;
}

int psx_boot_game_started() { return int(g_dispatch.game_started); }

void psx_boot_set_game_started(int flag) { g_dispatch.game_started = flag != 0 ? 1 : 0; }

void psx_boot_reach_game_start(GuestCpuContext* ctx, uint32_t pc) {
  DispatchState& d = g_dispatch;
  if (d.game_started || d.game_start == 0) return;
  bool reached = phys_of(pc) == d.game_start ||
                 (psx_codetext_guard_armed() && psx_game_in_range(pc) && psx_game_func_valid(pc));
  if (!reached) return;
  d.game_started = 1;
  psx_dirty_clear_text_window();
  // The player's per-title options: only now, the BIOS has stopped clearing RAM.
  psx_game_options_apply();
  psx_mem_clear_low16();
  psx_cdrom_apply_speed_divisor();
  psx_savestate_trigger_capture(ctx);
}

void psx_boot_state_save(uint8_t out[4]) {
  uint32_t v = g_dispatch.game_started;
  out[0] = uint8_t(v);
  out[1] = out[2] = out[3] = 0;
}

bool psx_boot_state_load(const uint8_t* data, uint32_t length) {
  if (data == nullptr || length != 4 || data[0] > 1 || data[1] != 0 || data[2] != 0 || data[3] != 0) return false;
  psx_boot_set_game_started(data[0]);
  return true;
}

void psx_dispatch_reset_for_tests() {
  g_dispatch = DispatchState{};
  std::memset(g_dirty_blocks, 0, sizeof g_dirty_blocks);
  psx_exec_phase = 0;
  psx_in_dispatch = 0;
  g_recursion_limit = -1;
  g_mixed_stack = -1;
  g_interp = InterpState{};
}
