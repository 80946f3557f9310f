// The runtime's twins of the per-unit helpers, built on the scheduler's
// charging paths (core/scheduler.cpp) rather than on the inline copies, so
// that the twin tests compare two independent implementations.
#include "codegen_abi/unit_helpers_runtime.h"

#include <cstring>

#include "core/guest_context.h"
#include "core/load_timing.h"
#include "core/mem_trace.h"
#include "core/memory_map.h"
#include "core/scheduler.h"
#include "overlay/datashard.h"

RelaxedAtomic<uint32_t> psx_current_function;

void psx_unit_flush_cycles() { psx_sched_flush_pending(); }
void psx_unit_commit_cycles(uint32_t n) { psx_sched_commit(n); }
void psx_unit_charge_cycles(uint32_t n) { psx_sched_charge_cycles(n); }
void psx_unit_commit_scaled_cycles(uint32_t n) { psx_sched_commit_scaled(n); }
void psx_unit_charge_one_cycle() { psx_sched_commit_scaled(1); }

namespace {

void consume_or_charge(GuestCpuContext* ctx) {
  uint8_t& c = ctx->load_countdown[ctx->stalled_reg];
  if (c != 0) c--;
  else psx_sched_charge_cycles(1);
}

void clear_masked(GuestCpuContext* ctx, uint32_t mask) {
  for (uint32_t r = 1; r < 32; r++)
    if (mask & (1u << r)) ctx->load_countdown[r] = 0;
}

void load_step(GuestCpuContext* ctx, uint32_t dest, uint32_t mask) {
  consume_or_charge(ctx);
  clear_masked(ctx, mask);
  uint32_t q = ctx->pending_load_reg == dest ? 0 : ctx->pending_load_reg;
  ctx->load_countdown[q] = uint8_t(ctx->pending_load_delay);
  ctx->last_load_reg = uint8_t(q);
  ctx->stalled_reg = uint8_t(ctx->stalled_reg | (q & 31));
  ctx->load_countdown[ctx->stalled_reg] = 0;
  ctx->stalled_reg = 0;
  ctx->pending_load_reg = kNoPendingLoad;
  ctx->pending_load_delay = 5;
  psx_sched_charge_cycles(ctx->last_load_reg < kNoPendingLoad ? 5 : 7);
  ctx->pending_load_reg = uint8_t(dest);
}

bool fast_ok(uint32_t p) { return g_memtrace.state == 0 && psx_datashard_capture_armed == 0 && p <= 0x7FFFFFu; }

}  // namespace

void psx_unit_interlock_step(GuestCpuContext* ctx, uint32_t mask) {
  consume_or_charge(ctx);
  clear_masked(ctx, mask);
  uint32_t p = ctx->pending_load_reg;
  ctx->load_countdown[p] = uint8_t(ctx->pending_load_delay);
  ctx->last_load_reg = uint8_t(p);
  ctx->stalled_reg = uint8_t(ctx->stalled_reg | (p & 31));
  ctx->pending_load_reg = kNoPendingLoad;
}

void psx_unit_interlock_charge(GuestCpuContext* ctx, uint32_t mask) { psx_unit_interlock_step(ctx, mask); }

uint32_t psx_unit_read_word(GuestCpuContext* ctx, uint32_t address, uint32_t dest, uint32_t mask) {
  uint32_t p = address & 0x1FFFFFFFu;
  if (!fast_ok(p)) return psx_mem_load32(ctx, address, dest, mask);
  if (load_delay_on()) load_step(ctx, dest, mask);
  uint32_t off = p & g_mem.ram_mask & ~3u;
  return uint32_t(g_ram[off]) | uint32_t(g_ram[off + 1]) << 8 | uint32_t(g_ram[off + 2]) << 16 |
         uint32_t(g_ram[off + 3]) << 24;
}

uint32_t psx_unit_load_half(GuestCpuContext* ctx, uint32_t address, uint32_t dest, uint32_t mask) {
  uint32_t p = address & 0x1FFFFFFFu;
  if (!fast_ok(p)) return psx_mem_load16(ctx, address, dest, mask);
  if (load_delay_on()) load_step(ctx, dest, mask);
  uint32_t off = p & g_mem.ram_mask & ~1u;
  return uint32_t(g_ram[off]) | uint32_t(g_ram[off + 1]) << 8;
}

void psx_unit_load_timing(GuestCpuContext* ctx, uint32_t address) {
  if (g_memtrace.state != 0 || (address & 0x1F800000u) != 0 || psx_datashard_capture_armed != 0) {
    psx_mem_load16(ctx, address, 0, 0x100);
    return;
  }
  if (load_delay_on()) load_step(ctx, 0, 0x100);
}

uint32_t psx_unit_load_partial_left(GuestCpuContext* ctx, uint32_t address, uint32_t old, uint32_t dest,
                                    uint32_t mask) {
  uint32_t m = psx_unit_read_word(ctx, address & ~3u, dest, mask);
  switch (address & 3) {
    case 0: return (old & 0x00FFFFFFu) | (m << 24);
    case 1: return (old & 0x0000FFFFu) | (m << 16);
    case 2: return (old & 0x000000FFu) | (m << 8);
    default: return m;
  }
}

uint32_t psx_unit_load_partial_right(GuestCpuContext* ctx, uint32_t address, uint32_t old, uint32_t dest,
                                     uint32_t mask) {
  uint32_t m = psx_unit_read_word(ctx, address & ~3u, dest, mask);
  switch (address & 3) {
    case 0: return m;
    case 1: return (old & 0xFF000000u) | (m >> 8);
    case 2: return (old & 0xFFFF0000u) | (m >> 16);
    default: return (old & 0xFFFFFF00u) | (m >> 24);
  }
}

void psx_unit_store_partial(GuestCpuContext* ctx, uint32_t address, uint32_t value) {
  uint32_t m = ctx->mem.read32(address & ~3u);
  uint32_t out;
  switch (address & 3) {
    case 0: out = value; break;
    case 1: out = (m & 0x000000FFu) | (value << 8); break;
    case 2: out = (m & 0x0000FFFFu) | (value << 16); break;
    default: out = (m & 0x00FFFFFFu) | (value << 24); break;
  }
  ctx->mem.write32(address & ~3u, out);
}

void psx_unit_store_partial_left(GuestCpuContext* ctx, uint32_t address, uint32_t value) {
  uint32_t m = ctx->mem.read32(address & ~3u);
  uint32_t out;
  switch (address & 3) {
    case 0: out = (m & 0xFFFFFF00u) | (value >> 24); break;
    case 1: out = (m & 0xFFFF0000u) | (value >> 16); break;
    case 2: out = (m & 0xFF000000u) | (value >> 8); break;
    default: out = value; break;
  }
  ctx->mem.write32(address & ~3u, out);
}
