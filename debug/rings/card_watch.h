// Two records that follow memory-card reads into guest RAM: the summary of
// the first 32 sector reads, and the RAM write watch, which records the next
// guest store of each byte the guest read from the card.
#pragma once
#include <cstdint>

constexpr uint32_t kCardSummaryEntries = 32;
constexpr uint32_t kRamWatchEntries = 4096;

struct CardSummaryEntry {
  uint64_t seq;       // sequence counter at the entry
  uint64_t cycle;     // psx_sched_now
  uint32_t func;      // psx_current_func
  uint32_t store_pc;  // last_store_pc
  int16_t sector;
  uint8_t port;       // the card's slot
  uint8_t status;     // the command byte the card code passes
  uint8_t checksum;
  uint8_t bytes;      // data index at the end of the read
  uint32_t note;      // 0; psx_card_summary_set_note may set it on the newest entry
  uint8_t data[16];   // first 16 bytes of the sector
};

struct RamWatchEntry {
  uint64_t seq;       // write counter before the entry
  uint64_t cycle;     // psx_sched_now
  uint32_t address;   // guest address of the store
  uint32_t store_pc;  // last_store_pc
  uint32_t func;      // psx_current_func
  uint32_t value;     // the value stored
  uint16_t state;     // card protocol state at arming
  uint8_t index;      // byte index within the sector at arming
  uint8_t width;      // store width in bytes
  uint8_t port;       // card slot at arming
};

// A completed sector read; only the first 32 after a reset are kept.
void psx_card_summary_note(uint32_t port, uint32_t status, uint32_t sector, uint32_t checksum, uint32_t bytes,
                           const uint8_t* data);
// The entry array; answers the entry count.
uint32_t psx_card_summary_entries(const CardSummaryEntry** entries);
void psx_card_summary_reset();
void psx_card_summary_set_note(int32_t note);

// Arms the watch for the next store whose low byte is `byte`.
void psx_ramwatch_arm(uint8_t byte, uint32_t card_state, uint32_t data_index, uint32_t port);
// A guest store; records it and disarms when armed and the low byte matches.
int psx_ramwatch_note_write(uint32_t address, uint32_t value, uint32_t width);
// The ring, the total written and the next index; answers min(total, 4096).
uint32_t psx_ramwatch_entries(const RamWatchEntry** entries, uint64_t* total, uint32_t* next_index);
void psx_ramwatch_reset();
