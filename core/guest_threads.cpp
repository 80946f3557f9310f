// The guest thread scheduler: TCB save and restore, the system calls, the
// change-thread switch through the run loop, and the host clock helpers.
#include "core/guest_threads.h"

#include <cstdio>
#include <type_traits>

#include "core/crash_line.h"
#include "core/dispatch.h"
#include "core/guest_context.h"
#include "core/irq_delivery.h"
#include "core/poll_point.h"
#include "core/run_loop.h"
#include "debug/dispatch_diag_hooks.h"
#include "devices/irq_controller.h"
#include "frontend/frame_count.h"
#include "overlay/bios_backend.h"
#include "overlay/overlay_shadow.h"
#include "platform/host_env.h"
#include "platform/host_time.h"

namespace {

struct ThreadsState {
  int scheduler_default = 1;   // start-up default (title configuration)
  int scheduler_mode = -1;     // -1 not read yet, else the mode in force (always 1 here)
  uint64_t tcb_log_count;      // records written to the TCB access log
};
ThreadsState g_threads;
static_assert(std::is_trivially_destructible_v<TcbAccessRecord>);
TcbAccessRecord g_tcb_log[kTcbLogSize];

inline uint32_t rd(GuestCpuContext* ctx, uint32_t a) { return ctx->mem.read32(a); }
inline void wr(GuestCpuContext* ctx, uint32_t a, uint32_t v) { ctx->mem.write32(a, v); }

void log_access(GuestCpuContext* ctx, uint8_t kind, uint32_t tcb, uint32_t resume_pc) {
  TcbAccessRecord& r = g_tcb_log[g_threads.tcb_log_count & (kTcbLogSize - 1)];
  r = TcbAccessRecord{};
  r.sequence = uint32_t(g_threads.tcb_log_count++);
  r.frame = uint32_t(psx_frame_count);
  r.kind = kind;
  r.tcb = tcb;
  r.resume_pc = resume_pc;
  r.sp = ctx->gpr[29];
  r.ra = ctx->gpr[31];
  r.sr = ctx->cop0[kCop0Sr];
  r.epc = ctx->cop0[kCop0Epc];
}

[[noreturn]] void sentinel_fatal(uint32_t tcb, const char* where) {
  char line[160];
  std::snprintf(line, sizeof line, "fatal: exception sentinel 0x%08X persisted in TCB 0x%08X resume PC (%s)",
                kExceptionReturnSentinel, tcb, where);
  psx_crash_line(line);
}

inline uint32_t pop_ku_ie(uint32_t v) { return (v & ~0x3Fu) | ((v >> 2) & 0x0F); }

// Change thread with no switch possible (or inside a handler): the running
// thread is reloaded from the current TCB, as the BIOS's own exception
// return would.
int reload_current(GuestCpuContext* ctx) {
  uint32_t pcb = rd(ctx, kKernelPcbPointer);
  uint32_t cur = pcb == 0 ? 0 : rd(ctx, pcb);
  if (pcb == 0 || cur == 0) {
    uint32_t sr = ctx->cop0[kCop0Sr];
    ctx->cop0[kCop0Sr] = (sr & ~0x0Fu) | ((sr >> 2) & 0x0F);
    ctx->pc = ctx->cop0[kCop0Epc];
    return 1;
  }
  for (uint32_t n = 1; n < 32; n++) ctx->gpr[n] = rd(ctx, cur + 12 + 4 * (n - 1));
  ctx->hi = rd(ctx, cur + kTcbHi);
  ctx->lo = rd(ctx, cur + kTcbLo);
  ctx->cop0[kCop0Sr] = pop_ku_ie(rd(ctx, cur + kTcbSr));
  psx_irq_update_line();
  ctx->pc = rd(ctx, cur + kTcbResumePc);
  if (psx_irq_in_handler()) {
    g_irq_delivery.exit_reason = kExitThreadSwitch;
    g_irq_delivery.exit_requested = 0;
    psx_irq_leave_handler();
  }
  g_irq_delivery.tcb_reloads_outside_handler++;
  return 1;
}

int change_thread(GuestCpuContext* ctx) {
  if (psx_irq_in_handler()) return reload_current(ctx);
  const uint32_t target = ctx->gpr[5];
  const uint32_t cur = psx_tcb_current(ctx);
  if (!psx_tcb_valid(ctx, cur) || !psx_tcb_valid(ctx, target)) return reload_current(ctx);
  if (cur == target) {
    ctx->pc = 0;
    return 0;
  }
  if (rd(ctx, target) != kTcbStatusInUse) return reload_current(ctx);
  if (psx_overlay_shadow_abort() != 0) return 1;
  if (rd(ctx, cur) == kTcbStatusInUse) save_context_to_tcb(ctx, cur, ctx->gpr[31]);
  psx_tcb_set_current(ctx, target);
  g_run_loop.return_to_tcb = cur;
  if (psx_parity_is_armed())
    psx_parity_record(3, ctx->pc, ctx->gpr[31], ctx->gpr[29], target, psx_parity_read_word, ctx);
  psx_run_loop_escape(kEscapeThreadSwitch, 0);
}

}  // namespace

void save_context_to_tcb(GuestCpuContext* ctx, uint32_t tcb, uint32_t resume_pc) {
  if (resume_pc == kExceptionReturnSentinel) sentinel_fatal(tcb, "save_context_to_tcb");
  log_access(ctx, 0, tcb, resume_pc);
  for (uint32_t n = 1; n < 32; n++)
    if (n != 26) wr(ctx, tcb + 12 + 4 * (n - 1), ctx->gpr[n]);
  wr(ctx, tcb + kTcbResumePc, resume_pc);
  wr(ctx, tcb + kTcbHi, ctx->hi);
  wr(ctx, tcb + kTcbLo, ctx->lo);
  uint32_t sr = ctx->cop0[kCop0Sr];
  wr(ctx, tcb + kTcbSr, (sr & ~0x3Fu) | ((sr << 2) & 0x3F));
  wr(ctx, tcb + kTcbCause, ctx->cop0[kCop0Cause]);
}

void psx_tcb_save_entry(GuestCpuContext* ctx, uint32_t tcb, uint32_t resume_pc) {
  save_context_to_tcb(ctx, tcb, resume_pc);
}

uint32_t restore_context_from_tcb(GuestCpuContext* ctx, uint32_t tcb) {
  for (uint32_t n = 1; n < 32; n++)
    if (n != 26) ctx->gpr[n] = rd(ctx, tcb + 12 + 4 * (n - 1));
  ctx->hi = rd(ctx, tcb + kTcbHi);
  ctx->lo = rd(ctx, tcb + kTcbLo);
  ctx->cop0[kCop0Sr] = pop_ku_ie(rd(ctx, tcb + kTcbSr));
  ctx->cop0[kCop0Cause] = rd(ctx, tcb + kTcbCause);
  psx_irq_update_line();
  uint32_t resume = rd(ctx, tcb + kTcbResumePc);
  ctx->gpr[26] = resume;
  if (resume == kExceptionReturnSentinel) sentinel_fatal(tcb, "restore_context_from_tcb");
  log_access(ctx, 1, tcb, resume);
  return resume;
}

uint32_t psx_tcb_current(GuestCpuContext* ctx) {
  uint32_t pcb = rd(ctx, kKernelPcbPointer);
  return pcb == 0 ? 0 : rd(ctx, pcb & 0x1FFFFFFFu);
}

void psx_tcb_set_current(GuestCpuContext* ctx, uint32_t tcb) {
  uint32_t pcb = rd(ctx, kKernelPcbPointer);
  if (pcb != 0) wr(ctx, pcb & 0x1FFFFFFFu, tcb);
}

uint32_t psx_tcb_status(GuestCpuContext* ctx, uint32_t tcb) {
  return psx_tcb_valid(ctx, tcb) ? rd(ctx, tcb) : 0;
}

uint32_t psx_parity_read_word(const GuestCpuContext* ctx, uint32_t address) { return ctx->mem.read32(address); }

int psx_cpu_syscall(GuestCpuContext* ctx, uint32_t) {
  const uint32_t a0 = ctx->gpr[4];
  const uint32_t sr = ctx->cop0[kCop0Sr];
  switch (a0) {
    case 1:  // enter critical section
      ctx->cop0[kCop0Sr] = sr & ~1u;
      ctx->gpr[2] = sr & 1;
      ctx->pc = 0;
      return 0;
    case 2:  // leave critical section
      ctx->cop0[kCop0Sr] = sr | 0x401;
      ctx->pc = 0;
      return 0;
    case 3:
      return change_thread(ctx);
    default:
      break;
  }
  if (rd(ctx, 0x80000080u) == 0) {
    char line[128];
    std::snprintf(line, sizeof line, "SYSCALL %u with no handler @ PC=0x%08X", a0, ctx->pc);
    psx_crash_line(line);
  }
  ctx->cop0[kCop0Epc] = ctx->pc;
  ctx->cop0[kCop0Cause] = (ctx->cop0[kCop0Cause] & ~0x7Cu) | 0x20;
  ctx->cop0[kCop0Sr] = (sr & ~0x3Fu) | ((sr & 0x0F) << 2);
  psx_bios_backend_dispatch(ctx, (sr & (1u << 22)) != 0 ? 0xBFC00180u : 0x80000080u);
  return 1;
}

int psx_hle_scheduler_enabled() {
  if (g_threads.scheduler_mode < 0) {
    const char* v = host_env_get("PSX_HLE_SCHEDULER");
    int want = (v == nullptr || v[0] == '\0') ? g_threads.scheduler_default : (v[0] != '0' ? 1 : 0);
    if (want == 0)
      std::fprintf(stderr,
                   "vantorine: the legacy host-fiber thread scheduler is not built; keeping "
                   "\"HLE (deterministic TCB)\"\n");
    g_threads.scheduler_mode = 1;
  }
  return g_threads.scheduler_mode;
}

void psx_hle_scheduler_default(int flag) {
  g_threads.scheduler_default = flag != 0 ? 1 : 0;
  g_threads.scheduler_mode = -1;
}

const char* psx_hle_scheduler_mode_name() {
  return psx_hle_scheduler_enabled() != 0 ? "HLE (deterministic TCB)" : "LLE (host fibers)";
}

const TcbAccessRecord* psx_tcb_log(uint64_t* out_count) {
  if (out_count != nullptr) *out_count = g_threads.tcb_log_count;
  return g_tcb_log;
}

uint64_t psx_host_ms_now() { return host_time_ms(); }

void psx_host_sleep_us(uint64_t us) {
  if (us == 0) return;
  host_sleep_us(us);
}

void psx_host_sleep_ms(uint64_t ms) {
  if (ms == 0) return;
  psx_host_sleep_us((ms < 1000000 ? ms : 1000000) * 1000);
}

uint64_t psx_ticks_to_sleep_ms(uint64_t now, uint64_t deadline, uint64_t ticks_per_second, uint64_t cap) {
  if (now >= deadline || ticks_per_second == 0) return 0;
  uint64_t left = deadline - now;
  uint64_t v = (left < cap ? left : cap) * 1000 / ticks_per_second;
  return v < 2 ? 0 : v - 1;
}

void psx_guest_threads_reset_for_tests() {
  g_threads = ThreadsState{};
  for (TcbAccessRecord& r : g_tcb_log) r = TcbAccessRecord{};
}
