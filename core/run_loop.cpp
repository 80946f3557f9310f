// The run loop and its stop codes.  psx_hle_run is the only frame that
// survives an escape: everything between it and the jumping code is
// abandoned, so the loop itself clears what those frames had raised.
#include "core/run_loop.h"

#include <cstdio>
#include <type_traits>

#include "core/crash_line.h"
#include "core/dispatch.h"
#include "core/guest_context.h"
#include "core/guest_threads.h"
#include "core/interpreter.h"
#include "core/irq_delivery.h"
#include "core/run_from_address.h"
#include "core/scheduler.h"
#include "frontend/savestate_services.h"
#include "mods/mod_call_context.h"
#include "overlay/bios_backend.h"
#include "overlay/overlay_shadow.h"

RunLoopState g_run_loop;

// psx_hle_run's frame survives every escape; the frames it abandons (the
// dispatch below it) hold only trivially destructible state.
static_assert(std::is_trivially_destructible_v<RunLoopState>);
static_assert(std::is_trivially_destructible_v<HostEscapePoint>);

uint32_t psx_run_read_word(GuestCpuContext* ctx, uint32_t address) { return ctx->mem.read32(address); }

bool psx_tcb_valid(GuestCpuContext* ctx, uint32_t tcb) {
  uint32_t table = psx_run_read_word(ctx, kKernelTcbTable);
  uint32_t size = psx_run_read_word(ctx, kKernelTcbTableSize);
  if (table == 0 || size == 0) return false;
  uint32_t off = tcb - table;
  return off < size && off % kTcbBytes == 0;
}

void psx_run_loop_clear_abandoned_state() {
  psx_irq_host_call_reset();
  const ModCallContext none{};
  psx_mods_restore_call_context(&none);
  psx_overlay_shadow_reset();
  psx_run_depth = 0;
  g_run_loop.unwind_flag = 0;
  g_sched.running = 0;
  sched_update_charge_slow();
  native_call_unit_depth = 0;
  // The batch belonged to code the jump abandoned: dropped, not charged.
  g_sched.batch_count = 0;
  g_sched.batch_limit = 0;
  // No translated body, dispatcher or poll of the abandoned frames is still
  // running; a stale poll-site kind would refuse every later save and load.
  g_sched.codegen_depth = 0;
  psx_in_dispatch = 0;
  psx_exec_phase = 0;
  // A precise slice whose delivered handler switched threads never ends;
  // its flag would keep every later slice off and calls from interpreted
  // code from leaving.
  g_interp.precise_slice = 0;
  g_irq_delivery.poll_site_kind = 0;
  g_irq_delivery.poll_site_pc = 0;
  g_irq_delivery.poll_depth = 0;
}

void psx_run_loop_escape(uint32_t code, uint32_t resume_pc) {
  RunLoopState& r = g_run_loop;
  if (!r.escape_point.armed) psx_crash_line("run loop: escape with no run loop running");
  r.escape_code = code;
  r.resume_pc = resume_pc;
  r.escapes++;
  host_escape_jump(r.escape_point, 1);
}

namespace {

// The pc the next dispatch starts at (steps 3 of the loop); 0 = stop.
uint32_t choose_pc(GuestCpuContext* ctx) {
  RunLoopState& r = g_run_loop;
  if (r.escape_code == kEscapeResumeAt && r.resume_pc != 0) {
    ctx->pc = r.resume_pc;
    r.escape_code = kEscapeResume;
    psx_irq_set_resume_hint(ctx->pc);
    return ctx->pc;
  }
  uint32_t pc = ctx->pc;
  uint32_t tcb = psx_tcb_current(ctx);
  if (psx_tcb_valid(ctx, tcb)) {
    pc = restore_context_from_tcb(ctx, tcb);
    if (pc == 0 || pc == kExceptionReturnSentinel) {
      char line[112];
      std::snprintf(line, sizeof line, "scheduler: TCB 0x%08X has non-dispatchable resume PC 0x%08X", tcb, pc);
      psx_crash_line(line);
    }
  }
  ctx->pc = pc;
  r.escape_code = kEscapeResume;
  return pc;
}

// Step 5: the thread whose change-thread call started the dispatch that just
// returned becomes current again.  True when the loop goes round.
bool switch_back(GuestCpuContext* ctx) {
  RunLoopState& r = g_run_loop;
  uint32_t back = r.return_to_tcb;
  uint32_t pcb = psx_run_read_word(ctx, kKernelPcbPointer);
  bool differs = pcb == 0 ? back != 0 : back != psx_tcb_current(ctx);
  if (!psx_tcb_valid(ctx, back) || !differs) return false;
  r.return_to_tcb = 0;
  if (pcb != 0) psx_tcb_set_current(ctx, back);
  r.escape_code = kEscapeThreadSwitch;
  return true;
}

}  // namespace

void psx_hle_run(GuestCpuContext* ctx) {
  RunLoopState& r = g_run_loop;
  r.running = 1;
  r.escape_code = kEscapeResume;
  for (;;) {
    r.escape_point.armed = true;
    if (HOST_ESCAPE_SET(r.escape_point) != 0) psx_run_loop_clear_abandoned_state();
    if (r.escape_code == kEscapeReturned || r.escape_code == kEscapeStop) break;
    uint32_t pc = choose_pc(ctx);
    psx_bios_backend_dispatch(ctx, pc);
    if (switch_back(ctx)) continue;
    uint32_t rb = 0;
    if (psx_rb_resume_pc(ctx, &rb) != 0 && rb != 0) {
      r.resume_pc = rb;
      r.escape_code = kEscapeResumeAt;
      continue;
    }
    r.escape_code = kEscapeReturned;
  }
  r.escape_point.armed = false;
  r.running = 0;
}

void psx_hle_resume_or_fatal(uint32_t pc) {
  if (pc == 0 || pc == kExceptionReturnSentinel) {
    char line[96];
    std::snprintf(line, sizeof line, "savestate restore: non-dispatchable resume PC 0x%08X", pc);
    psx_crash_line(line);
  }
  g_run_loop.restore_latch = 1;
  psx_irq_set_resume_hint(pc);
  psx_run_loop_escape(kEscapeResumeAt, pc);
}

int psx_hle_restore_latch() { return int(g_run_loop.restore_latch); }
void psx_hle_clear_restore_latch() { g_run_loop.restore_latch = 0; }

void psx_hle_request_stop() {
  g_run_loop.stop_requested = 1;
  if (g_run_loop.running) psx_run_loop_escape(kEscapeStop, 0);
}

uint8_t psx_hle_stop_requested() { return g_run_loop.stop_requested; }
void psx_hle_clear_stop_request() { g_run_loop.stop_requested = 0; }

void psx_run_set_exit_origin(const char* name) {
  if (name != nullptr) g_run_loop.exit_origin = name;
}
const char* psx_run_exit_origin() { return g_run_loop.exit_origin; }

void psx_run_loop_reset_for_tests() { g_run_loop = RunLoopState{}; }
