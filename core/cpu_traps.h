// The two trap instructions as guest code hands them to the runtime: the
// system call (BIOS threads and the served system calls) and BREAK (fatal).
#pragma once
#include <cstdint>

struct GuestCpuContext;

// Callers set the context pc to the SYSCALL's address first.  0: served
// inline (pc 0, continue after the instruction); 1: the context was
// redirected.
int psx_cpu_syscall(GuestCpuContext* ctx, uint32_t code);
// Reports "BREAK @ PC=..., code=..." on the crash line; does not return in
// the runtime.
void psx_cpu_break(GuestCpuContext* ctx, uint32_t code, uint32_t pc);
