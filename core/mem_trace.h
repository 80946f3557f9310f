// Memory-access trace: records every guest memory access of one run and
// replays it for a second run of the same code (reads answered from the
// record, writes compared instead of performed, the first divergence kept),
// plus the arming counters of the function-level lockstep compare.  The bus,
// the load paths and the per-unit helpers read the state word as their mode.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t kMemTraceCapacity = 65536;

struct MemTraceRecord {
  uint8_t kind;  // 0 read, 1 write
  uint8_t size;  // bytes
  uint32_t address;
  uint32_t value;
};

// Divergence kinds.
enum : uint32_t { kTraceDivRead = 1, kTraceDivWriteAddress = 2, kTraceDivWriteValue = 3 };

struct MemTrace {
  uint32_t state;         // bus mode: 0 off, 1 record, 2 replay
  uint32_t replay;        // replay flag (a replay is running)
  int32_t suspend_depth;  // > 0: nothing is recorded
  int32_t phase;          // cross-check phase: 0 none, 1 recording, 2 replaying
  uint32_t count;         // records written
  uint32_t position;      // replay position
  uint8_t overflow;       // the record buffer filled up
  uint8_t side_effect;    // a store reached the isolated cache while recording
  uint8_t diverged;
  uint8_t overrun;        // replay asked for more accesses than recorded
  uint8_t irq_during_record;
  uint32_t divergence_kind;  // kTraceDiv*
  uint32_t divergence_pc;    // replay_pc at the divergence
  uint32_t divergence_address;
  uint32_t divergence_expected;
  uint32_t divergence_actual;
  uint32_t replay_pc;  // the replaying interpreter's current address (its driver sets it)
};
extern MemTrace g_memtrace;
extern MemTraceRecord g_memtrace_records[kMemTraceCapacity];

// An interrupt was delivered (the function compare notes it).
void psx_memtrace_note_irq();

// Record mode: records the access and returns value; replay mode: returns
// the recorded value (value is ignored).
uint32_t psx_memtrace_read(uint32_t address, uint32_t width, uint32_t value);
// Record mode: records the store; replay mode: compares it with the record.
void psx_memtrace_write(uint32_t address, uint32_t width, uint32_t value);
// A store reached the isolated cache while recording.
void psx_memtrace_note_side_effect();

// Begin/end pairs of one cross-check.  record_end is true when the record is
// complete (no overflow, no isolated-cache store); replay_end when every
// record was replayed without overrun or divergence.
[[nodiscard]] bool psx_memtrace_record_begin();
bool psx_memtrace_record_end(uint32_t* count, uint32_t* irq);
[[nodiscard]] bool psx_memtrace_replay_begin();
bool psx_memtrace_replay_end(uint32_t* position, uint32_t* kind, uint32_t* pc, uint32_t* address,
                             uint32_t* expected, uint32_t* actual);
void psx_memtrace_abort();
// Debug commands run with recording suspended.
void psx_memtrace_suspend();
void psx_memtrace_resume();

// ---- Function-level lockstep compare ----
// Block mode: the block-entry hook that would drive it is not called in this
// system, so its report stays "found":0.
struct LockstepBlockState {
  uint32_t first_frame, last_frame;
  uint8_t record_only;
  uint64_t blocks_checked;
};
extern LockstepBlockState g_lockstep_block;

struct LockstepFuncState {
  uint32_t first_frame, last_frame;  // window; last 0 = off
  uint8_t record_only;
  uint8_t armed;
  uint8_t irq_seen;
  uint8_t snapshot_taken;  // no code in this system takes the entry snapshot
  uint32_t entry;
  uint32_t frame;
  uint32_t found;
  uint64_t segments_checked, skipped_irq, skipped_overflow, skipped_unhandled, skipped_conflict,
      skipped_disabled;
};
extern LockstepFuncState g_lockstep_func;

void psx_lockstep_block_window(uint32_t lo, uint32_t hi);
void psx_lockstep_block_record_only(uint32_t flag);
void psx_lockstep_func_window(uint32_t lo, uint32_t hi);
void psx_lockstep_func_record_only(uint32_t flag);

// The debug port's JSON reports; return their length.
size_t psx_lockstep_block_report(char* buffer, size_t size);
size_t psx_lockstep_func_report(char* buffer, size_t size);

// Arming and finishing around a dispatched translated call: the arm step
// returns a token for the finish step (0 = not armed).
struct GuestCpuContext;
uint32_t psx_lockstep_func_arm(GuestCpuContext* ctx, uint32_t pc);
void psx_lockstep_func_finish(GuestCpuContext* ctx, uint32_t token);
