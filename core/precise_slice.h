// Precise slices: before each call it makes, translated code in precise mode
// asks whether the coming block may run natively.  When an interrupt is
// deliverable now, or the next device event falls within the block's
// cycles, the block runs in the interpreter instead, instruction by
// instruction, with the interrupt delivered at the exact instruction where it
// becomes deliverable, until execution reaches an address where translated
// code can take over again.  The translated function then returns at once
// and its caller resumes at the context's pc.
//
// Invariants:
//  1. Slices never nest: the check answers 0 while one runs (slice-active
//     flag, g_interp.precise_slice, which also keeps the interpreter's JAL
//     and JALR from calling out) and inside a delivered interrupt.
//  2. At most one interrupt is delivered per slice; after it every
//     instruction is followed by the resumable-address test.
//  3. A slice ends after at most kSliceIterationBound loop passes.
#pragma once
#include <cstdint>

struct GuestCpuContext;

constexpr uint32_t kSliceIterationBound = 200000;

// Why a slice ended (exit record).
constexpr uint32_t kSliceExitNone = 0;
constexpr uint32_t kSliceExitResumable = 1;  // reached an address translated code may take
constexpr uint32_t kSliceExitRefused = 2;    // the interpreter refused an instruction
constexpr uint32_t kSliceExitUnwind = 3;     // the run loop asked for an unwind
constexpr uint32_t kSliceExitBound = 4;      // kSliceIterationBound passes ran

// The last slice's exit, read by the start-up exit trace.
struct SliceExitRecord {
  uint32_t address;      // context pc at the exit
  uint32_t reason;       // kSliceExit*
  uint32_t iterations;   // loop passes, the exiting one included
  uint32_t resumable;    // 1 when the exit address is resumable
  uint32_t forced_page;  // 1 when the address lies in a page forced to the interpreter
  uint32_t static_range; // 1 when the address lies in the game's static range
  uint32_t irq_taken;    // 1 when an interrupt was delivered inside the slice
};

// Field names are the keys of the freeze-check report.
struct PreciseSliceState {
  uint64_t slice_fired;              // slices started
  uint64_t slice_irq_taken;          // interrupts delivered inside slices
  uint32_t slice_block;              // block address of the last slice
  uint32_t slice_first_pc;           //   its first interpreted address
  uint32_t slice_first_insn;         //   the word at the block address
  uint32_t slice_entry_deliverable;  // 1 when an interrupt was deliverable at the check
  uint32_t slice_committed;          // address at which the last in-slice interrupt was delivered
  uint32_t slice_istat;              //   I_STAT,
  uint32_t slice_imask;              //   I_MASK
  uint32_t slice_sr;                 //   and SR at that moment
  SliceExitRecord exit;
};
extern PreciseSliceState g_precise_slice;

// PSX_PRECISE_SLICE (first character '1'), read by psx_precise_slice_init;
// translated code tests it inline before each call of the check.
extern int32_t psx_precise_slice_enabled;

// Called by translated code before a block of `cycles` cycles at `block`
// (force 0).  1: the body must return at once; the context pc holds the
// address to resume at.
int precise_slice_check(GuestCpuContext* ctx, uint32_t block, uint32_t cycles, uint32_t force);
// Start-up: reads PSX_PRECISE_SLICE into psx_precise_slice_enabled.
void psx_precise_slice_init();
// 1 while a slice interprets.
int psx_precise_slice_active();
// Whether an interrupt would be delivered at a poll now: a pending enabled
// source (hardware through IM2, or a software interrupt), IEc set and no
// delivered interrupt running.
bool psx_precise_slice_deliverable(const GuestCpuContext* ctx);
// Whether translated code may take over at a (outside the game's static
// range, in a page forced to the interpreter, or a game table entry).
bool psx_precise_slice_resumable(uint32_t a);

// Program-start state (tests): state zeroed, flag off, settings unread.
void psx_precise_slice_reset_for_tests();
