// Scripts for the stand-ins of the guest execution core's later pieces (poll
// point, system calls, BREAK, run-from-address cells): tests read what the
// stand-ins saw and may script what they do.  Each stand-in's issue deletes
// its part of this header together with the stand-in.
#pragma once
#include <cstdint>

struct GuestCpuContext;

// stubs/poll_point.cpp (run-loop issue).
struct StubPollState {
  uint64_t count;        // polls run
  uint64_t last_cycle;   // guest cycle of the last poll
  uint32_t last_pc;      // resume hint during the last poll
  uint32_t last_kind;    // poll kind during the last poll
  uint32_t hint;         // the poll site's resume hint
  uint32_t kind;         // the poll site's kind
  uint64_t exit_requests;  // RFE requests seen
  void (*hook)(GuestCpuContext* ctx);  // what a poll does to the context; null: nothing
};
extern StubPollState g_stub_poll;

// stubs/cpu_traps.cpp (run-loop issue): SYSCALL and BREAK.
struct StubTrapState {
  uint64_t syscalls;
  uint32_t last_syscall_code;
  uint64_t breaks;
  uint32_t last_break_code;
  uint32_t last_break_pc;
  // A BREAK ends the guest call (pc 0) when set; otherwise it is fatal.
  bool break_returns;
  // SYSCALL: null serves it inline (pc 0, result 0).
  int (*syscall)(GuestCpuContext* ctx, uint32_t code);
};
extern StubTrapState g_stub_traps;

void stub_guest_core_reset();
