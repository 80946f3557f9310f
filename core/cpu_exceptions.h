// CPU exceptions that translated code hands to the runtime instead of
// modelling them (BREAK, signed overflow, misaligned word access), and the
// handler for calls and jumps to a guest address with no translation.  All
// but the untranslated target are fatal: one line to "psx_crash.txt" and the
// fatal-error routine.  BREAK and SYSCALL are declared in core/cpu_traps.h.
#pragma once
#include <cstdint>

#include "core/cpu_traps.h"

struct GuestCpuContext;

[[noreturn]] void psx_cpu_overflow(GuestCpuContext* ctx);
[[noreturn]] void psx_cpu_address_error(GuestCpuContext* ctx, uint32_t address, uint32_t pc);
// On return the context pc holds where to continue (0: the call returns).
void fail_fast_unknown_dispatch(GuestCpuContext* ctx, uint32_t target, uint32_t physical);
// Sentinel reaches outside a delivered interrupt.
uint64_t psx_cpu_sentinel_reaches();

// Program-start state (tests).
void psx_cpu_exceptions_reset_for_tests();
