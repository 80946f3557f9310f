// Load operations and access timing.
#include "core/load_timing.h"

#include <cstdlib>
#include <cstring>

#include "core/guest_context.h"
#include "core/mem_trace.h"
#include "core/memory_bus.h"
#include "core/memory_map.h"
#include "core/scheduler.h"
#include "debug/debug_hooks.h"
#include "devices/dma.h"
#include "overlay/datashard.h"
#include "platform/host_env.h"

int32_t g_load_delay_cached = -1;

namespace {

constinit EnvSwitch kLoadDelay{"PSX_LOAD_DELAY", EnvRule::kNotLeadingZero, true};
constinit EnvSwitch kMmioWait{"PSX_MMIO_WAIT", EnvRule::kNotLeadingZero, true};
int64_t g_poll_proof = -1;  // -1 not read; else the PSX_POLL_PROOF cycles (0 = off)

uint32_t poll_proof() {
  if (g_poll_proof < 0) {
    // Decimal leading digits; anything else (or a value <= 0) is off.
    const char* v = host_env_get("PSX_POLL_PROOF");
    long n = (v != nullptr && v[0] != '\0') ? std::strtol(v, nullptr, 10) : 0;
    g_poll_proof = n > 0 ? (n > 0xFFFFFFFFL ? 0xFFFFFFFFL : n) : 0;
  }
  return uint32_t(g_poll_proof);
}

// Access cost of an I/O register (PSX_MMIO_WAIT on).
uint32_t io_cost(uint32_t p, uint32_t width) {
  if ((p & 0x1F803C00u) == 0x1F801C00u) return width == 4 ? 36 : 16;  // SPU
  if ((p & 0x1F803FF0u) == 0x1F801800u) return 6 * width;              // CD-ROM
  if ((p & 0x1F803FF8u) == 0x1F801810u || (p & 0x1F803FF8u) == 0x1F801820u ||
      (p & 0x1F803FE0u) == 0x1F801040u || (p & 0x1F803FF8u) == 0x1F801070u ||
      (p & 0x1F803F80u) == 0x1F801080u || p < 0x1F801024u || (p & 0x1F803FC0u) == 0x1F801100u)
    return 1;
  return 0;
}

void commit_maybe_scaled(uint32_t c) {
  if (g_sched.clock_ratio != kClockRatioOne) psx_sched_commit_scaled(c);
  else psx_sched_commit(c);
}

// Whether a load may read RAM directly (no trace, capture, recorder or DMA).
inline bool direct_ok(uint32_t address) {
  return g_memtrace.replay == 0 && g_memtrace.state == 0 && address < 0xC0000000u &&
         psx_datashard_capture_armed == 0 && psx_framerec_armed == 0 && g_dma.dma_depth <= 0;
}

}  // namespace

int load_delay_enabled() {
  g_load_delay_cached = kLoadDelay.on() ? 1 : 0;
  return g_load_delay_cached;
}

void psx_mem_load_timing(GuestCpuContext* ctx, uint32_t address, uint32_t width, uint32_t dest, uint32_t mask) {
  if (!load_delay_on()) return;
  uint8_t* cd = ctx->load_countdown;
  if (cd[ctx->stalled_reg] != 0) cd[ctx->stalled_reg]--;
  else psx_sched_charge_cycles(1);
  for (uint32_t m = mask & ~1u; m != 0; m &= m - 1) cd[__builtin_ctz(m)] = 0;
  uint32_t index = ctx->pending_load_reg == dest ? 0 : ctx->pending_load_reg;
  cd[index] = uint8_t(ctx->pending_load_delay);
  ctx->last_load_reg = uint8_t(index);
  ctx->stalled_reg = uint8_t(ctx->stalled_reg | (index & 31));
  ctx->pending_load_reg = kNoPendingLoad;
  psx_mem_access_timing(ctx, address & 0x1FFFFFFFu, width, 2, dest);
}

void psx_mem_access_timing(GuestCpuContext* ctx, uint32_t p, uint32_t width, uint32_t base, uint32_t dest) {
  ctx->load_countdown[ctx->stalled_reg] = 0;
  ctx->stalled_reg = 0;
  if ((p & 0x1FFFFC00u) == 0x1F800000u) {
    ctx->pending_load_delay = 0;
    ctx->pending_load_reg = uint8_t(dest);
    return;
  }
  uint32_t r = 0;
  if (p < 0x800000u) r = 3;
  else if (p >= 0x1F801000u && p <= 0x1F802FFFu && kMmioWait.on()) r = io_cost(p, width);
  ctx->pending_load_delay = base + r;
  uint32_t c = base + r + (ctx->last_load_reg == kNoPendingLoad ? 2 : 0);
  commit_maybe_scaled(c);
  ctx->pending_load_reg = uint8_t(dest);
  if (p <= 0x7FFFFFu && g_memtrace.replay == 0) {
    uint32_t extra = poll_proof();
    if (extra != 0) commit_maybe_scaled(extra);
  }
}

uint32_t psx_mem_load32(GuestCpuContext* ctx, uint32_t address, uint32_t dest, uint32_t mask) {
  psx_mem_load_timing(ctx, address, 4, dest, mask);
  return psx_mem_read32(address);
}

uint16_t psx_mem_load16(GuestCpuContext* ctx, uint32_t address, uint32_t dest, uint32_t mask) {
  psx_mem_load_timing(ctx, address, 2, dest, mask);
  return psx_mem_read16(address);
}

uint8_t psx_mem_load8(GuestCpuContext* ctx, uint32_t address, uint32_t dest, uint32_t mask) {
  psx_mem_load_timing(ctx, address, 1, dest, mask);
  uint32_t p = address & 0x1FFFFFFFu;
  if (direct_ok(address) && p <= 0x7FFFFFu) return g_ram[p & g_mem.ram_mask];
  return psx_mem_read8(address);
}

void psx_mem_load_timing_only(GuestCpuContext* ctx, uint32_t address, uint32_t dest, uint32_t mask) {
  psx_mem_load_timing(ctx, address, 4, dest, mask);
}

uint32_t psx_mem_load32_polled(GuestCpuContext* ctx, uint32_t address) {
  psx_mem_access_timing(ctx, address & 0x1FFFFFFFu, 4, 1, kNoPendingLoad);
  uint32_t p = address & 0x1FFFFFFFu;
  if (direct_ok(address) && p <= 0x7FFFFFu && (p & g_mem.ram_mask) <= g_mem.ram_mask - 3) {
    uint32_t v;
    std::memcpy(&v, g_ram + (p & g_mem.ram_mask), 4);
    return v;
  }
  return psx_mem_read32(address);
}

void psx_load_timing_reset_for_tests() {
  g_load_delay_cached = -1;
  g_poll_proof = -1;
  kLoadDelay.forget();
  kMmioWait.forget();
}
