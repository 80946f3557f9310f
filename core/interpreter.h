// The MIPS R3000A interpreter: executes one guest instruction against the
// GuestCpuContext with the translated code's contract (memory callbacks and
// load routines, cycle, interlock and load-timing model, GTE and PGXP hooks,
// widescreen sites).  It runs a branch's delay slot itself and hands calls
// to translated or native code whenever the callee has one.  Driven by the
// guest call dispatch loop (core/dispatch.h), the precise slice and the
// lockstep compare.
#pragma once
#include <cstdint>

struct GuestCpuContext;

// The BIOS/low-RAM load-delay slot: a load there reaches its register only
// after the next instruction.  Saved by render-pass checkpoints as these
// four words in this order.
struct InterpLoadDelaySlot {
  uint32_t reg;      // destination register
  uint32_t value;    // loaded value, not yet visible
  uint32_t passed;   // one instruction has executed since the load
  uint32_t pending;  // a value is waiting
};

struct InterpState {
  InterpLoadDelaySlot load_delay;
  uint8_t abort;               // set by a refusal; the dispatcher clears it before a run
  uint32_t abort_pc;           // refused instruction's address
  uint32_t abort_word;         //   and word
  const char* abort_message;   // "primary opcode", "REGIMM rt", "COP0 op", "COP2 op",
                               // "control-transfer in delay slot"
  uint8_t precise_slice;       // slice-active flag: 1 while a precise slice interprets (core/precise_slice.h);
                               // calls stay plain jumps
};
extern InterpState g_interp;

// Executes `word` (the instruction at pc).  Stores pc + 4 in *next first.
// 0: continue at *next.  1: the context pc holds the continuation (jumps,
// branches, exceptions, syscalls, refusals; 0 possible after a syscall).
int mips_interpret(GuestCpuContext* ctx, uint32_t pc, uint32_t word, uint32_t* next);

// Runs the delay-slot word at address (refusing a control transfer there)
// and counts it in insns_run.
void psx_interp_delay_slot(GuestCpuContext* ctx, uint32_t address);
// The guest word at an address (RAM mask below 8 MiB; other regions read
// without side effects; 0 when unreadable).
uint32_t psx_interp_word_at(uint32_t address);
// The dispatcher's plausible-instruction test.
bool psx_interp_plausible_insn(uint32_t word);
// Physical target (RAM-masked) above 0xFFFF in a page forced to the interpreter.
bool psx_interp_target_interpreted(uint32_t target);

void psx_interp_save_load_delay(uint32_t out[4]);
void psx_interp_restore_load_delay(const uint32_t in[4]);
void psx_interp_reset_load_delay();
// Writes a pending value into regs and clears the slot.
void psx_interp_flush_load_delay(uint32_t* regs);
// Commits a pending load into the context (the dispatcher's exits).
void psx_interp_commit_load_delay(GuestCpuContext* ctx);
inline bool psx_interp_load_pending() { return g_interp.load_delay.pending != 0; }

// The interpreter's copies of the per-unit cycle routines.
void psx_interp_charge_cycles(uint32_t n);
void psx_interp_charge_scaled(uint32_t n);
void psx_interp_commit_cycles(uint32_t n);

// Loads with the RAM fast path (base_mask: the base register's bit).
uint32_t psx_interp_load16(GuestCpuContext* ctx, uint32_t address, uint32_t rt, uint32_t base_mask);
uint32_t psx_interp_load32(GuestCpuContext* ctx, uint32_t address, uint32_t rt, uint32_t base_mask);

// Calls from interpreted code (see core/interpreter_calls.cpp).
bool psx_interp_call_return_check(GuestCpuContext* ctx, uint32_t ret, uint32_t sp);
int psx_interp_resume_after_call(GuestCpuContext* ctx, uint32_t ret, uint32_t* next);
int psx_interp_call_backend(GuestCpuContext* ctx, uint32_t target, uint32_t ret, uint32_t* next);
// Poll with the kind unless already polled here; 1 when the caller must
// leave (unwind or pc moved), else pc = target and 0.
int psx_dispatch_exit_poll(GuestCpuContext* ctx, uint32_t target, uint32_t kind);
