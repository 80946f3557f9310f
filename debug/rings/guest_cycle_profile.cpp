// The guest cycle profiler's ring and its CSV dump.  The sampler runs on the
// guest thread inside the scheduler, so the ring takes no lock.
#include "debug/rings/guest_cycle_profile.h"

#include <cinttypes>
#include <cstdio>

#include "codegen_abi/current_function.h"
#include "core/dispatch.h"
#include "core/function_trace.h"
#include "core/guest_context.h"
#include "core/irq_delivery.h"
#include "core/scheduler.h"
#include "debug/debug_hooks.h"
#include "overlay/overlay_native.h"
#include "platform/host_env.h"

namespace {

uint32_t g_gcp_period;  // 0 = off
uint64_t g_gcp_count;   // samples taken
GcpRecord g_gcp_ring[kGcpRingSize];

}  // namespace

uint32_t psx_gcp_init() {
  const char* v = host_env_get("PSX_GCP_PERIOD");
  uint32_t period = 4096;
  if (v != nullptr && v[0] != '\0' && !host_env_parse_u32(v, &period)) period = 4096;
  g_gcp_period = period;
  psx_sched_set_periodic(period, period != 0 ? psx_gcp_sample : nullptr);
  return period;
}

void psx_gcp_sample(uint64_t cycle, uint32_t weight) {
  const GuestCpuContext* ctx = psx_debug_port_context;
  GcpRecord& r = g_gcp_ring[g_gcp_count & (kGcpRingSize - 1)];
  r = {cycle,
       psx_frame_counter(),
       0,
       psx_current_function.load(),
       ctx != nullptr ? ctx->gpr[31] : 0,
       psx_overlay_current_entry(),
       psx_current_func.load(),
       weight,
       uint8_t(psx_exec_phase.load()),
       uint8_t(psx_irq_in_handler() != 0 ? 1 : 0)};
  g_gcp_count++;
}

uint32_t psx_gcp_period() { return g_gcp_period; }
uint64_t psx_gcp_count() { return g_gcp_count; }
uint32_t psx_gcp_capacity() { return kGcpRingSize; }
uint64_t psx_gcp_oldest() { return g_gcp_count < kGcpRingSize ? 0 : g_gcp_count - kGcpRingSize; }

int psx_gcp_get(uint64_t sample, GcpRecord* out) {
  if (out == nullptr || sample >= g_gcp_count || sample < psx_gcp_oldest()) return 0;
  *out = g_gcp_ring[sample & (kGcpRingSize - 1)];
  return 1;
}

int psx_gcp_write_csv(const char* path, uint32_t first_frame, uint32_t last_frame, uint64_t* rows,
                      uint64_t* weight_sum) {
  std::FILE* f = path != nullptr ? std::fopen(path, "wb") : nullptr;
  if (f == nullptr) return 0;
  std::fputs("seq,cycle,frame,weight,phase,flags,block,fn,ra,native,disp\n", f);
  uint64_t n = 0, sum = 0;
  for (uint64_t i = psx_gcp_oldest(); i < g_gcp_count; i++) {
    const GcpRecord& r = g_gcp_ring[i & (kGcpRingSize - 1)];
    if (r.frame < first_frame || r.frame > last_frame) continue;
    std::fprintf(f, "%" PRIu64 ",%" PRIu64 ",%u,%u,%u,%u,%08X,%08X,%08X,%08X,%08X\n", i, r.cycle, r.frame, r.weight,
                 unsigned(r.phase), unsigned(r.flags), r.block, r.fn, r.ra, r.native, r.disp);
    sum += r.weight;
    n++;
  }
  std::fclose(f);
  if (rows != nullptr) *rows = n;
  if (weight_sum != nullptr) *weight_sum = sum;
  return 1;
}
