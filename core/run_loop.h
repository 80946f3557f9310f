// The run loop: the top of guest execution and the target of every escape
// that abandons the host stack of running guest code (BIOS thread switches,
// resumes after a state load, stop requests).
//
// Escape codes (escape_code):
//   0  resume the current BIOS thread from its TCB, or run from the context pc
//   1  a thread switch made another TCB current: the same as 0
//   2  run from resume_pc (a state load or rollback); resume_pc 0: as 0
//   3  dispatch returned with nothing else to run: back to the main routine
//   4  a stop was requested: back to the main routine
//
// Invariants:
//  1. Only psx_hle_run's frame survives an escape; after one it clears what
//     the abandoned frames had raised (host-call depth, mod call context,
//     overlay shadow, run depth, unwind flag, device-service flag, native
//     call-unit depth, the uncommitted batch, the poll site and poll depth,
//     the dispatcher's phase words and codegen_depth).
//  2. Codes 1 and 2 are consumed before the next dispatch; 3 and 4 end it.
#pragma once
#include <cstdint>

#include "platform/host_escape.h"

struct GuestCpuContext;

constexpr uint32_t kEscapeResume = 0;
constexpr uint32_t kEscapeThreadSwitch = 1;
constexpr uint32_t kEscapeResumeAt = 2;
constexpr uint32_t kEscapeReturned = 3;
constexpr uint32_t kEscapeStop = 4;

struct RunLoopState {
  uint32_t unwind_flag;  // set when running guest code must unwind to a shallower host frame;
                         // set by the dispatcher and the run-from-address routine, cleared by
                         // the run loop's re-entry and by interrupt delivery
  uint32_t escape_code;        // what the next loop turn does (table above)
  uint32_t resume_pc;          // guest pc for code 2; 0 with every other code
  HostEscapePoint escape_point;  // armed at the top of each loop turn
  uint8_t running;             // 1 while psx_hle_run runs
  uint8_t stop_requested;      // set by psx_hle_request_stop; read by the main routine
  uint32_t return_to_tcb;      // TCB current when the last thread switch left it; 0 = none
  uint32_t restore_latch;      // 1 after a state load resumed the guest at an arbitrary pc
  const char* exit_origin = "unknown";  // what asked the run to end (static name)
  uint64_t escapes;            // escape jumps taken (diagnostics)
};
extern RunLoopState g_run_loop;

// Runs the guest until it finishes; the context pc then holds the last pc.
void psx_hle_run(GuestCpuContext* ctx);
// Resumes the guest at pc after a state load (does not return); 0 or the
// exception-return sentinel is fatal.
[[noreturn]] void psx_hle_resume_or_fatal(uint32_t pc);
int psx_hle_restore_latch();
void psx_hle_clear_restore_latch();
// Sets stop_requested; while the loop runs, escapes to it with code 4.
void psx_hle_request_stop();
uint8_t psx_hle_stop_requested();
void psx_hle_clear_stop_request();
// Keeps the last non-null name.
void psx_run_set_exit_origin(const char* name);
const char* psx_run_exit_origin();
// Stores the code and resume pc and jumps to the loop's escape point.  The
// loop must be running (a jump with no loop is fatal).
[[noreturn]] void psx_run_loop_escape(uint32_t code, uint32_t resume_pc);
// What the loop clears after an escape (also after a state load).
void psx_run_loop_clear_abandoned_state();

// The guest kernel's thread words, read through the context.
uint32_t psx_run_read_word(GuestCpuContext* ctx, uint32_t address);
// A TCB address inside the table at 0x110 (size at 0x114), 192-byte aligned.
bool psx_tcb_valid(GuestCpuContext* ctx, uint32_t tcb);

// Program-start state (tests).
void psx_run_loop_reset_for_tests();
