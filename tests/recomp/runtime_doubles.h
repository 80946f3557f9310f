// Test doubles for the differential and compiled-program tests: the polls,
// system calls, BREAKs and CPU exceptions of translated and interpreted code
// are recorded instead of performed, so both sides of a comparison run the
// same guest words from the same snapshot and their traps can be compared.
// The test executable links them over the runtime's own functions with the
// linker's --wrap (tools/recomp/CMakeLists.txt).
#pragma once
#include <cstdint>

struct GuestCpuContext;

struct TestPollState {
  uint64_t count;       // polls run
  uint64_t last_cycle;  // guest cycle of the last poll
  uint32_t last_pc;     // resume hint during the last poll
  uint32_t hint;        // the poll site's resume hint
  void (*hook)(GuestCpuContext* ctx);  // what a poll does to the context; null: nothing
};
extern TestPollState g_test_poll;

struct TestTrapState {
  uint64_t syscalls;
  uint32_t last_syscall_code;
  uint64_t breaks;
  uint32_t last_break_code;
  uint32_t last_break_pc;
};
extern TestTrapState g_test_traps;

struct TestCpuExceptionState {
  uint64_t address_errors;
  uint32_t last_bad_address;
  uint32_t last_address_error_pc;
  uint64_t overflows;
  uint32_t last_overflow_pc;  // the context's pc when the overflow was reported
  uint64_t throws;
};
extern TestCpuExceptionState g_test_cpu_exc;

void test_doubles_reset();
