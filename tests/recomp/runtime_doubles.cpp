// Recording doubles of the poll point, the system-call and BREAK traps and
// the CPU exceptions (see runtime_doubles.h).  A SYSCALL is served inline
// (pc 0, result 0); a BREAK ends the guest call (pc 0); exceptions return
// and the translated body leaves on its own.
#include "tests/recomp/runtime_doubles.h"

#include "core/guest_context.h"
#include "core/scheduler.h"

TestPollState g_test_poll;
TestTrapState g_test_traps;
TestCpuExceptionState g_test_cpu_exc;

void test_doubles_reset() {
  g_test_poll = TestPollState{};
  g_test_traps = TestTrapState{};
  g_test_cpu_exc = TestCpuExceptionState{};
}

namespace {
void poll(GuestCpuContext* ctx) {
  psx_sched_flush_pending();
  g_test_poll.count++;
  g_test_poll.last_cycle = psx_sched_now();
  g_test_poll.last_pc = g_test_poll.hint;
  if (g_test_poll.hook != nullptr) g_test_poll.hook(ctx);
}

void branch_poll(GuestCpuContext* ctx, uint32_t pc) {
  uint32_t saved = g_test_poll.hint;
  g_test_poll.hint = pc;
  poll(ctx);
  g_test_poll.hint = saved;
}

bool polled_here(uint32_t pc) {
  return g_test_poll.count != 0 && g_test_poll.last_cycle == psx_sched_now() &&
         ((g_test_poll.last_pc ^ pc) & 0x1FFFFFFFu) == 0;
}
}  // namespace

// The wrapped names are the mangled C++ names of the runtime's functions
// (the linker's --wrap list in tools/recomp/CMakeLists.txt names the same).
extern "C" {
void __wrap__Z16guest_poll_pointP15GuestCpuContext(GuestCpuContext* ctx) { poll(ctx); }
void __wrap__Z19psx_irq_branch_pollP15GuestCpuContextj(GuestCpuContext* ctx, uint32_t pc) {
  branch_poll(ctx, pc);
}
void __wrap__Z20psx_irq_poll_at_siteP15GuestCpuContextjj(GuestCpuContext* ctx, uint32_t pc, uint32_t) {
  branch_poll(ctx, pc);
}
bool __wrap__Z19psx_irq_polled_herej(uint32_t pc) { return polled_here(pc); }
void __wrap__Z26psx_irq_poll_unless_polledP15GuestCpuContextj(GuestCpuContext* ctx, uint32_t pc) {
  if (!polled_here(pc)) branch_poll(ctx, pc);
}
int __wrap__Z15psx_cpu_syscallP15GuestCpuContextj(GuestCpuContext* ctx, uint32_t code) {
  g_test_traps.syscalls++;
  g_test_traps.last_syscall_code = code;
  ctx->pc = 0;
  return 0;
}
void __wrap__Z13psx_cpu_breakP15GuestCpuContextjj(GuestCpuContext* ctx, uint32_t code, uint32_t pc) {
  g_test_traps.breaks++;
  g_test_traps.last_break_code = code;
  g_test_traps.last_break_pc = pc;
  ctx->pc = 0;
}
void __wrap__Z21psx_cpu_address_errorP15GuestCpuContextjj(GuestCpuContext*, uint32_t address, uint32_t pc) {
  g_test_cpu_exc.address_errors++;
  g_test_cpu_exc.last_bad_address = address;
  g_test_cpu_exc.last_address_error_pc = pc;
}
void __wrap__Z16psx_cpu_overflowP15GuestCpuContext(GuestCpuContext* ctx) {
  g_test_cpu_exc.overflows++;
  g_test_cpu_exc.last_overflow_pc = ctx->pc;
}
void __wrap__Z21psx_cpu_throw_to_hostv() { g_test_cpu_exc.throws++; }
}
