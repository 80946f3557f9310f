// The card read summary and the RAM write watch.  Everything runs on the
// guest thread (the SIO port, the card protocol and the store paths).
#include "debug/rings/card_watch.h"

#include <algorithm>
#include <cstring>

#include "core/dispatch.h"
#include "core/memory_bus.h"
#include "core/scheduler.h"

namespace {

struct CardReadSummary {
  uint64_t seq;
  uint32_t count;  // 0..32
  CardSummaryEntry entries[kCardSummaryEntries];
};

struct RamWriteWatch {
  uint32_t armed;
  uint8_t byte;
  uint16_t state;
  uint8_t index;
  uint8_t port;
  uint64_t total;  // stores recorded
  uint32_t next;   // 0..4095
  RamWatchEntry entries[kRamWatchEntries];
};

CardReadSummary g_card_summary;
RamWriteWatch g_ramwatch;

}  // namespace

void psx_card_summary_note(uint32_t port, uint32_t status, uint32_t sector, uint32_t checksum, uint32_t bytes,
                           const uint8_t* data) {
  CardReadSummary& s = g_card_summary;
  if (s.count >= kCardSummaryEntries) return;
  CardSummaryEntry& e = s.entries[s.count++];
  e = {};
  e.seq = s.seq++;
  e.cycle = psx_sched_now();
  e.func = psx_current_func;
  e.store_pc = last_store_pc;
  e.sector = int16_t(sector);
  e.port = uint8_t(port);
  e.status = uint8_t(status);
  e.checksum = uint8_t(checksum);
  e.bytes = uint8_t(bytes);
  if (data != nullptr) std::memcpy(e.data, data, sizeof e.data);
}

uint32_t psx_card_summary_entries(const CardSummaryEntry** entries) {
  if (entries != nullptr) *entries = g_card_summary.entries;
  return g_card_summary.count;
}

void psx_card_summary_reset() { std::memset(&g_card_summary, 0, sizeof g_card_summary); }

void psx_card_summary_set_note(int32_t note) {
  if (g_card_summary.count != 0) g_card_summary.entries[g_card_summary.count - 1].note = uint32_t(note);
}

void psx_ramwatch_arm(uint8_t byte, uint32_t card_state, uint32_t data_index, uint32_t port) {
  RamWriteWatch& w = g_ramwatch;
  w.byte = byte;
  w.state = uint16_t(card_state);
  w.index = uint8_t(data_index);
  w.port = uint8_t(port);
  w.armed = 1;
}

int psx_ramwatch_note_write(uint32_t address, uint32_t value, uint32_t width) {
  RamWriteWatch& w = g_ramwatch;
  if (w.armed == 0 || (value & 0xFFu) != w.byte) return 0;
  w.entries[w.next] = {w.total++, psx_sched_now(), address,  last_store_pc, psx_current_func,
                       value,     w.state,         w.index, uint8_t(width), w.port};
  w.next = (w.next + 1) % kRamWatchEntries;
  w.armed = 0;
  return 1;
}

uint32_t psx_ramwatch_entries(const RamWatchEntry** entries, uint64_t* total, uint32_t* next_index) {
  if (entries != nullptr) *entries = g_ramwatch.entries;
  if (total != nullptr) *total = g_ramwatch.total;
  if (next_index != nullptr) *next_index = g_ramwatch.next;
  return uint32_t(std::min<uint64_t>(g_ramwatch.total, kRamWatchEntries));
}

void psx_ramwatch_reset() { std::memset(&g_ramwatch, 0, sizeof g_ramwatch); }
