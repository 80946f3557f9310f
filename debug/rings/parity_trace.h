// The parity trace: a ring of BIOS thread switches and dispatches stamped
// with the current TCB, pc, ra, sp, two words of one followed TCB and the
// value and last writer of up to six watched guest words, so two runs can be
// compared switch by switch.  A trigger value freezes the ring.
#pragma once
#include <cstdint>

struct GuestCpuContext;

constexpr uint32_t kParityWatchMax = 6;
constexpr uint32_t kParityRingSize = 131072;

struct ParityRecord {
  uint64_t seq;     // the counter at the record
  uint32_t frame;   // psx_frame_counter
  uint32_t kind;    // 0 dispatch, 1 changethread, 2 rfe, 3 yield, 4 save, 5 restore, 6 trigger
  uint64_t cycle;   // psx_trace_cycle_now
  uint32_t tcb;     // current TCB (word at the address in guest word 0x108)
  uint32_t pc, ra, sp;
  uint32_t tcb_word_a, tcb_word_b;  // words of the followed TCB (0 without a filter)
  uint32_t detail;                  // writer's value, compared with the trigger
  uint32_t watch_value[kParityWatchMax];
  uint32_t watch_writer_pc[kParityWatchMax];
  uint64_t watch_write_cycle[kParityWatchMax];
  uint32_t watch_write_frame[kParityWatchMax];
  uint32_t watch_writer_tcb[kParityWatchMax];
};

// Reads one guest word through the caller's context.
using ParityReader = uint32_t (*)(const GuestCpuContext* ctx, uint32_t address);

// Sets the filter, trigger, TCB word offsets and watched words (count
// clamped to 0..6); clears the per-word writer state and the store ring.
void psx_parity_configure(uint32_t tcb_filter, uint32_t trigger, uint32_t offset_a, uint32_t offset_b,
                          const uint32_t* watched, int32_t count);
void psx_parity_arm(int32_t on);
// Both rings and counters to zero, unfrozen, writer state and current TCB cleared.
void psx_parity_clear();
[[nodiscard]] bool psx_parity_is_armed();
[[nodiscard]] bool psx_parity_is_frozen();
[[nodiscard]] uint64_t psx_parity_count();
[[nodiscard]] const char* psx_parity_kind_name(uint32_t kind);
[[nodiscard]] uint32_t psx_parity_current_tcb();

// One transition; nothing when unarmed, frozen or reader is null.
void psx_parity_record(uint32_t kind, uint32_t pc, uint32_t ra, uint32_t sp, uint32_t detail, ParityReader reader,
                       const GuestCpuContext* ctx);
// A guest store of `width` bytes (0 counts as 1) at a physical address.
void psx_parity_note_store(uint32_t address, uint32_t width, uint32_t writer_pc);
// Copies the newest min(n, count, ring) transitions, oldest first.
[[nodiscard]] uint32_t psx_parity_snapshot(ParityRecord* out, uint32_t n);

// The store ring: one record per store overlapping a watched word.
void psx_parity_record_store(uint32_t address, uint32_t width, uint32_t writer_pc, uint32_t tcb);
[[nodiscard]] uint64_t psx_parity_store_count();
[[nodiscard]] uint32_t psx_parity_store_snapshot(ParityRecord* out, uint32_t n);
