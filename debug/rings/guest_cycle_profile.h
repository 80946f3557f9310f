// The guest cycle profiler: every PSX_GCP_PERIOD guest cycles the scheduler
// calls the sampler, which notes where the guest is executing into a ring of
// 524,288 samples that the debug port reads or dumps as CSV.
#pragma once
#include <cstdint>

constexpr uint32_t kGcpRingSize = 0x80000;

struct GcpRecord {
  uint64_t cycle;   // guest cycle at the sample (the scheduler's)
  uint32_t frame;   // psx_frame_counter
  uint32_t block;   // current generated block (no such cell here: 0)
  uint32_t fn;      // psx_current_function: translated body running
  uint32_t ra;      // r31 of the debug port's context (0 when none)
  uint32_t native;  // native overlay function running (0 = none)
  uint32_t disp;    // psx_current_func: most recently dispatched
  uint32_t weight;  // sample periods this sample stands for
  uint8_t phase;    // psx_exec_phase
  uint8_t flags;    // 1 inside a delivered interrupt's handler
};
static_assert(sizeof(GcpRecord) == 40);

// Reads PSX_GCP_PERIOD (base prefixes; unset or empty 4096, 0 = off),
// installs the sampler into the scheduler and answers the period.
uint32_t psx_gcp_init();
void psx_gcp_sample(uint64_t cycle, uint32_t weight);
[[nodiscard]] uint32_t psx_gcp_period();
[[nodiscard]] uint64_t psx_gcp_count();
[[nodiscard]] uint32_t psx_gcp_capacity();
// First sample number still held.
[[nodiscard]] uint64_t psx_gcp_oldest();
// 1 and the record when the sample is still held, else 0.
[[nodiscard]] int psx_gcp_get(uint64_t sample, GcpRecord* out);
// Samples whose frame lies in [first_frame, last_frame] as CSV; 0 when the
// file cannot be opened.  rows and weight_sum may be null.
[[nodiscard]] int psx_gcp_write_csv(const char* path, uint32_t first_frame, uint32_t last_frame, uint64_t* rows,
                                    uint64_t* weight_sum);
