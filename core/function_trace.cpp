// Function trace, clamp sites and dispatch diagnostics (see the header).
// Full tables and lists drop new entries silently; only the clamp-site
// limit is reported.
#include "core/function_trace.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/text_xlate.h"
#include "codegen_abi/current_function.h"
#include "codegen_abi/game_tables.h"
#include "core/dispatch.h"
#include "core/guest_context.h"
#include "core/irq_delivery.h"
#include "core/run_from_address.h"
#include "core/run_loop.h"
#include "core/scheduler.h"
#include "debug/dispatch_diag_hooks.h"
#include "frontend/frame_count.h"
#include "mods/mod_hooks.h"
#include "platform/host_env.h"

FunctionTraceState g_fntrace;
FntraceRecord g_fntrace_ring[kFntraceRingSize];
uint32_t psx_trace_freeze_flag;

namespace {

uint32_t read_word(const GuestCpuContext* ctx, uint32_t address) { return ctx->mem.read32(address); }

void add_target(uint32_t address) {
  FunctionTraceState& t = g_fntrace;
  for (uint32_t i = 0; i < t.target_count; i++)
    if (t.targets[i] == address) return;
  if (t.target_count < kFntraceMaxTargets) t.targets[t.target_count++] = address;
}

bool traced(uint32_t address) {
  FunctionTraceState& t = g_fntrace;
  if (t.trace_all_env < 0) {
    t.trace_all_env = host_env_rule_on(EnvRule::kNonEmptyNotZero, host_env_get("PSX_FNTRACE_ALL"), false) ? 1 : 0;
  }
  if (t.trace_all_env || t.arm_all) return true;
  for (uint32_t i = 0; i < t.target_count; i++)
    if (t.targets[i] == address) return true;
  return false;
}

// Counts the table slot of a miss; nothing when 512 pairs are taken.
void count_slot(uint32_t address, uint32_t alias, uint32_t kind) {
  FunctionTraceState& t = g_fntrace;
  uint32_t base = address >> 2;
  for (uint32_t i = 0; i < 512; i++) {
    uint32_t s = base + 2 * i;
    for (uint32_t k = 0; k < 2; k++) {
      SegmissSlot& slot = t.segmiss_table[(s + k) & (kSegmissTableSize - 1)];
      if (slot.address == address) {
        slot.count++;
        return;
      }
      if (slot.address == 0) {
        slot = {address, alias, kind, 1};
        t.segmiss_unique++;
        return;
      }
    }
  }
}

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ';'; }

}  // namespace

// ---- Pre-dispatch hook ----

void psx_pre_dispatch_hook(GuestCpuContext* ctx, uint32_t address) {
  FunctionTraceState& t = g_fntrace;
  mod_plans_apply(address);
  t.disp_ring[t.disp_seq++ & (kDispRingSize - 1)] = {psx_trace_cycle_now(), address, ctx->gpr[31], ctx->gpr[29]};
  uint32_t sp = ctx->gpr[29];
  if ((sp ^ t.last_sp) > 0xFFFFu) {
    if (t.last_sp != 0) {
      uint32_t tcb = ctx->mem.read32(0x108);
      if (tcb != 0) tcb = ctx->mem.read32(tcb);
      SpRingRecord& r = t.sp_ring[t.sp_seq & (kSpRingSize - 1)];
      r = {t.sp_seq, psx_trace_cycle_now(), t.last_sp, sp, address, ctx->gpr[31], tcb, psx_frame_counter()};
      t.sp_seq++;
    }
    t.last_sp = sp;
  }
  psx_xlate_dispatch_hook(ctx, address);
  if (psx_parity_is_armed())
    psx_parity_record(0, address, ctx->gpr[31], ctx->gpr[29], address, read_word, ctx);
  if (psx_run_unwinds_raised != t.last_unwinds) {
    t.last_unwinds = psx_run_unwinds_raised;
    psx_segmiss_note(psx_current_func, ctx->gpr[29], address, ctx->gpr[31]);
  }
  if (!psx_boot_game_started() && g_dispatch.game_start != 0) psx_boot_reach_game_start(ctx, address);
  uint32_t frozen = psx_trace_freeze_flag;
  // A call through a null pointer freezes the traces after this record.
  if ((address & 0x1FFFFFFFu) < 0x40) psx_trace_freeze_flag = 1;
  if (frozen == 0 && traced(address)) {
    const uint32_t* r = ctx->gpr;
    g_fntrace_ring[t.seq & (kFntraceRingSize - 1)] = {psx_frame_counter(), address, r[31], r[4], r[5],
                                                       r[6],                r[7],    r[19], r[29]};
    t.seq++;
  }
}

// ---- Function trace ----

void psx_fntrace_arm(int64_t value) {
  if (value == -1) {
    g_fntrace.arm_all = 1;
  } else if (value == 0) {
    psx_fntrace_clear_targets();
  } else {
    add_target(uint32_t(value));
  }
}

void psx_fntrace_clear_targets() {
  g_fntrace.target_count = 0;
  g_fntrace.arm_all = 0;
}

uint32_t psx_fntrace_target_count() { return g_fntrace.target_count; }

uint32_t psx_fntrace_target(uint32_t i) { return i < g_fntrace.target_count ? g_fntrace.targets[i] : 0; }

void psx_fntrace_reset() { g_fntrace.seq = 0; }

uint64_t psx_fntrace_count() { return g_fntrace.seq; }

const FntraceRecord* psx_fntrace_record(uint64_t seq) { return &g_fntrace_ring[seq & (kFntraceRingSize - 1)]; }

void psx_fntrace_arm_from_env(const char* name) {
  const char* v = name != nullptr ? host_env_get(name) : nullptr;
  if (v == nullptr) return;
  const char* p = v;
  while (*p != '\0') {
    if (is_separator(*p)) {
      p++;
      continue;
    }
    const char* end = p;
    while (*end != '\0' && !is_separator(*end)) end++;
    size_t len = size_t(end - p);
    if (len == 3 && std::tolower(uint8_t(p[0])) == 'a' && std::tolower(uint8_t(p[1])) == 'l' &&
        std::tolower(uint8_t(p[2])) == 'l') {
      psx_fntrace_arm(-1);
    } else {
      char token[32];
      if (len < sizeof token) {
        std::memcpy(token, p, len);
        token[len] = '\0';
        char* stop = nullptr;
        long long n = std::strtoll(token, &stop, 0);
        if (stop != token && *stop == '\0') psx_fntrace_arm(n == -1 ? -1 : n == 0 ? 0 : int64_t(uint32_t(n)));
      }
    }
    p = end;
  }
}

uint32_t psx_frame_counter() { return uint32_t(psx_frame_count); }

uint64_t psx_trace_cycle_now() { return psx_sched_now(); }

// ---- Segment misses ----

uint32_t psx_segmiss_record(uint32_t address, GameEntryTest is_entry, uint32_t r31, uint32_t r29,
                            uint32_t frame) {
  if (is_entry == nullptr || is_entry(address)) return 0;
  uint32_t phys = address & 0x1FFFFFFFu;
  uint32_t alias = 0;
  if (address >= 0x20000000u) {
    if (phys != 0 && is_entry(phys)) alias = phys;
  }
  if (alias == 0) {
    uint32_t k0 = phys | 0x80000000u, k1 = phys | 0xA0000000u;
    if (k0 != address && is_entry(k0)) alias = k0;
    else if (k1 != address && is_entry(k1)) alias = k1;
  }
  if (alias == 0) return 0;
  psx_segmiss_record_bios(address, alias, r31, r29, frame, 0);
  return alias;
}

void psx_segmiss_record_bios(uint32_t address, uint32_t alias, uint32_t r31, uint32_t r29, uint32_t frame,
                             uint32_t kind) {
  FunctionTraceState& t = g_fntrace;
  t.segmiss_ring[t.segmiss_total & (kSegmissRingSize - 1)] = {t.segmiss_total, address, alias, r31, r29, frame, kind};
  t.segmiss_total++;
  count_slot(address, alias, kind);
}

uint64_t psx_dispatch_miss_total() { return g_fntrace.segmiss_total; }
uint32_t psx_dispatch_miss_unique() { return g_fntrace.segmiss_unique; }
const char* psx_dispatch_miss_kind_name(uint32_t kind) { return kind == 1 ? "bios" : "game"; }

void psx_segmiss_ring_record(uint32_t i, SegmissRecord* out) {
  if (out != nullptr) *out = g_fntrace.segmiss_ring[i & (kSegmissRingSize - 1)];
}

uint32_t psx_dispatch_miss_top(uint32_t* addresses, uint32_t* aliases, uint64_t* counts, uint32_t* kinds,
                               uint32_t n) {
  uint16_t order[kSegmissTableSize];
  uint32_t used = 0;
  for (uint32_t i = 0; i < kSegmissTableSize; i++)
    if (g_fntrace.segmiss_table[i].address != 0) order[used++] = uint16_t(i);
  const SegmissSlot* s = g_fntrace.segmiss_table;
  std::sort(order, order + used, [s](uint16_t a, uint16_t b) {
    if (s[a].count != s[b].count) return s[a].count > s[b].count;
    return s[a].address < s[b].address;
  });
  uint32_t filled = std::min(n, used);
  for (uint32_t i = 0; i < filled; i++) {
    const SegmissSlot& e = s[order[i]];
    if (addresses != nullptr) addresses[i] = e.address;
    if (aliases != nullptr) aliases[i] = e.alias;
    if (counts != nullptr) counts[i] = e.count;
    if (kinds != nullptr) kinds[i] = e.kind;
  }
  return filled;
}

// ---- Call ring ----

void psx_interp_call_ring_window(uint32_t lo, uint32_t hi) {
  g_fntrace.call_lo = lo;
  g_fntrace.call_hi = hi;
}

int32_t psx_interp_call_ring_open(GuestCpuContext* ctx, uint32_t address, uint32_t target) {
  FunctionTraceState& t = g_fntrace;
  if (address < t.call_lo || address >= t.call_hi) return -1;
  int32_t slot = int32_t(t.call_seq++ & (kCallRingSize - 1));
  CallRingRecord& r = t.call_ring[slot];
  const uint32_t* g = ctx->gpr;
  r = CallRingRecord{};
  r.cycle = psx_trace_cycle_now();
  r.frame = psx_frame_counter();
  r.jalr_pc = address;
  r.target = target;
  r.r29 = g[29];
  r.r31 = g[31];
  r.r16 = g[16];
  r.r19 = g[19];
  r.static_hits = psx_run_static_hits;
  r.blocks_run = g_dispatch.blocks_run;
  r.irq_stat5 = 0;  // the poll point's delivery statistic; none is delivered yet
  return slot;
}

void psx_interp_call_ring_close(int32_t slot, GuestCpuContext* ctx, uint32_t outcome) {
  if (slot < 0 || slot >= int32_t(kCallRingSize)) return;
  CallRingRecord& r = g_fntrace.call_ring[slot];
  const uint32_t* g = ctx->gpr;
  r.outcome = outcome;
  r.pc_after = ctx->pc;
  r.r31_after = g[31];
  r.r29_after = g[29];
  r.r16_after = g[16];
  r.r19_after = g[19];
  r.r2_after = g[2];
  r.unwind = g_run_loop.unwind_flag;
  r.pending_delivery = 0;
  r.in_handler = psx_irq_in_handler();
  r.d_static_hits = psx_run_static_hits - r.static_hits;
  r.d_blocks_run = g_dispatch.blocks_run - r.blocks_run;
  r.d_irq_stat5 = 0;
  r.current_function = psx_current_function;
}

// ---- Clamp sites ----

void psx_clamp_sites_load(const ClampSite* list, int32_t count) {
  FunctionTraceState& t = g_fntrace;
  if (list == nullptr || count <= 0) return;
  if (count > int32_t(kClampMaxSites)) {
    std::fprintf(stderr, "vantorine: [[draw_distance.clamp]] lists %d sites; keeping the first %d\n", count,
                 int(kClampMaxSites));
    count = int32_t(kClampMaxSites);
  }
  for (int32_t i = 0; i < count; i++) {
    t.clamp[i] = list[i];
    t.clamp[i].address &= 0x1FFFFFFFu;
  }
  std::sort(t.clamp, t.clamp + count, [](const ClampSite& a, const ClampSite& b) { return a.address < b.address; });
  t.clamp_count = uint32_t(count);
  t.clamp_active = t.clamp_enabled && t.clamp_count > 0;
}

void psx_clamp_set_enabled(int flag) {
  g_fntrace.clamp_enabled = flag != 0;
  g_fntrace.clamp_active = g_fntrace.clamp_enabled && g_fntrace.clamp_count > 0;
}

const ClampSite* psx_clamp_find(uint32_t address, uint32_t word) {
  const FunctionTraceState& t = g_fntrace;
  uint32_t p = address & 0x1FFFFFFFu;
  const ClampSite* end = t.clamp + t.clamp_count;
  const ClampSite* it =
      std::lower_bound(t.clamp, end, p, [](const ClampSite& s, uint32_t a) { return s.address < a; });
  if (it == end || it->address != p || it->expected != word) return nullptr;
  return it;
}

void psx_function_trace_reset_for_tests() {
  g_fntrace = FunctionTraceState{};
  psx_trace_freeze_flag = 0;
}
