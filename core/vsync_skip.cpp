// VSync wait skip: configuration, waiting sites and switches; the refusals;
// the horizon skip; the routine's mode -1 path performed on the context with
// the timing of its translation; statistics.
//
// The mode -1 path is this listing (a = the routine's entry, 16-byte
// aligned in the title; the pc hook runs at each line start the path enters):
//   a+0   lui  v0, 0x8009            a+40  lui  v1, %hi(timer cache)
//   a+4   lw   v0, gpustat_ptr(v0)   a+44  lw   v1, %lo(timer cache)(v1)
//   a+8   lui  v1, 0x8009            a+48  nop
//   a+12  lw   v1, timer_ptr(v1)     a+52  subu v0, v0, v1
//   a+16  addiu sp, sp, -32          a+56  bgez a0, (mode >= 0 path)
//   a+20  sw   ra, 24(sp)            a+60  andi s1, v0, 0xFFFF      poll a+64
//   a+24  sw   s1, 20(sp)            a+64  lui  v0, %hi(counter)
//   a+28  sw   s0, 16(sp)            a+68  j    a+304
//   a+32  lw   s0, 0(v0)   (GPUSTAT) a+72  lw   v0, %lo(counter)(v0) poll a+304
//   a+36  lw   v0, 0(v1)   (timer 1) a+304 lw ra, 24(sp); lw s1, 20(sp); lw s0, 16(sp)
//                                    a+316 jr ra; a+320 addiu sp, sp, 32   poll ra
// The two device loads are charged but not performed (their values die:
// s0 and s1 are restored, v0 is overwritten), so they read as 0.
#include "core/vsync_skip.h"

#include <cstdio>

#include "cdrom/cdrom_controller.h"
#include "codegen_abi/unit_helpers.h"
#include "core/guest_context.h"
#include "core/icache.h"
#include "core/irq_delivery.h"
#include "core/load_timing.h"
#include "core/memory_bus.h"
#include "core/poll_point.h"
#include "core/precise_slice.h"
#include "core/scheduler.h"

VsyncSkipState g_vsync_skip;

namespace {

// ---- Waiting sites ----

inline uint32_t physical(uint32_t a) { return a & 0x1FFFFFFFu; }

bool site_listed(const VsyncSiteList& list, uint32_t a) {
  for (uint32_t i = 0; i < list.count; i++)
    if (physical(list.sites[i]) == physical(a)) return true;
  return false;
}

void site_add(VsyncSiteList& list, uint32_t a) {
  if (a == 0 || list.count >= kVsyncSiteMax || site_listed(list, a)) return;
  list.sites[list.count++] = a;
}

// ---- The horizon skip ----

// Moves guest time to the next interrupt-producing event when it is far
// enough to be worth it and near enough to be safe.
void horizon_skip(bool extra_site) {
  VsyncStats& st = g_vsync_skip.stats;
  uint32_t g = psx_irq_cycles_to_next_event();
  if (g < kVsyncSkipMinCycles) {
    // Too near to be worth a skip: the drive's own next event may still be
    // far enough (the catch-up runs the nearer one on the way).
    uint32_t h = psx_cdrom_cycles_to_next_event(0xFFFFFFFFu);
    if (h >= kVsyncSkipMinCycles && h != 0xFFFFFFFFu) g = h;
  }
  if (g < kVsyncSkipMinCycles || g > kVsyncSkipMaxCycles) return;
  psx_sched_commit(g);
  if (extra_site) {
    st.extra_horizon_hits++;
    st.extra_horizon_cycles += g;
  } else {
    st.horizon_hits++;
    st.horizon_cycles += g;
  }
}

// ---- The mode -1 path ----

constexpr uint32_t bit(uint32_t r) { return 1u << r; }
constexpr uint32_t kV0 = 2, kV1 = 3, kA0 = 4, kS0 = 16, kS1 = 17, kSp = 29, kRa = 31;

// What lui loads for an address whose low half a signed offset adds.
inline uint32_t upper_half(uint32_t address) { return (address + 0x8000u) & 0xFFFF0000u; }

inline void store_word(GuestCpuContext* ctx, uint32_t pc, uint32_t address, uint32_t value) {
  last_store_pc = pc;
  ctx->mem.write32(address, value);
}

// Block end: flush the batch, then poll with the next pc.
inline void block_end(GuestCpuContext* ctx, uint32_t next_pc) {
  psx_unit_flush_cycles();
  psx_irq_branch_poll(ctx, next_pc);
}

// Only trivially destructible locals: the polls may leave through a handler
// escape or the run loop.
void mode_minus_one_path(GuestCpuContext* ctx, uint32_t a, uint32_t counter_addr, uint32_t gpustat_ptr_addr,
                         uint32_t timer_ptr_addr, uint32_t timer_cache_addr) {
  uint32_t* r = ctx->gpr;
  ++g_sched.codegen_depth;
  psx_current_function = a;

  // Line a: the two port pointers.
  psx_icache_fetch(ctx, a);
  psx_unit_interlock_step(ctx, bit(kV0));
  r[kV0] = 0x80090000u;
  r[kV0] = psx_unit_read_word(ctx, gpustat_ptr_addr, kV0, bit(kV0));
  psx_unit_interlock_step(ctx, bit(kV1));
  r[kV1] = 0x80090000u;
  r[kV1] = psx_unit_read_word(ctx, timer_ptr_addr, kV1, bit(kV1));

  // Line a+16: the frame.
  psx_icache_fetch(ctx, a + 16);
  psx_unit_interlock_step(ctx, bit(kSp));
  r[kSp] -= 32;
  psx_unit_interlock_step(ctx, bit(kSp) | bit(kRa));
  store_word(ctx, a + 20, r[kSp] + 24, r[kRa]);
  psx_unit_interlock_step(ctx, bit(kSp) | bit(kS1));
  store_word(ctx, a + 24, r[kSp] + 20, r[kS1]);
  psx_unit_interlock_step(ctx, bit(kSp) | bit(kS0));
  store_word(ctx, a + 28, r[kSp] + 16, r[kS0]);

  // Line a+32: the two device loads, timed only.
  psx_icache_fetch(ctx, a + 32);
  psx_mem_load_timing(ctx, kVsyncGpustatPort, 4, kS0, bit(kV0));
  r[kS0] = 0;
  psx_mem_load_timing(ctx, kVsyncTimer1Port, 4, kV0, bit(kV1));
  r[kV0] = 0;
  psx_unit_interlock_step(ctx, bit(kV1));
  r[kV1] = upper_half(timer_cache_addr);
  r[kV1] = psx_unit_read_word(ctx, timer_cache_addr, kV1, bit(kV1));

  // Line a+48: the timer delta, then the mode test (not taken for -1).
  psx_icache_fetch(ctx, a + 48);
  psx_unit_interlock_step(ctx, 0);
  psx_unit_interlock_step(ctx, bit(kV0) | bit(kV1));
  r[kV0] = r[kV0] - r[kV1];
  psx_unit_interlock_step(ctx, bit(kA0));
  psx_unit_interlock_step(ctx, bit(kV0) | bit(kS1));
  r[kS1] = r[kV0] & 0xFFFFu;
  block_end(ctx, a + 64);

  // Line a+64: the counter, loaded in the jump's delay slot.
  psx_icache_fetch(ctx, a + 64);
  psx_unit_interlock_step(ctx, bit(kV0));
  r[kV0] = upper_half(counter_addr);
  psx_unit_interlock_step(ctx, 0);
  r[kV0] = psx_unit_read_word(ctx, counter_addr, kV0, bit(kV0));
  block_end(ctx, a + 304);

  // Lines a+304 and a+320: the epilogue.
  psx_icache_fetch(ctx, a + 304);
  r[kRa] = psx_unit_read_word(ctx, r[kSp] + 24, kRa, bit(kSp));
  r[kS1] = psx_unit_read_word(ctx, r[kSp] + 20, kS1, bit(kSp));
  r[kS0] = psx_unit_read_word(ctx, r[kSp] + 16, kS0, bit(kSp));
  psx_unit_interlock_step(ctx, bit(kRa));
  uint32_t target = r[kRa];
  psx_icache_fetch(ctx, a + 320);
  psx_unit_interlock_step(ctx, bit(kSp));
  r[kSp] += 32;
  block_end(ctx, target);
  ctx->pc = target;

  int32_t d = g_sched.codegen_depth;
  if (d > 0) g_sched.codegen_depth = --d;
  if (d == 0) psx_unit_flush_cycles();
}

}  // namespace

// ---- Configuration, sites and switches ----

void psx_vsync_query_configure(uint32_t routine, uint32_t counter_addr, uint32_t gpustat_ptr_addr,
                               uint32_t timer_ptr_addr, uint32_t timer_cache_addr) {
  g_vsync_skip.config = {routine, counter_addr, gpustat_ptr_addr, timer_ptr_addr, timer_cache_addr};
}

void psx_vsync_add_horizon_site(uint32_t return_address) { site_add(g_vsync_skip.horizon, return_address); }
void psx_vsync_add_extra_horizon_site(uint32_t return_address) { site_add(g_vsync_skip.extra, return_address); }

uint32_t psx_vsync_set_enabled(int flag) { return g_vsync_skip.enabled = flag != 0 ? 1 : 0; }
uint32_t psx_vsync_set_horizon(int flag) { return g_vsync_skip.horizon_enabled = flag != 0 ? 1 : 0; }
uint32_t psx_vsync_set_extra_horizon(int flag) { return g_vsync_skip.extra_horizon_enabled = flag != 0 ? 1 : 0; }
uint32_t psx_vsync_set_horizon_any(int flag) { return g_vsync_skip.horizon_any = flag != 0 ? 1 : 0; }

// ---- The hook ----

int psx_vsync_query_hook(GuestCpuContext* ctx, uint32_t a) {
  const VsyncQueryConfig& c = g_vsync_skip.config;
  if (c.routine == 0 || c.routine != a) return 0;
  return psx_vsync_query_skip(ctx, a, c.counter_addr, c.gpustat_ptr_addr, c.timer_ptr_addr, c.timer_cache_addr);
}

int psx_vsync_query_skip(GuestCpuContext* ctx, uint32_t a, uint32_t counter_addr, uint32_t gpustat_ptr_addr,
                         uint32_t timer_ptr_addr, uint32_t timer_cache_addr) {
  VsyncSkipState& v = g_vsync_skip;
  VsyncStats& st = v.stats;
  st.calls++;
  if (v.enabled == 0 || ctx->gpr[kA0] != 0xFFFFFFFFu) {
    st.fallback_mode++;
    return 0;
  }
  if (psx_precise_slice_active()) {
    st.fallback_diagnostic++;
    return 0;
  }
  if (ctx->mem.read32(gpustat_ptr_addr) != kVsyncGpustatPort ||
      ctx->mem.read32(timer_ptr_addr) != kVsyncTimer1Port) {
    st.fallback_layout++;
    return 0;
  }
  st.handled++;

  uint32_t ra = ctx->gpr[kRa];
  bool main_site = site_listed(v.horizon, ra);
  bool extra_site = !main_site && site_listed(v.extra, ra);
  if (v.horizon_enabled != 0 && psx_cdrom_is_loading() != 0 &&
      (v.horizon_any != 0 || main_site || (extra_site && v.extra_horizon_enabled != 0)))
    horizon_skip(extra_site);

  mode_minus_one_path(ctx, a, counter_addr, gpustat_ptr_addr, timer_ptr_addr, timer_cache_addr);
  return 1;
}

// ---- Statistics ----

int psx_vsync_stats_json(char* buffer, size_t size) {
  const VsyncSkipState& v = g_vsync_skip;
  const VsyncStats& s = v.stats;
  if (buffer == nullptr || size == 0) return 0;
  int n = std::snprintf(
      buffer, size,
      "\"enabled\":%d,\"horizon_enabled\":%d,\"extra_horizon_enabled\":%d,\"horizon_any\":%d,\"calls\":%llu,"
      "\"handled\":%llu,\"fallback_mode\":%llu,\"fallback_diagnostic\":%llu,\"fallback_layout\":%llu,"
      "\"horizon_sites\":%u,\"horizon_hits\":%llu,\"horizon_cycles\":%llu,\"extra_horizon_sites\":%u,"
      "\"extra_horizon_hits\":%llu,\"extra_horizon_cycles\":%llu",
      int(v.enabled), int(v.horizon_enabled), int(v.extra_horizon_enabled), int(v.horizon_any),
      (unsigned long long)s.calls, (unsigned long long)s.handled, (unsigned long long)s.fallback_mode,
      (unsigned long long)s.fallback_diagnostic, (unsigned long long)s.fallback_layout, v.horizon.count,
      (unsigned long long)s.horizon_hits, (unsigned long long)s.horizon_cycles, v.extra.count,
      (unsigned long long)s.extra_horizon_hits, (unsigned long long)s.extra_horizon_cycles);
  if (n < 0) return 0;
  return size_t(n) < size ? n : int(size - 1);
}

void psx_vsync_horizon_stats(uint64_t* out_hits, uint64_t* out_cycles) {
  const VsyncStats& s = g_vsync_skip.stats;
  if (out_hits != nullptr) *out_hits = s.horizon_hits + s.extra_horizon_hits;
  if (out_cycles != nullptr) *out_cycles = s.horizon_cycles + s.extra_horizon_cycles;
}

void psx_vsync_skip_reset_for_tests() { g_vsync_skip = VsyncSkipState{}; }
