// Function trace, clamp sites and dispatch diagnostics: the hook run before
// every dispatch attempt (psx_pre_dispatch_hook), the function-entry trace,
// the dispatch and stack-switch rings, segment-miss statistics, the call
// ring of interpreted JALR calls, and the draw-distance clamp sites the
// interpreter applies.  The debug port and the run report read them.
//
// Sections: pre-dispatch hook; function trace; rings; segment misses; call
// ring; clamp sites; reset.
#pragma once
#include <cstddef>
#include <cstdint>

struct GuestCpuContext;

constexpr uint32_t kFntraceMaxTargets = 32;
constexpr uint32_t kFntraceRingSize = 4194304;
constexpr uint32_t kDispRingSize = 128;
constexpr uint32_t kSpRingSize = 512;
constexpr uint32_t kSegmissRingSize = 4096;
constexpr uint32_t kSegmissTableSize = 1024;
constexpr uint32_t kCallRingSize = 64;
constexpr uint32_t kClampMaxSites = 256;

struct FntraceRecord {
  uint32_t frame, address, r31, r4, r5, r6, r7, r19, r29;
};
struct DispRingRecord {
  uint64_t cycle;
  uint32_t address, r31, r29;
};
struct SpRingRecord {
  uint64_t seq, cycle;
  uint32_t prev_sp, new_sp, address, r31, tcb, frame;
};
struct SegmissRecord {
  uint64_t seq;  // total before this miss
  uint32_t address, alias, r31, r29, frame, kind;
};
struct SegmissSlot {
  uint32_t address;  // 0 = free
  uint32_t alias;
  uint32_t kind;     // 0 game, 1 BIOS
  uint64_t count;
};
struct CallRingRecord {
  // At the call.
  uint64_t cycle;
  uint32_t frame, jalr_pc, target, r29, r31, r16, r19;
  uint32_t outcome;  // 0 until closed
  uint64_t static_hits, blocks_run, irq_stat5;
  // After the call.
  uint32_t pc_after, r31_after, r29_after, r16_after, r19_after, r2_after;
  uint32_t unwind, pending_delivery, in_handler;
  uint64_t d_static_hits, d_blocks_run, d_irq_stat5;
  uint32_t current_function;
};
struct ClampSite {
  uint32_t address;   // physical (top three bits cleared)
  uint32_t expected;  // instruction word the site applies to
  uint32_t reg;       // 1-31
  int32_t max;
};

struct FunctionTraceState {
  uint32_t targets[kFntraceMaxTargets];
  uint32_t target_count;
  uint8_t arm_all;
  int32_t trace_all_env = -1;   // PSX_FNTRACE_ALL, -1 = not read
  uint64_t seq;                 // trace records written
  DispRingRecord disp_ring[kDispRingSize];
  uint64_t disp_seq;
  SpRingRecord sp_ring[kSpRingSize];
  uint64_t sp_seq;
  uint32_t last_sp;             // 0 initially
  uint64_t last_unwinds;        // unwind count seen at the last hook
  SegmissRecord segmiss_ring[kSegmissRingSize];
  uint64_t segmiss_total;
  SegmissSlot segmiss_table[kSegmissTableSize];
  uint32_t segmiss_unique;
  CallRingRecord call_ring[kCallRingSize];
  uint64_t call_seq;
  uint32_t call_lo, call_hi;    // window of JALR addresses recorded
  ClampSite clamp[kClampMaxSites];
  uint32_t clamp_count;
  uint8_t clamp_enabled;
  uint8_t clamp_active;         // enabled and count > 0
};
extern FunctionTraceState g_fntrace;
extern FntraceRecord g_fntrace_ring[kFntraceRingSize];
// While set, no trace record is written (a dispatch below physical 0x40 sets it).
extern uint32_t psx_trace_freeze_flag;

// ---- Pre-dispatch hook ----
void psx_pre_dispatch_hook(GuestCpuContext* ctx, uint32_t address);

// ---- Function trace ----
// -1 arms all, 0 clears the list and arm-all, other values are added.
void psx_fntrace_arm(int64_t value);
void psx_fntrace_clear_targets();
uint32_t psx_fntrace_target_count();
uint32_t psx_fntrace_target(uint32_t i);
void psx_fntrace_reset();
void psx_fntrace_arm_from_env(const char* name);
uint64_t psx_fntrace_count();
const FntraceRecord* psx_fntrace_record(uint64_t seq);

uint32_t psx_frame_counter();
uint64_t psx_trace_cycle_now();

// ---- Segment misses ----
using GameEntryTest = int (*)(uint32_t address);
uint32_t psx_segmiss_record(uint32_t address, GameEntryTest is_entry, uint32_t r31, uint32_t r29,
                            uint32_t frame);
void psx_segmiss_record_bios(uint32_t address, uint32_t alias, uint32_t r31, uint32_t r29, uint32_t frame,
                             uint32_t kind);
uint64_t psx_dispatch_miss_total();
uint32_t psx_dispatch_miss_unique();
const char* psx_dispatch_miss_kind_name(uint32_t kind);
void psx_segmiss_ring_record(uint32_t i, SegmissRecord* out);
uint32_t psx_dispatch_miss_top(uint32_t* addresses, uint32_t* aliases, uint64_t* counts, uint32_t* kinds,
                               uint32_t n);

// ---- Call ring ----
void psx_interp_call_ring_window(uint32_t lo, uint32_t hi);
int32_t psx_interp_call_ring_open(GuestCpuContext* ctx, uint32_t address, uint32_t target);
void psx_interp_call_ring_close(int32_t slot, GuestCpuContext* ctx, uint32_t outcome);

// ---- Clamp sites ----
void psx_clamp_sites_load(const ClampSite* list, int32_t count);
void psx_clamp_set_enabled(int flag);
const ClampSite* psx_clamp_find(uint32_t address, uint32_t word);

// Program-start state for tests.
void psx_function_trace_reset_for_tests();
