// BIOS event HLE, the boot skip and the call log.
#include "core/bios_hle.h"

#include "core/dispatch.h"
#include "core/guest_context.h"
#include "core/irq_delivery.h"
#include "core/memory_map.h"
#include "core/scheduler.h"
#include "overlay/bios_backend.h"

BiosCallHook psx_bios_call_hle_hook;

namespace {

constexpr uint32_t kEvcbTable = 0xA0000120u;
constexpr uint32_t kEvcbTableSize = 0xA0000124u;
constexpr uint32_t kPcbPointer = 0xA0000108u;
constexpr uint32_t kEvcbBytes = 28;
constexpr uint32_t kEvcbMaxTableBytes = 114715;  // 4,096 entries (and a partial one)
constexpr uint32_t kEvStatusDisabled = 0x1000;
constexpr uint32_t kEvStatusEnabled = 0x2000;
constexpr uint32_t kEvStatusReady = 0x4000;
constexpr uint32_t kEvModeCall = 0x1000;
constexpr uint32_t kEvModeReady = 0x2000;
constexpr uint32_t kCallLogDedupe = 8;

struct HleState {
  uint8_t kernel_calls_on;  // B0 event functions are served here
  uint8_t boot_skip_on;     // the shell entry is skipped once
  uint8_t boot_skip_done;   // the skip has happened (latch)
  uint64_t log_count;       // records written to the call log
};
HleState g_hle;
HleCallRecord g_call_log[kHleCallRingSize];

inline uint32_t rd(GuestCpuContext* ctx, uint32_t a) { return ctx->mem.read32(a); }
inline void wr(GuestCpuContext* ctx, uint32_t a, uint32_t v) { ctx->mem.write32(a, v); }

uint32_t current_tcb(GuestCpuContext* ctx) {
  uint32_t pcb = rd(ctx, kPcbPointer);
  if (pcb == 0 || (pcb & 0x1FFFFFFFu) >= psx_mem_ram_size()) return 0;
  return rd(ctx, pcb);
}

void log_call(GuestCpuContext* ctx, uint32_t kind, uint32_t function, uint32_t result, uint8_t outcome) {
  const uint32_t* r = ctx->gpr;
  const uint32_t tcb = current_tcb(ctx);
  const uint8_t in_handler = psx_irq_in_handler() != 0 ? 1 : 0;
  const uint64_t now = psx_sched_now();
  const uint64_t n = g_hle.log_count;
  const uint64_t look = n < kCallLogDedupe ? n : kCallLogDedupe;
  for (uint64_t i = 1; i <= look; i++) {
    HleCallRecord& e = g_call_log[(n - i) & (kHleCallRingSize - 1)];
    if (e.kind == kind && e.function == function && e.outcome == outcome && e.a[0] == r[4] &&
        e.a[1] == r[5] && e.a[2] == r[6] && e.a[3] == r[7] && e.ra == r[31] && e.result == result &&
        e.tcb == tcb && e.in_handler == in_handler) {
      e.occurrences++;
      e.last_cycle = now;
      return;
    }
  }
  HleCallRecord& e = g_call_log[n & (kHleCallRingSize - 1)];
  e = HleCallRecord{n, now, now, kind, function, {r[4], r[5], r[6], r[7]}, r[31], result, 1, tcb, outcome,
                    in_handler};
  g_hle.log_count++;
}

void charge(uint32_t cost) { psx_sched_commit_scaled(cost); }

// Serves one B0 event function; false when it is left to the translated BIOS.
bool serve_b0(GuestCpuContext* ctx, uint32_t function, uint32_t table, uint32_t n) {
  uint32_t* r = ctx->gpr;
  auto entry = [table](uint32_t i) { return table + kEvcbBytes * i; };
  switch (function) {
    case 0x07: {  // deliver event (class, spec)
      const uint32_t ret = g_bios_backend_active.info.deliver_event_ret;
      for (uint32_t i = 0; i < n; i++) {
        const uint32_t e = entry(i);
        if (rd(ctx, e + 4) != kEvStatusEnabled || rd(ctx, e) != r[4] || rd(ctx, e + 8) != r[5]) continue;
        const uint32_t mode = rd(ctx, e + 12);
        const uint32_t handler = rd(ctx, e + 16);
        if (mode == kEvModeCall && handler != 0 && ret != 0) {
          const uint32_t saved_ra = r[31];
          const int32_t saved_phase = psx_exec_phase;
          r[31] = ret;
          psx_exec_phase = 3;
          psx_bios_backend_call(ctx, handler, ret);
          psx_exec_phase = saved_phase;
          r[31] = saved_ra;
        } else if (mode == kEvModeReady) {
          wr(ctx, e + 4, kEvStatusReady);
        }
      }
      r[2] = 0;
      charge(12 * n + 36);
      return true;
    }
    case 0x08: {  // open event (class, spec, mode, handler)
      for (uint32_t i = 0; i < n; i++) {
        const uint32_t e = entry(i);
        if (rd(ctx, e + 4) != 0) continue;
        wr(ctx, e, r[4]);
        wr(ctx, e + 8, r[5]);
        wr(ctx, e + 12, r[6]);
        wr(ctx, e + 16, r[7]);
        wr(ctx, e + 4, kEvStatusDisabled);
        r[2] = 0xF1000000u + i;
        charge(6 * (i + 1) + 40);
        return true;
      }
      r[2] = 0xFFFFFFFFu;
      charge(6 * n + 40);
      return true;
    }
    default:
      break;
  }
  const uint32_t index = r[4] & 0xFFFF;
  if (index >= n) return false;  // outside the table: the translated BIOS decides
  const uint32_t status_at = entry(index) + 4;
  switch (function) {
    case 0x09:  // close event
      wr(ctx, status_at, 0);
      r[2] = 1;
      charge(36);
      return true;
    case 0x0B:  // test event
      if (rd(ctx, status_at) == kEvStatusReady) {
        wr(ctx, status_at, kEvStatusEnabled);
        r[2] = 1;
      } else {
        r[2] = 0;
      }
      charge(40);
      return true;
    case 0x0C:  // enable event
      if (rd(ctx, status_at) != 0) wr(ctx, status_at, kEvStatusEnabled);
      r[2] = 1;
      charge(40);
      return true;
    case 0x0D:  // disable event
      if (rd(ctx, status_at) != 0) wr(ctx, status_at, kEvStatusDisabled);
      r[2] = 1;
      charge(40);
      return true;
    default:
      return false;
  }
}

}  // namespace

void psx_hle_configure(int kernel_calls, int boot_skip) {
  const BiosImageInfo& info = g_bios_backend_active.info;
  g_hle.kernel_calls_on = kernel_calls != 0 && info.deliver_event_ret != 0;
  g_hle.boot_skip_on = boot_skip != 0 && info.shell_entry_phys != 0;
  g_hle.boot_skip_done = 0;
  psx_bios_call_hle_hook = (g_hle.kernel_calls_on || g_hle.boot_skip_on) ? psx_hle_bios_call_hook : nullptr;
}

int psx_hle_kernel_calls_enabled() { return g_hle.kernel_calls_on; }
int psx_hle_boot_skip_enabled() { return g_hle.boot_skip_on; }
int psx_hle_boot_skip_active() { return g_hle.boot_skip_on && psx_boot_game_started() == 0 ? 1 : 0; }

const char* psx_hle_mode_name() {
  return g_hle.kernel_calls_on ? "HLE (LLE fallback)" : "LLE (recompiled BIOS)";
}

int psx_hle_bios_call_hook(GuestCpuContext* ctx, uint32_t phys) {
  const uint32_t t1 = ctx->gpr[9];
  if (phys == 0xA0 || phys == 0xC0) {
    log_call(ctx, phys, t1, 0, 0);
    return 0;
  }
  if (phys == 0xB0) {
    if (g_hle.kernel_calls_on && t1 >= 0x07 && t1 <= 0x0D && t1 != 0x0A) {
      const uint32_t table = rd(ctx, kEvcbTable);
      const uint32_t size = rd(ctx, kEvcbTableSize);
      if (table != 0 && size >= kEvcbBytes && size <= kEvcbMaxTableBytes &&
          serve_b0(ctx, t1, table, size / kEvcbBytes)) {
        log_call(ctx, 0xB0, t1, ctx->gpr[2], 1);
        return 1;
      }
    }
    log_call(ctx, 0xB0, t1, 0, 0);
    return 0;
  }
  const uint32_t shell = g_bios_backend_active.info.shell_entry_phys;
  if (shell != 0 && phys == shell && g_hle.boot_skip_on && !g_hle.boot_skip_done &&
      psx_boot_game_started() == 0) {
    g_hle.boot_skip_done = 1;
    ctx->gpr[2] = 0;
    log_call(ctx, shell, 0, 0, 2);
    return 1;
  }
  return 0;
}

uint64_t psx_hle_call_log_count() { return g_hle.log_count; }

const HleCallRecord* psx_hle_call_log_get(uint64_t sequence) {
  const uint64_t n = g_hle.log_count;
  if (sequence >= n || n - sequence > kHleCallRingSize) return nullptr;
  return &g_call_log[sequence & (kHleCallRingSize - 1)];
}

void psx_bios_hle_reset_for_tests() {
  g_hle = HleState{};
  psx_bios_call_hle_hook = nullptr;
  for (HleCallRecord& r : g_call_log) r = HleCallRecord{};
}
