// Instruction-cache cost model: the tags of the 4 KiB instruction cache (256
// lines of 16 bytes, one entry per word) and the cost of each guest fetch.
// Uncached fetches (KSEG1 and above) cost 4 cycles; a cached miss refills
// the line from the fetched word on (7 - word index cycles).  Costs go
// through the scheduler's commit path with the clock-ratio scaling.
#pragma once
#include <cstdint>

struct GuestCpuContext;

constexpr uint32_t kIcacheEntries = 1024;

struct IcacheState {
  uint32_t tags[kIcacheEntries];      // word address = valid; address + 2 (bit 1) = invalid
  int32_t enabled = -1;               // -1 not read, then PSX_ICACHE (on unless it starts with '0')
  uint32_t snapshot_state;            // 0 none, 1 taken, 2 replaying
  uint32_t snapshot[kIcacheEntries];  // tags taken before a shadow comparison
  uint32_t holding[kIcacheEntries];   // live tags kept while the snapshot replays
};
extern IcacheState g_icache;

// Reads the switch and sets every tag entry to 1 (invalid for every pc).
void psx_icache_init();
// The per-instruction hook of translated code and the interpreter.
void psx_icache_fetch(GuestCpuContext* ctx, uint32_t pc);
void psx_icache_step(GuestCpuContext* ctx, uint32_t pc);
// A store with the cache isolated (SR bit 16): tag writes under the cache
// control word.  Returns base (the line's address) or control & 0x800.
uint32_t psx_icache_store_tag(uint32_t control, uint32_t address, uint32_t value);

// Around the overlay shadow comparison.
int psx_icache_snapshot_take();
int psx_icache_snapshot_replay();
void psx_icache_snapshot_finish();
void psx_icache_restore();
int psx_icache_enabled();

// Program-start state for tests (switch not read, tags all 1).
void psx_icache_reset_for_tests();
