// Interrupt delivery state: the VBlank phase and the video standard, the
// poll site and resume pcs, the host-call depth, the statistics readers and
// the two tests other modules ask (delivery safety, pending query).
#include "core/irq_delivery.h"

#include <cstdio>

#include "core/guest_context.h"
#include "core/run_from_address.h"
#include "core/scheduler.h"
#include "cdrom/cdrom_controller.h"
#include "devices/dma.h"
#include "devices/irq_controller.h"
#include "devices/root_counters.h"
#include "devices/sio.h"
#include "gpu/gpu_frame_latch.h"
#include "mods/mod_call_context.h"
#include "overlay/overlay_shadow.h"

IrqDeliveryState g_irq_delivery;
IrqContextRecord g_irq_context_ring[kIrqContextRingSize];

// ---- VBlank clock and video standard ----

uint32_t psx_vblank_phase() { return g_irq_delivery.vblank_phase; }

void psx_vblank_set_phase(uint32_t phase) { g_irq_delivery.vblank_phase = phase; }

void psx_vblank_advance(uint32_t n) {
  g_irq_delivery.vblank_phase += n;
  psx_vblank_tick();
}

uint32_t psx_vblank_cycles_left() {
  const IrqDeliveryState& d = g_irq_delivery;
  return d.vblank_phase >= d.vblank_period ? 0 : d.vblank_period - d.vblank_phase;
}

int psx_video_set_pal(int pal) {
  uint32_t want = pal != 0 ? 1 : 0;
  IrqDeliveryState& d = g_irq_delivery;
  if (d.video_pal == want) return 0;
  d.video_pal = want;
  d.vblank_period = want ? kVblankPeriodPal : kVblankPeriodNtsc;
  d.line_cycles = want ? kLineCyclesPal : kLineCyclesNtsc;
  d.frame_lines = want ? kFrameLinesPal : kFrameLinesNtsc;
  d.video_standard_changes++;
  return 1;
}

uint32_t psx_video_is_pal() { return g_irq_delivery.video_pal; }
uint32_t psx_video_standard_changes() { return g_irq_delivery.video_standard_changes; }

// ---- Poll site and resume pcs ----

uint32_t psx_irq_poll_site_kind() { return g_irq_delivery.poll_site_kind; }
uint32_t psx_irq_poll_site_pc() { return g_irq_delivery.poll_site_pc; }
void psx_irq_set_poll_site_kind(uint32_t kind) { g_irq_delivery.poll_site_kind = kind; }
void psx_irq_set_poll_site_pc(uint32_t pc) { g_irq_delivery.poll_site_pc = pc; }
uint32_t psx_irq_resume_hint() { return g_irq_delivery.resume_hint; }
uint32_t psx_irq_last_resume_pc() { return g_irq_delivery.last_resume_pc; }

void psx_irq_set_resume_hint(uint32_t pc) {
  if (pc == 0 || (pc & 3) != 0) return;
  g_irq_delivery.resume_hint = pc;
  g_irq_delivery.last_resume_pc = pc;
}

void psx_irq_clear_resume_hint() {
  g_irq_delivery.resume_hint = 0;
  g_irq_delivery.last_resume_pc = 0;
  g_irq_delivery.last_poll_cycle = ~uint64_t(0);
}

// ---- Host-call depth ----

void psx_irq_host_call_enter() { g_irq_delivery.host_call_depth++; }
uint32_t psx_irq_host_call_leave() {
  if (g_irq_delivery.host_call_depth != 0) g_irq_delivery.host_call_depth--;
  return g_irq_delivery.host_call_depth;
}
uint32_t psx_irq_host_call_depth() { return g_irq_delivery.host_call_depth; }
void psx_irq_host_call_set(uint32_t n) { g_irq_delivery.host_call_depth = n; }
void psx_irq_host_call_reset() { g_irq_delivery.host_call_depth = 0; }

// ---- Queries ----

uint64_t psx_irq_last_poll_cycle() { return g_irq_delivery.last_poll_cycle; }
uint64_t psx_irq_gate_evaluations() { return g_irq_delivery.gate_evaluations; }
uint32_t psx_irq_quiet_polls() { return g_irq_delivery.quiet_polls; }
uint64_t psx_irq_delivery_generation() { return g_irq_delivery.escape_generation; }
uint32_t psx_irq_tcb_reloads_outside_handler() { return g_irq_delivery.tcb_reloads_outside_handler; }

uint64_t psx_irq_state_digest(uint64_t seed) {
  uint64_t h = seed;
  auto mix = [&h](uint64_t v, int bytes) {
    for (int i = 0; i < bytes; i++) {
      h ^= (v >> (8 * i)) & 0xFF;
      h *= 0x100000001B3ull;
    }
  };
  mix(g_irq_delivery.vblank_phase, 4);
  mix(g_vblank_tick.sio_active_cycle, 8);
  mix(g_irq_delivery.in_handler, 1);
  return h;
}

void psx_irq_phase_snapshot(uint32_t* out_phase, uint8_t* out_in_handler) {
  if (out_phase != nullptr) *out_phase = g_irq_delivery.vblank_phase;
  if (out_in_handler != nullptr) *out_in_handler = g_irq_delivery.in_handler;
}

uint32_t psx_irq_cycles_to_next_event() {
  uint32_t mask = g_irq.i_mask;
  uint32_t best = (mask & 1) != 0 ? psx_vblank_cycles_left() : 0xFFFFFFFFu;
  uint32_t v = psx_timers_cycles_to_next_event(mask);
  if (v < best) best = v;
  v = psx_cdrom_cycles_to_next_event(mask);
  if (v < best) best = v;
  v = psx_dma_cycles_to_next_event(mask);
  if (v < best) best = v;
  v = psx_sio_cycles_to_next_event(mask);
  if (v < best) best = v;
  return best;
}

namespace {

// Every poll-site kind is safe for a capture but the return after a native
// call made from interpreted code (kind 5).
constexpr uint8_t kKindSafe[7] = {0, 1, 1, 1, 1, 0, 1};

int delivery_safe_common(uint32_t pc) {
  const IrqDeliveryState& d = g_irq_delivery;
  if (psx_mods_call_active() != 0 || d.host_call_depth != 0) return 0;
  if (d.poll_site_kind == 0) return 1;
  if (d.in_handler != 0 || native_call_unit_depth != 0 || psx_run_depth > 1) return 0;
  if (pc == 0 || (pc & 3) != 0) return 0;
  if (d.poll_site_pc != 0 && ((d.poll_site_pc ^ pc) & 0x1FFFFFFFu) == 0 && d.poll_site_kind <= 6)
    return kKindSafe[d.poll_site_kind];
  return 0;
}

}  // namespace

int psx_irq_delivery_safe(uint32_t pc) { return delivery_safe_common(pc); }
int psx_irq_delivery_safe_here() { return delivery_safe_common(g_irq_delivery.poll_site_pc); }

int psx_irq_pending(GuestCpuContext* ctx) {
  IrqDeliveryState& d = g_irq_delivery;
  uint64_t* answers = d.stats.pending_answers;
  if (g_sched.step_mode != 0) return 0;
  if (d.deferred_pending) {
    answers[0]++;
    return 1;
  }
  uint32_t sr = ctx->cop0[kCop0Sr];
  if ((g_irq.i_stat & g_irq.i_mask) == 0) {
    answers[2]++;
    return 0;
  }
  if ((sr & 0x401) != 0x401) {
    answers[3]++;
    return 0;
  }
  if (d.delivery_deadline != 0 && psx_sched_now() < d.delivery_deadline) {
    answers[4]++;
    return 0;
  }
  if (d.in_handler != 0 && (d.delivery_nesting > 1 || d.exit_requested != 0 || d.exit_reason != 0)) {
    answers[5]++;
    return 0;
  }
  answers[1]++;
  return 1;
}

void psx_irq_stats(uint64_t* a, uint64_t* b, uint64_t* c, uint64_t* d, uint64_t* e, uint64_t* f) {
  const IrqDeliveryState& s = g_irq_delivery;
  uint64_t now = psx_sched_now();
  uint64_t left = s.delivery_deadline > now ? s.delivery_deadline - now : 0;
  if (a != nullptr) *a = s.gate_evaluations;
  if (b != nullptr) *b = s.safe_point_services;
  if (c != nullptr) *c = s.in_handler;
  if (d != nullptr) *d = left;
  if (e != nullptr) *e = s.stats.handler_entries;
  if (f != nullptr) *f = s.stats.nested_refusals;
}

void psx_irq_counters(uint64_t* a, uint64_t* b, uint64_t* c, uint64_t* d, uint64_t* e, uint64_t* f) {
  const IrqDeliveryState& s = g_irq_delivery;
  if (a != nullptr) *a = s.stats.polls;
  if (b != nullptr) *b = s.stats.masked_polls;
  if (c != nullptr) *c = s.stats.idle_polls;
  if (d != nullptr) *d = s.gate_evaluations;
  if (e != nullptr) *e = s.stats.gate_checks;
  if (f != nullptr) *f = s.stats.deliveries;
}

void psx_irq_pending_stats(uint64_t* a, uint64_t* b, uint64_t* c, uint64_t* d, uint64_t* e, uint64_t* f) {
  const uint64_t* p = g_irq_delivery.stats.pending_answers;
  uint64_t* out[6] = {a, b, c, d, e, f};
  for (int i = 0; i < 6; i++)
    if (out[i] != nullptr) *out[i] = p[i];
}

void psx_irq_dump_last_vblank_context(const char* tag) {
  uint64_t seq = g_irq_delivery.irq_context_seq;
  uint64_t n = seq < kIrqContextRingSize ? seq : kIrqContextRingSize;
  for (uint64_t i = 1; i <= n; i++) {
    const IrqContextRecord& r = g_irq_context_ring[(seq - i) & (kIrqContextRingSize - 1)];
    if (r.vblank == 0) continue;
    std::fprintf(stderr,
                 "vantorine: rb irqctx %s vb seq=%llu cyc=%llu restored=%u same_thr=%u reason=%u exit_pc=%08x "
                 "epc=%08x v0_exit=%08x v0_saved=%08x v1_exit=%08x v1_saved=%08x\n",
                 tag != nullptr ? tag : "?", static_cast<unsigned long long>(r.sequence),
                 static_cast<unsigned long long>(r.cycle), r.restored, r.same_thread, r.exit_reason, r.exit_pc,
                 r.epc, r.v0_exit, r.v0_saved, r.v1_exit, r.v1_saved);
    std::fflush(stderr);
    return;
  }
}

// ---- Lifecycle ----

namespace {

void clear_delivery_fields() {
  IrqDeliveryState& d = g_irq_delivery;
  d.safe_point_services = 0;
  d.in_handler = 0;
  d.delivery_nesting = 0;
  d.delivery_deadline = 0;
  d.deferred_pending = 0;
  d.deferred_to_tcb = 0;
  d.deferred_from_tcb = 0;
  d.delivered_epc = 0;
  d.exit_requested = 0;
  d.exit_reason = 0;
  d.pending_fiber_escape = 0;
  d.resume_hint = 0;
  d.last_resume_pc = 0;
  d.quiet_polls = 0;
  d.gate_evaluations = 0;
  d.poll_site_pc = 0;
  d.last_poll_cycle = ~uint64_t(0);
  g_vblank_tick.sio_seen = psx_sio_trace_total();
  g_vblank_tick.sio_active_cycle = psx_sched_now();
}

}  // namespace

void psx_irq_init() {
  IrqDeliveryState& d = g_irq_delivery;
  clear_delivery_fields();
  psx_run_depth = 0;
  d.stats.handler_entries = 0;
  d.stats.nested_refusals = 0;
  d.vblank_phase = 0;
  g_irq.i_stat = 0;
  g_irq.i_mask = 0;
  psx_irq_update_line();
  g_vblank_tick.raised = 0;
}

void psx_irq_reset() {
  clear_delivery_fields();
  // A load abandons every poll in progress and every typed poll site.
  g_irq_delivery.poll_depth = 0;
  g_irq_delivery.poll_site_kind = 0;
  psx_gpu_frame_pending_clear();
}

void psx_irq_delivery_reset_for_tests() {
  g_irq_delivery = IrqDeliveryState{};
  for (IrqContextRecord& r : g_irq_context_ring) r = IrqContextRecord{};
}
