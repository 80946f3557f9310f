// Guest call dispatch: the one routine that runs guest code at an address
// translated code cannot reach by a direct call.  It tries the game's
// translated functions, then native overlay code, then the MIPS interpreter,
// which steps guest code out of RAM until control leaves the interpreted
// region.  It keeps the statistics of interpreted ("dirty") code, marks
// entered and executed words (core/dispatch_bitmaps.h), detects the game
// start after boot, and interprets whole address ranges for render passes.
//
// Sections: state block; dispatch; mixed-owner calls; range runs and the
// interpreter window; boot detection; settings and reset.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/relaxed_atomic.h"

struct GuestCpuContext;

constexpr uint32_t kDirtyBlockEntries = 262144;
constexpr uint32_t kDirtyBlockProbePairs = 64;
constexpr uint32_t kInstructionGuard = 1000000;  // loop steps before a run yields
constexpr uint32_t kForcedPollGap = 4096;        // instructions between dispatcher polls
constexpr uint32_t kExceptionReturnSentinel = 0x80000048u;

// One interpreted entry address.
struct DirtyBlockEntry {
  uint32_t pc;         // physical entry address; 0 = free
  uint64_t hits;       // entries
  uint64_t insns;      // loop steps interpreted from this entry
  uint64_t entries;    // fresh entries (not a resumption at the last exit)
  uint32_t occ_crc;    // overlay occupant checksum at the last fresh entry
  uint8_t occ_ok;      //   its validity flag
  uint32_t ext_ra;     // guest r31 at the last fresh entry
};

// Per-frame call counter of one title address.
struct TitleCallRecord {
  uint32_t frame;
  uint32_t calls;
  uint64_t cycle;      // guest cycle when the frame's count was closed
};
struct TitleCallCounter {
  TitleCallRecord ring[32];
  uint64_t ring_count;
  uint32_t cur_count;
  uint32_t cur_frame = 0xFFFFFFFFu;  // -1 = none yet
  uint32_t max_per_frame;
};

struct DispatchAbortRecord {
  uint32_t entry;        // guest address of the call
  uint32_t entry_ra;     // r31 at the refusal
  uint32_t entry_sp;     // r29 at the refusal
  uint32_t entry_insns;  // loop steps of this call before the refusal
  uint32_t last_pc;      // refused instruction
  uint32_t last_insn;
  const char* reason;    // interpreter message or "instruction guard"
};

struct PcZeroRecord {
  uint32_t written;      // 1 once the first zero return was recorded
  uint32_t addr, ra, in_exc, async_rfe, dirty_safe;
};

struct RangeRunResult {
  uint32_t kind;        // 0 done, 1 pc 0, 2 left the range, 3 unwind, 4 budget, 5 dispatch failed,
                        // 6 refused, 7 native call returned elsewhere
  uint32_t stop;        // address where the run stopped
  uint32_t start, end;
  uint32_t ra;          // r31 at the stop
  uint32_t native_pc;   // pc found after a native call
  uint64_t insns;       // instructions run
};

struct DispatchState {
  // ---- Counters (program lifetime) ----
  uint64_t insns_run;          // interpreted instructions, delay slots included
  uint64_t blocks_run;         // interpreted runs that ended
  uint64_t native_handoffs;    // runs that handed the call to native code
  uint64_t guard_yields;       // runs ended by the instruction guard
  uint64_t aborts;             // refused instructions
  uint64_t midblock;           // refusals after at least one instruction of the run
  uint64_t reach_dirty;        // entries at the exception-return sentinel
  uint64_t reach_traps;        //   of those, outside a delivered interrupt
  uint64_t reach_async;        // always 0 (kept for the reports)
  uint64_t async_rfe_fire;     // zero pcs left by a poll replaced by the resumed address
  uint64_t pczero_count;       // calls that ended with pc 0
  uint64_t poll_gap_max;       // most interpreted instructions between two polls
  uint64_t forced_polls;       // polls forced by the end-of-call rule
  uint64_t low_or_dynamic_entries;  // entries below 0x10000, at/above the floor, or in forced pages
  uint32_t entry_poll_counter; // interpreted entries, for the every-64th entry poll
  uint64_t last_poll_mark;     // insns_run at the last poll the dispatcher caused
  uint64_t call_unwinds;       // unwinds set or consumed by the interpreted call return check
  // ---- Records ----
  DispatchAbortRecord abort_record;
  PcZeroRecord pczero;
  uint32_t last_exit;          // pc the previous interpreted run ended with; 0 = none
  // ---- Title counters (this title's addresses) ----
  TitleCallCounter dispatch_80046264;
  TitleCallCounter dispatch_8001A954;
  TitleCallCounter reentry_interp_8001A954;
  // ---- Interpreter window, range runs, depth ----
  uint32_t window_lo, window_hi;  // physical [lo, hi); 0, 0 = none
  RangeRunResult range;
  int32_t mixed_depth;         // translated calls made from the dispatcher/interpreter (xprobe reads it)
  uint8_t recursion_tripped;   // the recursion guard fired once
  // ---- Boot detection ----
  uint32_t game_start;         // physical; 0 = none registered
  uint32_t game_started;       // 0/1
};
extern DispatchState g_dispatch;
extern DirtyBlockEntry g_dirty_blocks[kDirtyBlockEntries];

// What the main thread is doing: 1 dispatcher or interpreter, 2 native
// overlay code, 3 translated code entered from the dispatcher, 4 a GP0 word.
// The phase profiler samples it from its own thread.
extern RelaxedAtomic<int32_t> psx_exec_phase;
// Guest address of the function most recently dispatched (guest dispatch
// and the run-from-address loop write it); not the translated body now
// running, which is psx_current_function.
extern RelaxedAtomic<uint32_t> psx_current_func;
// 1 while guest_dispatch_call or a precise slice runs.
extern int32_t psx_in_dispatch;
int32_t psx_in_dispatch_get();
int32_t psx_exec_phase_get();

// ---- Dispatch ----
// Runs guest code at pc until it returns (stop = its return address, 0 =
// none).  True: code ran; the context pc is 0 (returned) or where to
// continue.  False: nothing could run at pc (pc left as the caller set it).
bool guest_dispatch_call(GuestCpuContext* ctx, uint32_t pc, uint32_t stop);
// Looks up or claims the dirty-block entry of an address; null when all
// probe slots hold other keys.
DirtyBlockEntry* psx_dirty_block_lookup(uint32_t address);
void psx_title_counter_count(TitleCallCounter* counter);
// The three title counters as the run report's JSON members; the length.
size_t psx_title_counters_json(char* buffer, size_t size);

// ---- Mixed-owner calls ----
bool psx_mixed_owner_call(GuestCpuContext* ctx, uint32_t target);

// ---- Range runs and the interpreter window ----
bool psx_dispatch_run_range(GuestCpuContext* ctx, uint32_t start, uint32_t end, uint32_t budget);
void psx_dispatch_window_get(uint32_t* lo, uint32_t* hi);
void psx_dispatch_window_set(uint32_t lo, uint32_t hi);
// kind, stop, start, end, ra, native pc, insns low, insns high.
void psx_dispatch_range_stats(uint32_t out32[8]);
inline bool psx_dispatch_in_window(uint32_t address) {
  uint32_t p = address & 0x1FFFFFFFu;
  return p >= g_dispatch.window_lo && p < g_dispatch.window_hi;
}

// ---- Boot detection ----
void psx_boot_set_game_start(uint32_t address);
int psx_boot_game_started();
void psx_boot_set_game_started(int flag);
void psx_boot_reach_game_start(GuestCpuContext* ctx, uint32_t pc);
// Save-state chunk tag 18, 4 bytes: byte 0 the flag (0/1), bytes 1-3 zero.
constexpr uint32_t kGameStartedChunkTag = 18;
void psx_boot_state_save(uint8_t out[4]);
[[nodiscard]] bool psx_boot_state_load(const uint8_t* data, uint32_t length);

// ---- Settings and reset ----
uint32_t psx_dispatch_recursion_limit();
uint32_t psx_dispatch_mixed_stack_bytes();
// Program-start state for tests.
void psx_dispatch_reset_for_tests();
