// What the stand-ins of stubs/cpu_exceptions.cpp saw: the CPU exceptions that
// translated code raises (address error, overflow, throw to host).  Deleted
// with that file when the run-loop issue builds the exceptions.
#pragma once
#include <cstdint>

struct StubCpuExceptionState {
  uint64_t address_errors;
  uint32_t last_bad_address;
  uint32_t last_address_error_pc;
  uint64_t overflows;
  uint32_t last_overflow_pc;   // the context's pc when the overflow was reported
  uint64_t throws;
};
extern StubCpuExceptionState g_stub_cpu_exc;
