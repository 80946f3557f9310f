// Dispatch bail statistics: bails (guest control landing somewhere the call
// site did not expect) counted by (site, target) pair in a small
// open-addressed table, with the first bail latched.  The freeze heartbeat
// reads the table from its own thread.
#pragma once
#include <cstdint>

#include "platform/relaxed_atomic.h"

struct GuestCpuContext;

constexpr uint32_t kBailBuckets = 1024;
constexpr uint32_t kBailProbes = 16;

struct BailBucket {
  uint32_t site_ra, wild_pc, site_sp, guest_sp;  // first occurrence's values
  RelaxedAtomic<uint64_t> count;
  uint32_t frame;  // frame of the first occurrence
  uint8_t used;
};

struct BailFirst {
  uint32_t site_ra, site_sp, wild_pc, guest_sp, frame;
  uint32_t in_exc;  // psx_irq_in_handler at the first bail
  uint8_t latched;
};

// The ra trip-wire: latched once when the context's ra becomes 1.
struct RaTripwire {
  uint8_t latched;
  uint32_t site, pc, prev_ra, frame, in_exc, sp;
};

struct BailStats {
  BailFirst first;
  BailBucket buckets[kBailBuckets];
  RelaxedAtomic<uint32_t> unique_keys;  // buckets taken
  RaTripwire ra_tw;
};
extern BailStats g_bail_stats;

// One bail: expected (site_ra, site_sp), actual (wild_pc, guest_sp).
void psx_segmiss_note(uint32_t site_ra, uint32_t site_sp, uint32_t wild_pc, uint32_t guest_sp);
// The pair with the highest count (first in bucket order on ties); every
// out-value may be null; all zero with no bail.
void psx_bail_top(uint32_t* site_ra, uint32_t* wild_pc, uint32_t* site_sp, uint32_t* guest_sp, uint64_t* count,
                  uint32_t* unique_keys);
void psx_ra_tripwire_note(const GuestCpuContext* ctx, uint32_t prev_ra, uint32_t pc, uint32_t site);
