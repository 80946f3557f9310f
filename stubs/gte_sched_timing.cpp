// Stand-in for the scheduler's GTE timing until the bus/scheduler issue
// builds the scheduler (which replaces this file): there is no guest clock
// yet, so starting a command charges nothing.  The latency table is the
// scheduler's real one, so callers already see the right costs.
#include "core/guest_context.h"
#include "core/sched_gte_timing.h"

uint64_t psx_sched_gte_start(GuestCpuContext* ctx, uint32_t) { return ctx->gte_deadline; }

uint32_t psx_sched_gte_cycles(uint32_t command) {
  static constexpr uint8_t kCycles[64] = {
      14, 14, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 5, 0, 0, 0,     // 0x00-0x0F
      7, 7, 7, 18, 12, 0, 43, 0, 0, 0, 7, 16, 10, 0, 13, 0,  // 0x10-0x1F
      29, 0, 0, 0, 0, 0, 0, 0, 4, 7, 16, 0, 0, 4, 4, 0,      // 0x20-0x2F
      22, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 38,      // 0x30-0x3F
  };
  return kCycles[command & 0x3F];
}
