// The parity trace's state, its transition and store rings and the
// watched-word writer bookkeeping.  Everything runs on the guest thread.
#include "debug/rings/parity_trace.h"

#include <algorithm>
#include <cstring>

#include "core/function_trace.h"

namespace {

struct WatchWriter {
  uint32_t pc;
  uint64_t cycle;
  uint32_t frame;
  uint32_t tcb;
};

struct ParityTrace {
  bool armed;
  bool frozen;             // the trigger was seen; ignore everything until a clear
  uint32_t tcb_filter;     // TCB to follow; 0 = every TCB
  uint32_t trigger;        // detail value that freezes; 0 = none
  uint32_t offset_a, offset_b;  // byte offsets of the two followed-TCB words
  uint32_t watch_count;    // 0..6
  uint32_t watched[kParityWatchMax];  // guest addresses; 0 = empty slot
  WatchWriter writer[kParityWatchMax];
  uint32_t current_tcb;    // TCB seen by the latest record attempt
  uint64_t count;          // transitions recorded since the last clear
  uint64_t store_count;    // store-ring records
};

ParityTrace g_parity;
ParityRecord g_parity_ring[kParityRingSize];
ParityRecord g_parity_store_ring[kParityRingSize];

constexpr uint32_t kPhysMask = 0x1FFFFFFFu;

// Only the slots that were ever written can be non-zero.
void zero_used(ParityRecord* ring, uint64_t count) {
  std::memset(ring, 0, sizeof(ParityRecord) * size_t(std::min<uint64_t>(count, kParityRingSize)));
}

void fill_writers(ParityRecord& r) {
  for (uint32_t i = 0; i < kParityWatchMax; i++) {
    r.watch_writer_pc[i] = g_parity.writer[i].pc;
    r.watch_write_cycle[i] = g_parity.writer[i].cycle;
    r.watch_write_frame[i] = g_parity.writer[i].frame;
    r.watch_writer_tcb[i] = g_parity.writer[i].tcb;
  }
}

bool overlaps(uint32_t address, uint32_t width, uint32_t word) {
  const uint64_t lo = address & kPhysMask, hi = lo + (width == 0 ? 1 : width);
  const uint64_t w = word & kPhysMask;
  return lo < w + 4 && w < hi;
}

uint32_t snapshot(const ParityRecord* ring, uint64_t count, ParityRecord* out, uint32_t n) {
  if (out == nullptr || n == 0 || count == 0) return 0;
  const uint64_t k = std::min<uint64_t>({n, count, kParityRingSize});
  for (uint64_t i = 0; i < k; i++) out[i] = ring[(count - k + i) & (kParityRingSize - 1)];
  return uint32_t(k);
}

}  // namespace

void psx_parity_configure(uint32_t tcb_filter, uint32_t trigger, uint32_t offset_a, uint32_t offset_b,
                          const uint32_t* watched, int32_t count) {
  ParityTrace& p = g_parity;
  p.tcb_filter = tcb_filter;
  p.trigger = trigger;
  p.offset_a = offset_a;
  p.offset_b = offset_b;
  p.watch_count = watched == nullptr ? 0 : uint32_t(std::clamp<int32_t>(count, 0, kParityWatchMax));
  for (uint32_t i = 0; i < kParityWatchMax; i++) p.watched[i] = i < p.watch_count ? watched[i] : 0;
  std::memset(p.writer, 0, sizeof p.writer);
  p.store_count = 0;
}

void psx_parity_arm(int32_t on) { g_parity.armed = on != 0; }

void psx_parity_clear() {
  ParityTrace& p = g_parity;
  zero_used(g_parity_ring, p.count);
  zero_used(g_parity_store_ring, p.store_count);
  p.count = 0;
  p.store_count = 0;
  p.frozen = false;
  std::memset(p.writer, 0, sizeof p.writer);
  p.current_tcb = 0;
}

bool psx_parity_is_armed() { return g_parity.armed; }
bool psx_parity_is_frozen() { return g_parity.frozen; }
uint64_t psx_parity_count() { return g_parity.count; }
uint32_t psx_parity_current_tcb() { return g_parity.current_tcb; }

const char* psx_parity_kind_name(uint32_t kind) {
  static const char* const kNames[] = {"dispatch", "changethread", "rfe", "yield", "save", "restore", "trigger"};
  return kind < 7 ? kNames[kind] : "?";
}

void psx_parity_record(uint32_t kind, uint32_t pc, uint32_t ra, uint32_t sp, uint32_t detail, ParityReader reader,
                       const GuestCpuContext* ctx) {
  ParityTrace& p = g_parity;
  if (reader == nullptr || !p.armed || p.frozen) return;
  const uint32_t tcb_ptr = reader(ctx, 0x108);
  const uint32_t tcb = tcb_ptr != 0 ? reader(ctx, tcb_ptr) : 0;
  p.current_tcb = tcb;
  if (p.tcb_filter != 0 && p.tcb_filter != tcb) return;

  ParityRecord& r = g_parity_ring[p.count & (kParityRingSize - 1)];
  r.seq = p.count;
  r.frame = psx_frame_counter();
  r.cycle = psx_trace_cycle_now();
  r.kind = kind;
  r.tcb = tcb;
  r.pc = pc;
  r.ra = ra;
  r.sp = sp;
  r.detail = detail;
  r.tcb_word_a = p.tcb_filter != 0 ? reader(ctx, p.tcb_filter + p.offset_a) : 0;
  r.tcb_word_b = p.tcb_filter != 0 ? reader(ctx, p.tcb_filter + p.offset_b) : 0;
  for (uint32_t i = 0; i < kParityWatchMax; i++)
    r.watch_value[i] = i < p.watch_count && p.watched[i] != 0 ? reader(ctx, p.watched[i]) : 0;
  fill_writers(r);
  p.count++;
  if (p.trigger != 0 && detail == p.trigger) {
    r.kind = 6;
    p.frozen = true;
  }
}

void psx_parity_note_store(uint32_t address, uint32_t width, uint32_t writer_pc) {
  ParityTrace& p = g_parity;
  if (!p.armed || p.frozen) return;
  for (uint32_t i = 0; i < p.watch_count; i++) {
    if (p.watched[i] == 0 || !overlaps(address, width, p.watched[i])) continue;
    p.writer[i] = {writer_pc, psx_trace_cycle_now(), psx_frame_counter(), p.current_tcb};
  }
}

uint32_t psx_parity_snapshot(ParityRecord* out, uint32_t n) { return snapshot(g_parity_ring, g_parity.count, out, n); }

void psx_parity_record_store(uint32_t address, uint32_t, uint32_t writer_pc, uint32_t tcb) {
  ParityTrace& p = g_parity;
  for (uint32_t i = 0; i < p.watch_count; i++) {
    if (p.watched[i] == 0 || !overlaps(address, 4, p.watched[i])) continue;
    ParityRecord& r = g_parity_store_ring[p.store_count & (kParityRingSize - 1)];
    r = {};
    r.seq = p.store_count;
    r.frame = psx_frame_counter();
    r.cycle = psx_trace_cycle_now();
    r.tcb = tcb;
    r.tcb_word_a = address;
    r.detail = writer_pc;
    r.watch_value[i] = writer_pc;
    fill_writers(r);
    p.store_count++;
    return;
  }
}

uint64_t psx_parity_store_count() { return g_parity.store_count; }

uint32_t psx_parity_store_snapshot(ParityRecord* out, uint32_t n) {
  return snapshot(g_parity_store_ring, g_parity.store_count, out, n);
}
