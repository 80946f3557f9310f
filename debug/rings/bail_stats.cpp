// The bail table: 16 linear probes from the home bucket; a pair that finds
// no room is merged into its home bucket so that no bail goes uncounted.
#include "debug/rings/bail_stats.h"

#include "core/function_trace.h"
#include "core/guest_context.h"
#include "core/irq_delivery.h"

BailStats g_bail_stats;

void psx_segmiss_note(uint32_t site_ra, uint32_t site_sp, uint32_t wild_pc, uint32_t guest_sp) {
  BailStats& s = g_bail_stats;
  const uint32_t frame = psx_frame_counter();
  if (!s.first.latched)
    s.first = {site_ra, site_sp, wild_pc, guest_sp, frame, psx_irq_in_handler(), 1};
  const uint32_t home = ((site_ra * 433u) ^ (wild_pc * 567u)) % kBailBuckets;
  for (uint32_t i = 0; i < kBailProbes; i++) {
    BailBucket& b = s.buckets[(home + i) % kBailBuckets];
    if (!b.used) {
      b.site_ra = site_ra;
      b.wild_pc = wild_pc;
      b.site_sp = site_sp;
      b.guest_sp = guest_sp;
      b.frame = frame;
      b.count = 1;
      b.used = 1;
      s.unique_keys = s.unique_keys + 1;
      return;
    }
    if (b.site_ra == site_ra && b.wild_pc == wild_pc) {
      b.count = b.count + 1;
      return;
    }
  }
  s.buckets[home].count = s.buckets[home].count + 1;
}

void psx_bail_top(uint32_t* site_ra, uint32_t* wild_pc, uint32_t* site_sp, uint32_t* guest_sp, uint64_t* count,
                  uint32_t* unique_keys) {
  const BailBucket* top = nullptr;
  uint64_t best = 0;
  for (const BailBucket& b : g_bail_stats.buckets) {
    const uint64_t c = b.count;
    if (b.used && (top == nullptr || c > best)) {
      top = &b;
      best = c;
    }
  }
  if (site_ra != nullptr) *site_ra = top != nullptr ? top->site_ra : 0;
  if (wild_pc != nullptr) *wild_pc = top != nullptr ? top->wild_pc : 0;
  if (site_sp != nullptr) *site_sp = top != nullptr ? top->site_sp : 0;
  if (guest_sp != nullptr) *guest_sp = top != nullptr ? top->guest_sp : 0;
  if (count != nullptr) *count = best;
  if (unique_keys != nullptr) *unique_keys = g_bail_stats.unique_keys;
}

void psx_ra_tripwire_note(const GuestCpuContext* ctx, uint32_t prev_ra, uint32_t pc, uint32_t site) {
  RaTripwire& t = g_bail_stats.ra_tw;
  if (t.latched || prev_ra == 1 || ctx->gpr[31] != 1) return;
  t = {1, site, pc, prev_ra, psx_frame_counter(), psx_irq_in_handler(), ctx->gpr[29]};
}
