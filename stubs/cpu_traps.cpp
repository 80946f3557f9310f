// Stand-in for the system-call and BREAK handling until the run-loop issue
// builds the guest thread scheduler and the CPU exceptions: a SYSCALL is
// counted and served inline (or scripted); a BREAK writes the crash line,
// unless a test lets it end the guest call.
#include <cstdio>

#include "core/cpu_traps.h"
#include "core/crash_line.h"
#include "core/guest_context.h"
#include "core/poll_point.h"
#include "core/run_loop.h"
#include "stubs/guest_core_script.h"

StubTrapState g_stub_traps;

int psx_cpu_syscall(GuestCpuContext* ctx, uint32_t code) {
  g_stub_traps.syscalls++;
  g_stub_traps.last_syscall_code = code;
  if (g_stub_traps.syscall != nullptr) return g_stub_traps.syscall(ctx, code);
  ctx->pc = 0;
  return 0;
}

void psx_cpu_break(GuestCpuContext* ctx, uint32_t code, uint32_t pc) {
  g_stub_traps.breaks++;
  g_stub_traps.last_break_code = code;
  g_stub_traps.last_break_pc = pc;
  if (g_stub_traps.break_returns) {
    ctx->pc = 0;
    return;
  }
  char line[64];
  std::snprintf(line, sizeof line, "BREAK @ PC=0x%08X, code=0x%05X", pc, code);
  psx_crash_line(line);
}

void stub_guest_core_reset() {
  g_stub_poll = StubPollState{};
  g_stub_traps = StubTrapState{};
  g_run_loop = RunLoopState{};
}
