// The display-list walker, its DMA instance and the CPU hold (see
// devices/gpu_list_walk.h for the states).
//
// Sections: step machine; DMA operations; start, advance and stop; hold;
// diagnostics.
#include "devices/gpu_list_walk.h"

#include <cassert>

#include "core/irq_delivery.h"
#include "core/mem_trace.h"
#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "core/scheduler.h"
#include "core/step_mode.h"
#include "debug/debug_hooks.h"
#include "devices/dma_internal.h"
#include "frontend/frame_count.h"
#include "gpu/gpu_list_hooks.h"
#include "gpu/gpu_ports.h"
#include "platform/host_time.h"

GpuWalkDiagnostics g_gpu_walk_diag;

// ============================================================================
// Step machine
// ============================================================================

namespace {

inline uint32_t translate(const GpuListWalkOps* ops, void* ctx, uint32_t address) {
  return ops->translate != nullptr ? ops->translate(ctx, address) : address;
}

void end_walk(GpuListWalk* w, const GpuListWalkOps* ops, void* ctx, int aborted) {
  if (aborted) w->aborted = 1;
  w->active = 0;
  w->state = 0;
  w->wait_cycles = 0;
  if (ops->done != nullptr) ops->done(ctx, aborted ? 1 : w->aborted);
}

}  // namespace

void psx_gpu_walk_init(GpuListWalk* walk, uint32_t start_address, uint32_t node_limit) {
  *walk = GpuListWalk{};
  walk->active = 1;
  walk->state = 1;
  walk->start_address = start_address;
  walk->node_address = start_address;
  walk->wait_cycles = 1;
  walk->node_limit = node_limit;
  walk->ot_slot = -1;
}

uint32_t psx_gpu_walk_wait(const GpuListWalk* walk) {
  if (!walk->active) return 0xFFFFFFFFu;
  return walk->wait_cycles != 0 ? walk->wait_cycles : 1;
}

// Bounded work: one loop turn per step, and every turn but a header's that
// is followed by its payload costs a cycle of the budget.
void psx_gpu_walk_step(GpuListWalk* w, uint32_t budget, const GpuListWalkOps* ops, void* ctx) {
  if (ops == nullptr || ops->read == nullptr || budget == 0 || !w->active) return;
  bool unlimited = budget == 0xFFFFFFFFu;
  if (!unlimited && budget < w->wait_cycles) {
    w->wait_cycles -= budget;
    return;
  }
  for (;;) {
    if (!unlimited) budget -= w->wait_cycles;
    w->wait_cycles = 0;
    uint32_t cost = 1;
    switch (w->state) {
      case 1: {
        if (w->nodes_visited >= w->node_limit) {
          end_walk(w, ops, ctx, 1);
          return;
        }
        w->node_address = translate(ops, ctx, w->node_address);
        uint32_t header = ops->read(ctx, w->node_address);
        if (ops->on_header != nullptr) ops->on_header(ctx, w->node_address, header);
        w->node_words = header >> 24;
        w->words_sent = 0;
        w->next_address = header & kGpuListEnd;
        w->nodes_visited++;
        w->steps++;
        if (w->node_words > 0) {
          w->state = 2;
          w->accept_payload = 1;
          cost = 0;  // the begin follows in the same cycle
        } else {
          w->ot_slot++;
          w->accept_payload = ops->begin != nullptr ? uint8_t(ops->begin(ctx, w->node_address, 0) != 0) : 1;
          if (w->next_address == kGpuListEnd) {
            end_walk(w, ops, ctx, 0);
            return;
          }
          w->node_address = translate(ops, ctx, w->next_address);
        }
        break;
      }
      case 2:
        w->accept_payload =
            ops->begin != nullptr ? uint8_t(ops->begin(ctx, w->node_address, w->node_words) != 0) : 1;
        w->state = 3;
        break;
      case 3: {
        uint32_t address = translate(ops, ctx, w->node_address + 4 + 4 * w->words_sent);
        if (w->accept_payload) {
          uint32_t word = ops->read(ctx, address);
          if (ops->send != nullptr) ops->send(ctx, address, word);
        }
        w->words_sent++;
        w->steps++;
        if (w->words_sent >= w->node_words) {
          if (w->next_address == kGpuListEnd) {
            end_walk(w, ops, ctx, 0);
            return;
          }
          w->state = 1;
          w->node_address = translate(ops, ctx, w->next_address);
        }
        break;
      }
      default:
        end_walk(w, ops, ctx, 1);
        return;
    }
    w->wait_cycles = cost;
    if (!w->active) return;
    if (!unlimited && budget == 0 && cost != 0) return;
    if (!unlimited && budget < w->wait_cycles) return;
  }
}

// ============================================================================
// DMA operations
// ============================================================================

namespace {

uint32_t dma_translate(void*, uint32_t address) { return psx_mem_word_offset(address); }
uint32_t dma_read(void*, uint32_t address) { return psx_mem_read32(address); }
void dma_on_header(void*, uint32_t node, uint32_t header) { psx_gpu_list_node_hook(node, header); }
int dma_begin(void*, uint32_t node, uint32_t words) {
  psx_gpu_list_packet_hook(node, words);
  psx_gpu_list_index_step(node, words);
  return 1;
}
void dma_send(void*, uint32_t address, uint32_t word) {
  psx_gpu_set_gp0_source_addr(address);
  gp0_write(word);
}

inline uint32_t cap32(uint64_t v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(v); }

void record_last_walk() {
  GpuWalkStats& s = g_gpu_walk_diag.stats;
  const GpuListWalk& w = g_dma.gpu_walk;
  s.last_nodes = w.nodes_visited;
  s.last_steps = w.steps;
  s.last_cycles = cap32(psx_sched_now() - s.start_cycle);
  if (s.last_nodes > s.max_nodes) s.max_nodes = s.last_nodes;
  if (s.last_steps > s.max_steps) s.max_steps = s.last_steps;
  if (s.last_cycles > s.max_cycles) s.max_cycles = s.last_cycles;
}

void dma_done(void*, int aborted) {
  psx_dma_counters_mut()->walk_ends++;
  record_last_walk();
  psx_gputimeline_record(5, g_dma.gpu_walk.nodes_visited, g_dma.gpu_walk.steps);
  g_dma.chan[2].madr = aborted ? g_dma.gpu_walk.node_address : kGpuListEnd;
  psx_gpu_list_index_reset();
  dma_complete_channel(2);
}

const GpuListWalkOps kDmaWalkOps = {dma_translate, dma_read, dma_on_header, dma_begin, dma_send, dma_done};

inline bool walk_may_run() {
  return g_dma.gpu_walk.active && (g_dma.chan[2].chcr & kChcrBusy) && ((g_dma.dpcr >> 11) & 1);
}

void hold();

}  // namespace

// ============================================================================
// Start, advance and stop
// ============================================================================

void psx_dma_gpu_walk_start() {
  DmaCounters* counters = psx_dma_counters_mut();
  if (g_dma.gpu_walk.active) {
    counters->walk_starts_ignored++;
    return;
  }
  uint32_t start = dma_translate(nullptr, g_dma.chan[2].madr);
  psx_gpu_list_index_reset();
  ot_prescan(start);
  psx_gpu_walk_init(&g_dma.gpu_walk, start, kGpuWalkNodeLimit);
  psx_gputimeline_record(4, start, 0);
  psx_evring_push(8, 2, g_dma.chan[2].chcr);
  counters->walk_starts++;
  g_gpu_walk_diag.stats.start_cycle = psx_sched_now();
  g_gpu_walk_diag.stats.chcr2_reads = 0;
  if (psx_sched_render_pass_step()) {
    while (g_dma.gpu_walk.active) psx_gpu_walk_step(&g_dma.gpu_walk, 0xFFFFFFFFu, &kDmaWalkOps, nullptr);
  }
  if (g_sched.running || g_memtrace.replay || g_sched.step_callback != nullptr) return;
  hold();
}

void psx_dma_gpu_walk_advance(uint32_t elapsed_cycles) {
  if (!walk_may_run()) return;
  psx_gpu_walk_step(&g_dma.gpu_walk, elapsed_cycles, &kDmaWalkOps, nullptr);
}

void psx_dma_gpu_walk_stop() {
  GpuWalkStats& s = g_gpu_walk_diag.stats;
  DmaCounters* counters = psx_dma_counters_mut();
  record_last_walk();
  GpuStoppedWalk& r = s.stopped[counters->walk_stops & 7];
  r = {last_store_pc, g_dma.chan[2].chcr, s.last_nodes, s.last_steps, s.last_cycles, s.chcr2_reads};
  counters->walk_stops++;
  psx_gpu_list_index_reset();
  g_dma.gpu_walk = GpuListWalk{};
}

// ============================================================================
// Hold
// ============================================================================

namespace {

inline bool deadline_due() { return g_sched.deadline == 0 || g_sched.counter >= g_sched.deadline; }

// Bounded: the loop ends as soon as one iteration moves the walk no
// further, so a walk that cannot advance never hangs the guest; otherwise
// one iteration per step, at most 2 x 262,144 node steps plus the payloads.
void hold() {
  uint64_t us_start = host_time_us();
  uint64_t cycle_start = psx_sched_now();
  uint32_t steps_start = g_dma.gpu_walk.steps;
  uint32_t iterations = 0;
  SchedulerState& s = g_sched;
  while (walk_may_run()) {
    const GpuListWalk& w = g_dma.gpu_walk;
    uint32_t before_steps = w.steps, before_sent = w.words_sent, before_state = w.state;
    uint32_t before_nodes = w.nodes_visited;
    uint32_t wait = psx_gpu_walk_wait(&w);
    uint32_t batch = s.batch_count;
    s.batch_count = 0;
    s.batch_limit = 0;
    uint64_t sum = uint64_t(wait) + batch;
    if (sum > 0xFFFFFFFFull) {
      s.counter += batch;
      if (deadline_due()) scheduler_run_due_events();
      sum = wait;
    }
    if (s.conservative != 0 || g_memtrace.replay != 0) {
      psx_sched_add_cycles(uint32_t(sum));
    } else {
      s.counter += sum;
      if (deadline_due()) scheduler_run_due_events();
    }
    scheduler_run_due_events();
    iterations++;
    const GpuListWalk& after = g_dma.gpu_walk;
    if (after.steps == before_steps && after.words_sent == before_sent && after.state == before_state &&
        after.nodes_visited == before_nodes && after.active)
      break;
  }
  uint64_t us = host_time_us() - us_start;
  GpuWalkDiagnostics& d = g_gpu_walk_diag;
  GpuWalkStats& st = d.stats;
  GpuHoldRecord& r = d.holds[st.holds & (kGpuHoldRingSize - 1)];
  r.sequence = st.holds;
  r.start_cycle = cycle_start;
  r.cycles = cap32(psx_sched_now() - cycle_start);
  // A stop inside the hold clears the walk record: its steps are then unknown.
  r.steps = g_dma.gpu_walk.steps >= steps_start ? g_dma.gpu_walk.steps - steps_start : 0;
  r.iterations = iterations;
  r.host_us = cap32(us);
  r.frame = uint32_t(psx_frame_count);
  r.pc = last_store_pc;
  r.madr = g_dma.chan[2].madr;
  r.in_handler = psx_irq_in_handler();
  r.still_active = g_dma.gpu_walk.active;
  st.holds++;
  st.hold_cycles += r.cycles;
  st.hold_us += us;
  st.hold_steps += r.steps;
  st.hold_iterations += iterations;
  if (r.in_handler) {
    st.irq_holds++;
    st.irq_hold_cycles += r.cycles;
    st.irq_hold_us += us;
  }
}

}  // namespace

void psx_gpu_walk_reset_diagnostics() { g_gpu_walk_diag.stats = GpuWalkStats{}; }
