// The event ring: an always-on history of interrupt deliveries, gate
// changes, I_STAT raises, DMA starts and completions and scheduler event
// enqueues and dequeues, each stamped with the guest cycle and where the
// guest was executing.  Dumped as "event_ring.json" or read by tail.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t kEventRingSize = 65536;

struct EventRecord {
  uint64_t seq;    // the counter at the push
  uint64_t cycle;  // psx_sched_now
  uint32_t pc;     // last_store_pc
  uint32_t func;   // psx_current_func
  uint32_t ovl;    // native overlay function executing, 0 = none
  uint32_t istat, imask;
  uint32_t aux;    // the writer's word
  uint16_t kind;   // 1..10
  uint8_t mode;    // 1 static, 2 native overlay, 3 interpreter
  uint8_t detail;  // the writer's byte
};

void psx_evring_push(uint16_t kind, uint8_t detail, uint32_t aux);
void psx_evring_push_noaux(uint16_t kind, uint8_t detail);
void psx_evring_clear();
[[nodiscard]] uint64_t psx_evring_total();
// The record of push number n, null when no longer held.
[[nodiscard]] const EventRecord* psx_evring_at(uint64_t n);
[[nodiscard]] const char* psx_evring_kind_name(uint32_t kind);
[[nodiscard]] const char* psx_evring_mode_name(uint32_t mode);
// Writes the newest records as a JSON array (null path: "event_ring.json");
// answers how many, or -1 when the file cannot be opened.
int32_t psx_evring_dump_file(const char* path);
// The newest `count` records (0 or less: 256) as {"total":..,"events":[..]}
// into the buffer; answers the characters written.
int32_t psx_evring_tail_json(char* buffer, int32_t capacity, int32_t count);
