// The poll point: the one place where the guest can be interrupted.  Guest
// code running through the dispatcher and the interpreter calls it at block
// boundaries; callers set the poll site (resume hint and kind) for the
// poll's duration.  Kinds: 1 after an interpreted jump or branch, 2 at the
// caller's return address, 3 hand-off to translated code, 4 the instruction
// guard, 5 return after a native call, 6 end-of-dispatch rule, 7 a precise
// slice delivery; 0 = no poll running.
#pragma once
#include <cstdint>

struct GuestCpuContext;

void guest_poll_point(GuestCpuContext* ctx);
// Sets the resume hint to pc for the poll's duration.
void psx_irq_branch_poll(GuestCpuContext* ctx, uint32_t pc);
// True when a poll already ran at this guest cycle for pc (low 29 bits).
bool psx_irq_polled_here(uint32_t pc);
void psx_irq_poll_unless_polled(GuestCpuContext* ctx, uint32_t pc);
// Leaves a delivered interrupt's handler (long jump) when its return was
// requested; otherwise returns.
void psx_irq_exit_check(GuestCpuContext* ctx);
// The guest executed RFE: inside a delivered interrupt, request its end.
void psx_irq_request_exit();
// A call or jump to the exception-return sentinel inside a delivered
// interrupt: ends the handler by a long jump to the poll point that
// delivered it.
[[noreturn]] void psx_irq_exception_return_exit();

// The poll site.
uint32_t psx_irq_resume_hint();
void psx_irq_set_resume_hint_value(uint32_t pc);
uint32_t psx_irq_poll_kind();
void psx_irq_set_poll_kind(uint32_t kind);
