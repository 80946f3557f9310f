// Stand-in for the poll point and the run loop's unwind flag until the
// run-loop issue builds them: a poll commits the charged cycles, notes its
// cycle and site, and lets a test script what the poll does to the context
// (g_stub_poll_hook); no interrupt is ever delivered.
#include "core/poll_point.h"

#include "core/run_loop.h"
#include "core/scheduler.h"
#include "stubs/guest_core_script.h"

RunLoopState g_run_loop;

StubPollState g_stub_poll;

void guest_poll_point(GuestCpuContext* ctx) {
  psx_sched_flush_pending();
  g_stub_poll.count++;
  g_stub_poll.last_cycle = psx_sched_now();
  g_stub_poll.last_pc = g_stub_poll.hint;
  g_stub_poll.last_kind = g_stub_poll.kind;
  if (g_stub_poll.hook != nullptr) g_stub_poll.hook(ctx);
}

void psx_irq_branch_poll(GuestCpuContext* ctx, uint32_t pc) {
  uint32_t saved = g_stub_poll.hint;
  g_stub_poll.hint = pc;
  guest_poll_point(ctx);
  g_stub_poll.hint = saved;
}

bool psx_irq_polled_here(uint32_t pc) {
  return g_stub_poll.count != 0 && g_stub_poll.last_cycle == psx_sched_now() &&
         ((g_stub_poll.last_pc ^ pc) & 0x1FFFFFFFu) == 0;
}

void psx_irq_poll_unless_polled(GuestCpuContext* ctx, uint32_t pc) {
  if (!psx_irq_polled_here(pc)) psx_irq_branch_poll(ctx, pc);
}

void psx_irq_exit_check(GuestCpuContext*) {}
void psx_irq_request_exit() { g_stub_poll.exit_requests++; }
void psx_irq_exception_return_exit() { __builtin_trap(); }

uint32_t psx_irq_resume_hint() { return g_stub_poll.hint; }
void psx_irq_set_resume_hint_value(uint32_t pc) { g_stub_poll.hint = pc; }
uint32_t psx_irq_poll_kind() { return g_stub_poll.kind; }
void psx_irq_set_poll_kind(uint32_t kind) { g_stub_poll.kind = kind; }
