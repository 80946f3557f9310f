// Stand-in for the CPU exceptions of translated code until the run-loop issue
// builds them (address error, overflow, the kernel's throw to host): each is
// recorded for the tests and otherwise does nothing; the body leaves on its own.
#include "stubs/cpu_exceptions.h"

#include "codegen_abi/translated_unit.h"

StubCpuExceptionState g_stub_cpu_exc;

void psx_cpu_address_error(GuestCpuContext*, uint32_t address, uint32_t pc) {
  g_stub_cpu_exc.address_errors++;
  g_stub_cpu_exc.last_bad_address = address;
  g_stub_cpu_exc.last_address_error_pc = pc;
}

void psx_cpu_overflow(GuestCpuContext* ctx) {
  g_stub_cpu_exc.overflows++;
  g_stub_cpu_exc.last_overflow_pc = ctx->pc;
}

void psx_cpu_throw_to_host() { g_stub_cpu_exc.throws++; }
