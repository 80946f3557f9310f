// The poll point: the one place where the guest can be interrupted.
// Translated code calls it at block-ending branches, the dispatcher and the
// interpreter at block boundaries.  It commits the charged cycles, runs the
// safe-point services every 16,384th quiet poll or gate evaluation, and,
// when an enabled interrupt is pending and SR allows it, performs the
// exception entry and runs the guest handler on the host stack.
//
// Poll-site kinds (set by callers for the poll's duration, core/irq_delivery.h):
// 1 after an interpreted jump or branch, 2 at the caller's return address,
// 3 hand-off to translated code, 4 the instruction guard, 5 the return after
// a native call, 6 the end-of-dispatch rule, 7 a precise-slice delivery;
// 0 = no poll site.
//
// Invariants:
//  1. A running handler has a frame in the delivery frame table; its
//     handler_escape is armed while it runs and the outer one (nested
//     delivery) is put back when it ends.
//  2. Every way out of a handler (return, escape 1, restart 2) restores the
//     dispatcher's phase words, the poll site, the run depth and
//     codegen_depth as they were at delivery; an escape also restores the
//     mod call context, the host-call depth and the poll depth.
//  3. A thread switch made by an outermost handler leaves through the run
//     loop (code 1) or is deferred to a later plain poll; never both.
#pragma once
#include <cstdint>

struct GuestCpuContext;

void guest_poll_point(GuestCpuContext* ctx);
// Sets the resume hint to pc for the poll's duration.
void psx_irq_branch_poll(GuestCpuContext* ctx, uint32_t pc);
// A poll caused by the dispatcher or the interpreter: the poll-site kind and
// pc are set to (kind, pc) for the poll's duration, then restored.
void psx_irq_poll_at_site(GuestCpuContext* ctx, uint32_t pc, uint32_t kind);
// True when a poll already reached the gate at this guest cycle for pc (low
// 29 bits).
bool psx_irq_polled_here(uint32_t pc);
void psx_irq_poll_unless_polled(GuestCpuContext* ctx, uint32_t pc);
// Leaves a delivered interrupt's handler (long jump) when its return was
// requested; otherwise returns.
void psx_irq_exit_check(GuestCpuContext* ctx);
// The guest executed RFE: inside a delivered interrupt, request its end.
void psx_irq_request_exit();
// Leaves the running handler as if it had returned.  Callers check
// psx_irq_in_handler() first.
[[noreturn]] void psx_irq_leave_handler();
// Inside a handler: restarts it from the context pc on a fresh host frame.
// Does nothing outside a handler.
void psx_cpu_throw_to_host();

// Environment-switch caches and the delivery frames (tests).
void psx_poll_point_reset_for_tests();
