// The poll point, the delivery gate, interrupt delivery and the handler
// escapes.  Sections: switches and frames; safe-point services; the poll
// point; the gate; delivery; deferred switches; handler control.
//
// Frames crossed by an escape: the poll point and the delivery hold only
// plain integers and references; everything a delivery must survive an
// escape with lives in the global frame table, never in locals changed after
// the escape point was armed.
#include "core/poll_point.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "core/crash_line.h"
#include "core/dispatch.h"
#include "core/guest_context.h"
#include "core/guest_threads.h"
#include "core/idle_skip.h"
#include "core/irq_delivery.h"
#include "core/mem_trace.h"
#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "core/run_from_address.h"
#include "core/run_loop.h"
#include "core/scheduler.h"
#include "debug/debug_hooks.h"
#include "debug/dispatch_diag_hooks.h"
#include "devices/dma.h"
#include "devices/irq_controller.h"
#include "devices/root_counters.h"
#include "frontend/frame_count.h"
#include "frontend/savestate_services.h"
#include "mods/mod_call_context.h"
#include "netplay/netplay.h"
#include "overlay/bios_backend.h"
#include "overlay/overlay_shadow.h"
#include "platform/host_env.h"

// ============================================================================
// Switches and frames
// ============================================================================

namespace {

constinit EnvSwitch kDeferSwitch{"PSX_DEFER_SWITCH", EnvRule::kNotLeadingZero, true};

constexpr int kUnread = -2;
int g_clear_resume_latch = kUnread;  // PSX_EXC_CLEAR_RESUME_LATCH
int g_same_thread_mode = kUnread;    // PSX_SAME_THREAD_RESTORE, -1 = auto
int g_idle_skip_read;                // the idle-skip switch was read once

int clear_resume_latch() {
  if (g_clear_resume_latch == kUnread) {
    const char* v = host_env_get("PSX_EXC_CLEAR_RESUME_LATCH");
    g_clear_resume_latch = (v == nullptr || v[0] == '\0') ? 1 : std::atoi(v);
  }
  return g_clear_resume_latch;
}

int same_thread_mode() {
  if (g_same_thread_mode == kUnread) {
    const char* v = host_env_get("PSX_SAME_THREAD_RESTORE");
    int m = (v == nullptr || v[0] == '\0') ? -1 : std::atoi(v);
    g_same_thread_mode = (m < -1 || m > 3) ? -1 : m;
  }
  if (g_same_thread_mode >= 0) return g_same_thread_mode;
  return (netplay_library_present() != 0 || psx_selfcheck_active() != 0) ? 3 : 1;
}

// What one running handler keeps across the guest code it runs.
struct DeliveryFrame {
  uint32_t gpr[32];             // guest registers at delivery
  uint32_t hi, lo;
  uint32_t sr;                  // SR before the exception entry
  uint32_t istat;               // I_STAT at delivery
  uint32_t entry_tcb;           // current TCB at delivery
  uint32_t target;              // where the next (re)start of the handler runs
  uint64_t cycle;               // guest cycle at delivery
  uint8_t prev_in_handler;
  int32_t in_dispatch;          // psx_in_dispatch at delivery
  int32_t exec_phase;           // psx_exec_phase at delivery
  uint32_t poll_site_pc;
  uint32_t poll_site_kind;
  int32_t run_depth;
  int32_t codegen_depth;
  int32_t poll_depth;
  int32_t pending_fiber_escape;
  uint32_t host_call_depth;
  ModCallContext mod;
  HostEscapePoint outer_escape;  // handler_escape of the outer delivery (nesting)
  IrqContextRecord* record;
};
static_assert(std::is_trivially_destructible_v<DeliveryFrame>);
static_assert(std::is_trivially_destructible_v<HostEscapePoint>);

DeliveryFrame g_frames[kMaxDeliveryNesting + 1];

inline uint32_t current_tcb(GuestCpuContext* ctx) { return psx_tcb_current(ctx); }

inline uint32_t poll_pc() {
  const IrqDeliveryState& d = g_irq_delivery;
  return d.poll_site_pc != 0 ? d.poll_site_pc : d.resume_hint;
}

// ============================================================================
// Safe-point services
// ============================================================================

void run_services(GuestCpuContext* ctx, uint32_t pc, bool mailbox) {
  psx_savestate_slot_service(ctx, pc);
  // The netplay hook has no body in this system (no netplay library).
  psx_selfcheck_step(ctx, pc);
  psx_rewind_safe_point_hook(ctx, pc);
  if (mailbox) debug_dispatch_command();
}

void quiet_poll(GuestCpuContext* ctx) {
  IrqDeliveryState& d = g_irq_delivery;
  if (++d.quiet_polls % kServiceEvery == 0) run_services(ctx, d.resume_hint, true);
}

inline void end_of_poll() {
  if (g_irq_delivery.poll_depth > 0) g_irq_delivery.poll_depth--;
}

void deliver(GuestCpuContext* ctx);

// ============================================================================
// The gate
// ============================================================================

void refuse(uint16_t state) {
  IrqDeliveryState& d = g_irq_delivery;
  if (d.gate_state != state) {
    d.gate_state = state;
    psx_evring_push_noaux(2, uint8_t(state & 0xFF));
  }
  end_of_poll();
}

void gate(GuestCpuContext* ctx, uint32_t sw) {
  IrqDeliveryState& d = g_irq_delivery;
  d.stats.gate_checks++;
  uint32_t pending = g_irq.i_stat & g_irq.i_mask;
  uint32_t sr = ctx->cop0[kCop0Sr];
  if ((pending | sw) == 0) {
    d.gate_state = kGateNothingPending;
    end_of_poll();
    return;
  }
  if (d.in_handler != 0) {
    int reason = d.delivery_nesting >= int32_t(kMaxDeliveryNesting) ? 0
                 : d.exit_requested != 0                            ? 1
                 : d.exit_reason != 0                               ? 2
                 : (sr & 1) == 0                                    ? 3
                                                                    : -1;
    if (reason >= 0) {
      d.stats.nested_refusal_reason[reason]++;
      d.stats.nested_refusals++;
      refuse(kGateRefusedNested);
      return;
    }
  }
  if (d.delivery_deadline != 0) {
    if (psx_sched_now() < d.delivery_deadline) {
      refuse(kGateRefusedDeadline);
      return;
    }
    d.delivery_deadline = 0;
  }
  if ((sr & 1) == 0) {
    refuse(kGateRefusedIec);
    return;
  }
  if (!(((sr & 0x400) != 0 && pending != 0) || sw != 0)) {
    refuse(kGateRefusedMask);
    return;
  }
  deliver(ctx);
}

// ============================================================================
// Deferred switches
// ============================================================================

// False when the poll must end here.
bool complete_deferred(GuestCpuContext* ctx) {
  IrqDeliveryState& d = g_irq_delivery;
  if (!psx_hle_scheduler_enabled()) return true;
  uint32_t from = d.deferred_from_tcb;
  uint32_t to = d.deferred_to_tcb;
  if (from == 0 || to == 0 || current_tcb(ctx) != from) {
    d.deferred_pending = 0;
    d.deferred_from_tcb = 0;
    d.deferred_to_tcb = 0;
    return true;
  }
  uint32_t resume = d.last_resume_pc;
  if (d.poll_site_kind != 0 || resume == 0 || (resume & 3) != 0 || resume == kExceptionReturnSentinel)
    return true;
  if (psx_overlay_shadow_abort() != 0) return false;
  d.deferred_pending = 0;
  d.deferred_from_tcb = 0;
  d.deferred_to_tcb = 0;
  d.stats.deferred_completed++;
  save_context_to_tcb(ctx, from, resume);
  psx_tcb_set_current(ctx, to);
  d.resume_hint = 0;
  psx_in_dispatch = 0;
  psx_run_loop_escape(kEscapeThreadSwitch, 0);
}

// ============================================================================
// Delivery
// ============================================================================

bool usable_epc(uint32_t x) {
  if (x == 0 || (x & 3) != 0) return false;
  return (x & 0x1FFFFFFFu) < psx_mem_ram_size() || (x & 0x1FF80000u) == 0x1FC00000u;
}

uint32_t handler_address(GuestCpuContext* ctx, uint32_t sr) {
  if ((sr & (1u << 22)) != 0) return 0xBFC00180u;
  uint32_t w0 = ctx->mem.read32(0x80000080u);
  uint32_t w1 = ctx->mem.read32(0x80000084u);
  uint32_t handler = (w0 << 16) + uint32_t(int32_t(int16_t(w1 & 0xFFFF)));
  uint32_t reg = (w1 >> 16) & 0x1F;
  if (reg != 0) ctx->gpr[reg] = handler;
  return handler;
}

// Puts back what the handler's guest code may have left behind when it was
// abandoned by an escape.
void restore_after_escape(const DeliveryFrame& f) {
  IrqDeliveryState& d = g_irq_delivery;
  psx_mods_restore_call_context(&f.mod);
  d.host_call_depth = f.host_call_depth;
  psx_run_depth = 0;
  g_sched.codegen_depth = f.codegen_depth;
  d.poll_depth = f.poll_depth;
}

void run_handler(GuestCpuContext* ctx, DeliveryFrame& f) {
  IrqDeliveryState& d = g_irq_delivery;
  for (;;) {
    d.handler_escape.armed = true;
    int v = HOST_ESCAPE_SET(d.handler_escape);
    if (v == 0) {
      psx_bios_backend_dispatch(ctx, f.target);
      return;
    }
    restore_after_escape(f);
    if (v != 2) return;
    f.record->restarts++;
    f.target = ctx->pc;
  }
}

void deliver(GuestCpuContext* ctx) {
  IrqDeliveryState& d = g_irq_delivery;
  const uint32_t p0 = poll_pc();
  const uint32_t istat = g_irq.i_stat;
  const uint32_t imask = g_irq.i_mask;
  const uint32_t pending = istat & imask;
  const uint64_t now = psx_sched_now();

  // 1. Gate state, event, counts.
  d.gate_state = kGateDelivering;
  psx_evring_push(1, 0, p0);
  d.stats.deliveries++;
  if (pending & 1) d.stats.vblank_deliveries++;
  if (pending & 4) d.stats.cdrom_deliveries++;

  // 2. Context record.
  IrqContextRecord* rec = &g_irq_context_ring[d.irq_context_seq & (kIrqContextRingSize - 1)];
  *rec = IrqContextRecord{};
  rec->sequence = d.irq_context_seq++;
  rec->cycle = now;
  rec->frame = uint32_t(psx_frame_count);
  rec->istat = istat;
  rec->imask = imask;
  rec->sr = ctx->cop0[kCop0Sr];
  rec->title_word = ctx->mem.read32(0x80079D44u);
  rec->cdrom_dma_armed = psx_dma_cdrom_channel_armed() != 0 ? 1 : 0;
  rec->vblank = pending & 1;
  rec->dma_depth = uint32_t(g_dma.dma_depth);
  psx_memtrace_note_irq();

  // 3. Nesting.
  int32_t level = d.delivery_nesting;
  if (level < 0 || level > int32_t(kMaxDeliveryNesting))
    psx_crash_line("interrupt delivery: nesting beyond the delivery frames");
  DeliveryFrame& f = g_frames[level];
  f.record = rec;
  f.prev_in_handler = d.in_handler;
  d.delivery_nesting++;
  d.in_handler = 1;
  d.stats.handler_entries++;

  // 4. Exception entry.
  const uint32_t sr = ctx->cop0[kCop0Sr];
  f.sr = sr;
  f.istat = istat;
  f.cycle = now;
  ctx->cop0[kCop0Cause] &= ~0x7Cu;
  if (g_irq.cause_word != nullptr) {
    if ((pending & kIrqLineMask) != 0)
      *g_irq.cause_word |= kCauseIp2;
    else
      *g_irq.cause_word &= ~kCauseIp2;
  }
  ctx->cop0[kCop0Sr] = (sr & ~0x3Fu) | ((sr & 0x0F) << 2);
  d.exit_requested = 0;

  // 5. EPC.
  uint32_t x = p0;
  if (x == 0 && g_run_loop.restore_latch != 0) {
    uint32_t pc = ctx->pc;
    if (pc != 0 && (pc & 3) == 0 &&
        ((pc & 0x1FFFFFFCu) < psx_mem_ram_size() || (pc & 0x1FF80000u) == 0x1FC00000u))
      x = pc;
  }
  uint32_t epc;
  if (usable_epc(x)) {
    epc = x;
    d.exit_reason = kExitNone;
  } else {
    psx_mem_write32_counted(kExceptionReturnSentinel, 0);
    epc = kExceptionReturnSentinel;
    d.exit_reason = kExitSentinel;
  }
  ctx->cop0[kCop0Epc] = epc;
  d.delivered_epc = epc;
  rec->interrupted_pc = x;
  rec->epc = epc;
  rec->sp = ctx->gpr[29];
  rec->poll_kind = d.poll_site_kind;

  // 6-7. Snapshot and entry TCB.
  std::memcpy(f.gpr, ctx->gpr, sizeof f.gpr);
  f.hi = ctx->hi;
  f.lo = ctx->lo;
  f.entry_tcb = current_tcb(ctx);

  // 8. Handler address.
  f.target = handler_address(ctx, sr);

  // 9. Save and replace for the handler's duration.
  f.pending_fiber_escape = d.pending_fiber_escape;
  d.pending_fiber_escape = 0;
  if (g_run_loop.unwind_flag != 0) {
    d.stats.unwinds_dropped++;
    g_run_loop.unwind_flag = 0;
  }
  f.in_dispatch = psx_in_dispatch;
  psx_in_dispatch = 0;
  f.poll_site_pc = d.poll_site_pc;
  f.poll_site_kind = d.poll_site_kind;
  if (clear_resume_latch() != 0) d.poll_site_pc = 0;
  f.exec_phase = psx_exec_phase;
  psx_exec_phase = 3;
  f.run_depth = psx_run_depth;
  psx_run_depth = 0;
  f.outer_escape = d.handler_escape;
  psx_mods_save_call_context(&f.mod);
  f.host_call_depth = d.host_call_depth;
  f.codegen_depth = g_sched.codegen_depth;
  f.poll_depth = d.poll_depth;
  d.escape_generation++;

  // 10. Run the handler (restarts on escape value 2).
  run_handler(ctx, f);

  // 11. Restore.
  d.handler_escape = f.outer_escape;
  d.pending_fiber_escape = f.pending_fiber_escape;
  psx_in_dispatch = f.in_dispatch;
  d.poll_site_pc = f.poll_site_pc;
  d.poll_site_kind = f.poll_site_kind;
  psx_exec_phase = f.exec_phase;
  psx_run_depth = f.run_depth;
  g_sched.codegen_depth = f.codegen_depth;

  // 12. Same-thread decision.
  const uint32_t exit_tcb = current_tcb(ctx);
  const uint32_t reason = d.exit_reason;
  const bool epc_matches = d.delivered_epc != 0 && ((d.delivered_epc ^ ctx->pc) & 0x1FFFFFFFu) == 0;
  bool same = false;
  switch (same_thread_mode()) {
    case 3:
      same = (reason == 1 || reason == 2) && f.entry_tcb != 0 && exit_tcb == f.entry_tcb;
      break;
    case 2:
      same = reason != kExitSentinel && epc_matches && f.entry_tcb != 0 && exit_tcb == f.entry_tcb;
      break;
    case 1:
      same = reason != kExitSentinel && epc_matches;
      break;
    default:
      same = false;
  }
  if (d.delivered_epc == kExceptionReturnSentinel && f.entry_tcb != 0 && exit_tcb == f.entry_tcb &&
      (reason == 1 || reason == 2)) {
    if (g_run_loop.restore_latch != 0) {
      uint32_t v = d.resume_hint != 0 ? d.resume_hint : d.last_resume_pc;
      if (v != 0) ctx->pc = v;
    } else {
      ctx->pc = 0;
    }
    same = true;
  }
  const bool restored = reason == kExitSentinel || same;

  // 13. Record and statistics.
  const uint64_t exit_cycle = psx_sched_now();
  rec->exit_pc = ctx->pc;
  rec->exit_reason = reason;
  rec->same_thread = same ? 1 : 0;
  rec->restored = restored ? 1 : 0;
  rec->v0_exit = ctx->gpr[2];
  rec->v0_saved = f.gpr[2];
  rec->v1_exit = ctx->gpr[3];
  rec->v1_saved = f.gpr[3];
  rec->ra_exit = ctx->gpr[31];
  rec->ra_saved = f.gpr[31];
  rec->exit_cycle = exit_cycle;
  const uint64_t spent = exit_cycle - f.cycle;
  d.stats.handler_cycles_total += spent;
  d.stats.handler_exits++;
  uint32_t sources = pending & kIrqLineMask;
  if (sources == 0) {
    d.stats.source_deliveries[kIrqSourceSlots - 1]++;
    d.stats.source_cycles[kIrqSourceSlots - 1] += spent;
  }
  for (uint32_t b = 0; b < 11; b++) {
    if ((sources >> b & 1) == 0) continue;
    d.stats.source_deliveries[b]++;
    d.stats.source_cycles[b] += spent;
  }

  // 14. Registers back (COP0 is not restored).
  if (restored) {
    std::memcpy(ctx->gpr, f.gpr, sizeof f.gpr);
    ctx->hi = f.hi;
    ctx->lo = f.lo;
  }

  // 15. Leave the handler state; pop the KU/IE stack for a handler that
  // returned without RFE.
  d.exit_requested = 0;
  d.exit_reason = kExitNone;
  uint32_t sr_now = ctx->cop0[kCop0Sr];
  if ((sr_now & 1) == 0) ctx->cop0[kCop0Sr] = (sr_now & ~0x3Fu) | ((sr_now >> 2) & 0x0F);
  d.in_handler = f.prev_in_handler & 1;
  if (d.delivery_nesting > 0) d.delivery_nesting--;

  // 16. Next delivery deadline.
  const uint32_t s = g_irq.i_stat;
  const uint64_t t = psx_sched_now();
  if ((s & g_irq.i_mask) != 0 && s == f.istat)
    d.delivery_deadline = t + 8192;
  else if ((((s & g_irq.i_mask) | (f.istat & ~s)) & 0x80) != 0)
    d.delivery_deadline = 0;
  else
    d.delivery_deadline = t + 128;

  // 17.
  end_of_poll();

  // 18. A thread switch made by an outermost handler.
  if (f.prev_in_handler != 0) return;
  const uint32_t entry_tcb = f.entry_tcb;
  if (exit_tcb == entry_tcb || exit_tcb == 0 || entry_tcb == 0 || !psx_hle_scheduler_enabled()) return;
  if (ctx->mem.read32(exit_tcb & 0x1FFFFFFFu) != kTcbStatusInUse) return;
  if (psx_overlay_shadow_abort() != 0) {
    end_of_poll();
    return;
  }
  const uint32_t e = d.delivered_epc;
  if (kDeferSwitch.on() && (e & 0x1FFF0000u) != 0 && (native_call_unit_depth != 0 || psx_run_depth != 0) &&
      e != 0 && e != kExceptionReturnSentinel && (e & 3) == 0) {
    std::memcpy(ctx->gpr, f.gpr, sizeof f.gpr);
    ctx->hi = f.hi;
    ctx->lo = f.lo;
    ctx->cop0[kCop0Sr] = f.sr;
    ctx->pc = e;
    psx_tcb_set_current(ctx, entry_tcb);
    d.deferred_from_tcb = entry_tcb;
    d.deferred_to_tcb = exit_tcb;
    d.deferred_pending = 1;
    d.stats.deferred_switches++;
    d.resume_hint = 0;
    return;
  }
  d.resume_hint = 0;
  psx_in_dispatch = 0;
  psx_run_loop_escape(kEscapeThreadSwitch, 0);
}

}  // namespace

// ============================================================================
// The poll point
// ============================================================================

void guest_poll_point(GuestCpuContext* ctx) {
  IrqDeliveryState& d = g_irq_delivery;
  if (g_sched.step_mode != 0) return;
  psx_sched_flush_pending();
  // Netplay's deferred-VBlank handling (step 3) needs the netplay library,
  // which this system never has.
  d.stats.polls++;
  const uint32_t sr = ctx->cop0[kCop0Sr];
  if (d.in_handler == 0 && d.deferred_pending == 0 && (g_irq.i_stat & g_irq.i_mask) != 0 &&
      (sr & 0x401) != 0x401) {
    d.stats.masked_polls++;
    quiet_poll(ctx);
    end_of_poll();
    return;
  }
  if (g_idle_skip_read == 0) {
    (void)psx_idle_skip_enabled();
    g_idle_skip_read = 1;
  }
  uint32_t sw = ctx->cop0[kCop0Cause] & sr & 0x300;
  bool path_h;
  if (d.in_handler != 0) {
    if ((sr & 1) == 0) {
      end_of_poll();
      return;
    }
    path_h = true;
  } else {
    if (((g_irq.i_stat & g_irq.i_mask) | sw) == 0 && d.deferred_pending == 0) {
      if (psx_idle_skip_enabled() != 0) {
        d.last_resume_pc = poll_pc();
        d.last_poll_cycle = psx_sched_now();
        psx_idle_skip(ctx, d.last_resume_pc);
      }
      if ((g_irq.i_stat & g_irq.i_mask) == 0) {
        d.stats.idle_polls++;
        quiet_poll(ctx);
        end_of_poll();
        return;
      }
      sw = 0;
    }
    path_h = d.deferred_pending != 0 || (g_irq.i_stat & g_irq.i_mask) == 0;
  }

  d.last_resume_pc = poll_pc();
  d.poll_depth++;
  d.last_poll_cycle = psx_sched_now();
  const bool service_due = ++d.gate_evaluations % kServiceEvery == 0;
  if (!path_h) {
    if (service_due) run_services(ctx, d.last_resume_pc, true);
    gate(ctx, sw);
    return;
  }
  if (service_due) debug_dispatch_command();
  psx_vblank_tick();
  if ((g_irq.i_stat & g_irq.i_mask) == 0) psx_idle_skip(ctx, d.last_resume_pc);
  if (d.in_handler == 0) {
    run_services(ctx, d.last_resume_pc, false);
    if (d.deferred_pending != 0) {
      if (!complete_deferred(ctx)) {
        end_of_poll();
        return;
      }
    } else {
      d.safe_point_services++;
    }
  }
  if (g_irq.i_stat != d.last_istat) {
    d.last_istat = g_irq.i_stat;
    psx_evring_push_noaux(4, 0);
  }
  gate(ctx, ctx->cop0[kCop0Cause] & ctx->cop0[kCop0Sr] & 0x300);
}

void psx_irq_branch_poll(GuestCpuContext* ctx, uint32_t pc) {
  IrqDeliveryState& d = g_irq_delivery;
  const uint32_t saved = d.resume_hint;
  d.resume_hint = pc;
  guest_poll_point(ctx);
  d.resume_hint = saved;
}

bool psx_irq_polled_here(uint32_t pc) {
  const IrqDeliveryState& d = g_irq_delivery;
  return d.last_poll_cycle == psx_sched_now() && ((d.last_resume_pc ^ pc) & 0x1FFFFFFFu) == 0;
}

void psx_irq_poll_unless_polled(GuestCpuContext* ctx, uint32_t pc) {
  if (!psx_irq_polled_here(pc)) psx_irq_branch_poll(ctx, pc);
}

// ============================================================================
// Handler control
// ============================================================================

void psx_irq_request_exit() {
  IrqDeliveryState& d = g_irq_delivery;
  if (d.in_handler != 1) return;
  d.exit_requested = 1;
  if (d.exit_reason != kExitSentinel) d.exit_reason = kExitRequested;
}

void psx_irq_exit_check(GuestCpuContext* ctx) {
  IrqDeliveryState& d = g_irq_delivery;
  if (d.exit_requested == 0 || (d.in_handler & 1) == 0 || ctx->pc == kExceptionReturnSentinel) return;
  d.exit_requested = 0;
  if (d.exit_reason == kExitSentinel) d.exit_reason = kExitRequested;
  psx_overlay_shadow_escape(d.escape_generation);
  host_escape_jump(d.handler_escape, 1);
}

void psx_irq_leave_handler() {
  IrqDeliveryState& d = g_irq_delivery;
  psx_overlay_shadow_escape(d.escape_generation);
  host_escape_jump(d.handler_escape, 1);
}

void psx_cpu_throw_to_host() {
  IrqDeliveryState& d = g_irq_delivery;
  if (d.in_handler != 1) return;
  psx_overlay_shadow_escape(d.escape_generation);
  host_escape_jump(d.handler_escape, 2);
}

void psx_poll_point_reset_for_tests() {
  g_clear_resume_latch = kUnread;
  g_same_thread_mode = kUnread;
  g_idle_skip_read = 0;
  for (DeliveryFrame& f : g_frames) f = DeliveryFrame{};
}

void psx_irq_poll_at_site(GuestCpuContext* ctx, uint32_t pc, uint32_t kind) {
  uint32_t saved_kind = psx_irq_poll_site_kind();
  uint32_t saved_site = psx_irq_poll_site_pc();
  psx_irq_set_poll_site_kind(kind);
  psx_irq_set_poll_site_pc(pc);
  psx_irq_branch_poll(ctx, pc);
  psx_irq_set_poll_site_pc(saved_site);
  psx_irq_set_poll_site_kind(saved_kind);
}
