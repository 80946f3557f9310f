// The guest cycle profiler, the phase profiler's sample step and hot tables,
// and the frame latency ring's reports.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "codegen_abi/current_function.h"
#include "core/dispatch.h"
#include "core/guest_context.h"
#include "core/scheduler.h"
#include "debug/phase_profiler.h"
#include "debug/rings/frame_latency.h"
#include "debug/rings/guest_cycle_profile.h"
#include "debug/trace_arming.h"
#include "frontend/frame_count.h"
#include "platform/host_env.h"
#include "tests/support/machine.h"

namespace {

TEST(GuestCycleProfile, PeriodFromTheEnvironment) {
  struct Case {
    const char* value;
    uint32_t period;
  } cases[] = {{nullptr, 4096}, {"", 4096}, {"0x1000", 4096}, {"010", 8}, {"0", 0}, {"250", 250}};
  for (const Case& c : cases) {
    test_reset_machine();
    if (c.value != nullptr) host_env_set("PSX_GCP_PERIOD", c.value);
    else host_env_unset("PSX_GCP_PERIOD");
    EXPECT_EQ(psx_gcp_init(), c.period) << (c.value ? c.value : "unset");
    EXPECT_EQ(g_sched.periodic_period, c.period);
    EXPECT_EQ(g_sched.periodic_callback != nullptr, c.period != 0);
  }
}

TEST(GuestCycleProfile, SchedulerStepAcrossThreePeriodsGivesWeightThree) {
  test_reset_machine();
  host_env_set("PSX_GCP_PERIOD", "100");
  GuestCpuContext ctx{};
  ctx.gpr[31] = 0x80030000u;
  psx_diag_bind_cpu_context(&ctx);
  ASSERT_EQ(psx_gcp_period(), 100u);
  psx_current_func = 0x80010000u;
  psx_current_function = 0x80020000u;
  psx_exec_phase = 3;
  psx_sched_commit(10);
  psx_sched_commit(340);
  ASSERT_EQ(psx_gcp_count(), 1u);
  GcpRecord r{};
  ASSERT_EQ(psx_gcp_get(0, &r), 1);
  EXPECT_EQ(r.cycle, 350u);
  EXPECT_EQ(r.weight, 3u);
  EXPECT_EQ(r.disp, 0x80010000u);
  EXPECT_EQ(r.fn, 0x80020000u);
  EXPECT_EQ(r.ra, 0x80030000u);
  EXPECT_EQ(r.phase, 3u);
  EXPECT_EQ(psx_gcp_get(1, &r), 0);
}

TEST(GuestCycleProfile, RingAgeAndCsv) {
  test_reset_machine();
  for (uint32_t i = 0; i < kGcpRingSize + 1; i++) psx_gcp_sample(i, 1);
  GcpRecord r{};
  EXPECT_EQ(psx_gcp_oldest(), 1u);
  EXPECT_EQ(psx_gcp_get(0, &r), 0) << "524,289 behind the counter";
  EXPECT_EQ(psx_gcp_get(1, &r), 1);

  test_reset_machine();
  const std::string path = test_temp_dir() + "/gcp.csv";
  uint64_t rows = 9, weight = 9;
  ASSERT_EQ(psx_gcp_write_csv(path.c_str(), 5, 4, &rows, &weight), 1);
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  EXPECT_EQ(s.str(), "seq,cycle,frame,weight,phase,flags,block,fn,ra,native,disp\n");
  EXPECT_EQ(rows, 0u);
  EXPECT_EQ(weight, 0u);
  EXPECT_EQ(psx_gcp_write_csv((test_temp_dir() + "/no/gcp.csv").c_str(), 0, 9, nullptr, nullptr), 0);
}

TEST(GuestCycleProfile, CsvRowsInFrameRange) {
  test_reset_machine();
  psx_frame_count = 7;
  psx_current_func = 0x8001ABCDu;
  psx_gcp_sample(1000, 2);
  psx_frame_count = 8;
  psx_gcp_sample(2000, 5);
  const std::string path = test_temp_dir() + "/gcp.csv";
  uint64_t rows = 0, weight = 0;
  ASSERT_EQ(psx_gcp_write_csv(path.c_str(), 7, 7, &rows, &weight), 1);
  std::ifstream f(path);
  std::stringstream s;
  s << f.rdbuf();
  EXPECT_EQ(s.str(),
            "seq,cycle,frame,weight,phase,flags,block,fn,ra,native,disp\n"
            "0,1000,7,2,0,0,00000000,00000000,00000000,00000000,8001ABCD\n");
  EXPECT_EQ(rows, 1u);
  EXPECT_EQ(weight, 2u);
}

TEST(PhaseProfiler, SamplesCountPerSecondAndPhase) {
  test_reset_machine();
  psx_exec_phase = 1;
  for (uint64_t ms = 2000; ms < 4000; ms++) psx_phase_profiler_sample(ms);
  const PhaseBucket& b2 = g_phase_profile.buckets[2];
  const PhaseBucket& b3 = g_phase_profile.buckets[3];
  EXPECT_EQ(b2.second, 2u);
  EXPECT_EQ(b2.samples, 1000u);
  EXPECT_EQ(b2.interp, b2.samples);
  EXPECT_EQ(b3.interp, b3.samples);
  psx_exec_phase = 3;
  psx_current_function = 0;
  psx_phase_profiler_sample(66000);  // second 66 reuses bucket 2
  EXPECT_EQ(b2.second, 66u);
  EXPECT_EQ(b2.samples, 1u);
  EXPECT_EQ(b2.statik, 1u);
  EXPECT_EQ(g_phase_profile.static_samples, 1u);
  for (const PhaseHotEntry& e : g_phase_profile.static_hot) EXPECT_EQ(e.address, 0u) << "key 0 is not counted";
  psx_current_function = 0x80010000u;
  psx_phase_profiler_sample(66001);
  psx_phase_profiler_sample(66002);
  const uint32_t slot = ((0x80010000u >> 2) * 2481u) & (kPhaseHotSlots - 1);
  EXPECT_EQ(g_phase_profile.static_hot[slot].address, 0x80010000u);
  EXPECT_EQ(g_phase_profile.static_hot[slot].count, 2u);
}

TEST(PhaseProfiler, SeventeenCollidingKeysDropOne) {
  static PhaseHotEntry table[kPhaseHotSlots];
  uint64_t drops = 0;
  // Keys whose (key >> 2) x 2481 agree modulo 4096 share one home slot.
  for (uint32_t i = 0; i < 17; i++) psx_phase_hot_note(table, &drops, 0x80000000u + (i << 14));
  EXPECT_EQ(drops, 1u);
  psx_phase_hot_note(table, &drops, 0x80000000u);
  EXPECT_EQ(drops, 1u) << "a held key still counts";
  psx_phase_hot_note(table, &drops, 0);
  EXPECT_EQ(drops, 1u);
}

TEST(FrameLatency, MarksSummaryAndFrameList) {
  test_reset_machine();
  psx_latency_mark(1);  // before the first frame: ignored
  char buffer[4096];
  psx_latency_frames_json(buffer, sizeof buffer, 0);
  EXPECT_STREQ(buffer, "[]");

  psx_latency_set_backend("opengl-with-a-long-name");
  psx_latency_set_present_mode(1);
  for (int f = 0; f < 3; f++) {
    psx_latency_begin_frame();
    psx_latency_mark(1);
    if (f != 1) {
      psx_latency_mark(2);
      psx_latency_mark(3);
    }
  }
  ASSERT_NE(psx_latency_record(1), nullptr);
  EXPECT_EQ(psx_latency_record(1)->swap_end, 0u);
  psx_latency_frames_json(buffer, sizeof buffer, 10000);
  const std::string list = buffer;
  EXPECT_EQ(list.rfind("[{\"f\":0,\"input\":0.0,", 0), 0u) << list;
  EXPECT_NE(list.find("{\"f\":1,"), std::string::npos);
  EXPECT_NE(list.find("\"swap_begin\":-1.0,\"swap_end\":-1.0}"), std::string::npos) << "frame 1 never swapped";

  psx_latency_summary_json(buffer, sizeof buffer, 10000);
  const std::string sum = buffer;
  EXPECT_EQ(sum.rfind("{\"backend\":\"opengl-with-a-l\",\"present_mode\":1,\"frames\":3,\"frame_period\":{", 0), 0u)
      << sum;
  EXPECT_NE(sum.find("\"n\":2},\"input_to_swap\""), std::string::npos) << "two periods between three frames";
  EXPECT_NE(sum.find("\"n\":2},\"swap_block\""), std::string::npos) << "frame 1 left out of input_to_swap";
  EXPECT_NE(sum.find("\"n\":3}}"), std::string::npos) << "every frame was paced";
}

TEST(FrameLatency, Percentiles) {
  test_reset_machine();
  // input_to_paced of 20 frames: 1..20 us; p50 is element 10, p95 element 19.
  for (uint64_t f = 0; f < 20; f++) {
    psx_latency_begin_frame();
    LatencyRecord* r = psx_latency_record(f);
    r->input = 1000 * (f + 1);
    r->paced = r->input + (f + 1);
  }
  char buffer[2048];
  psx_latency_summary_json(buffer, sizeof buffer, 0);
  EXPECT_NE(std::string(buffer).find("\"input_to_paced\":{\"mean_us\":10.5,\"min_us\":1.0,\"max_us\":20.0,"
                                     "\"p50_us\":11.0,\"p95_us\":20.0,\"n\":20}"),
            std::string::npos)
      << buffer;
  EXPECT_NE(std::string(buffer).find("\"frame_period\":{\"mean_us\":1000.0,"), std::string::npos) << buffer;
}

TEST(FrameLatency, HeldFrames) {
  test_reset_machine();
  for (uint32_t f = 0; f < kLatencyRingSize + 10; f++) psx_latency_begin_frame();
  EXPECT_EQ(psx_latency_record(9), nullptr);
  EXPECT_NE(psx_latency_record(10), nullptr);
  char buffer[2048];
  psx_latency_summary_json(buffer, sizeof buffer, 10000);
  EXPECT_NE(std::string(buffer).find("\"n\":4095}"), std::string::npos) << buffer;
  EXPECT_EQ(psx_latency_frames_for(0, 60), 0);
  EXPECT_EQ(psx_latency_frames_for(60, 60), 120);
  EXPECT_EQ(psx_latency_frames_for(1, 1000), 1);
  EXPECT_EQ(psx_latency_frames_for(100, 1), 720);
}

}  // namespace
