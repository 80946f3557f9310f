// The guest-thread trace rings: parity trace (filter, trigger, watched-word
// overlap, start-up arming), device trace, bail statistics, card read
// summary and RAM write watch, GPU timeline.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "debug/rings/bail_stats.h"
#include "debug/rings/card_watch.h"
#include "debug/rings/device_trace.h"
#include "debug/rings/gpu_timeline.h"
#include "debug/rings/parity_trace.h"
#include "debug/trace_arming.h"
#include "platform/host_env.h"
#include "tests/support/machine.h"

namespace {

std::map<uint32_t, uint32_t> g_words;  // guest words the parity reader sees
uint32_t read_word(const GuestCpuContext*, uint32_t address) {
  auto it = g_words.find(address);
  return it != g_words.end() ? it->second : 0;
}

// Guest word 0x108 points at the current-TCB word.
void set_current_tcb(uint32_t tcb) {
  g_words[0x108] = 0x80000200u;
  g_words[0x80000200u] = tcb;
}

void record(uint32_t detail) { psx_parity_record(0, 0x80010000u, 0x80020000u, 0x801FFF00u, detail, read_word, nullptr); }

TEST(ParityTrace, FilterFollowsOneTcbAndReadsItsWords) {
  test_reset_machine();
  const uint32_t watch[] = {0x80001000u};
  psx_parity_configure(0x80005000u, 0, 136, 0, watch, 1);
  psx_parity_arm(1);
  g_words[0x80001000u] = 0xCAFEu;
  g_words[0x80005000u + 136] = 0x1234u;
  g_words[0x80005000u] = 0x5678u;

  set_current_tcb(0x80006000u);  // another thread runs
  record(1);
  EXPECT_EQ(psx_parity_count(), 0u);
  EXPECT_EQ(psx_parity_current_tcb(), 0x80006000u) << "current_tcb follows every dispatch";

  set_current_tcb(0x80005000u);
  record(2);
  ParityRecord r{};
  ASSERT_EQ(psx_parity_snapshot(&r, 1), 1u);
  EXPECT_EQ(r.tcb, 0x80005000u);
  EXPECT_EQ(r.tcb_word_a, 0x1234u);
  EXPECT_EQ(r.tcb_word_b, 0x5678u);
  EXPECT_EQ(r.watch_value[0], 0xCAFEu);
  EXPECT_EQ(r.watch_value[1], 0u);
  EXPECT_EQ(r.detail, 2u);
}

TEST(ParityTrace, TriggerFreezesUntilClear) {
  test_reset_machine();
  const uint32_t watch[] = {0x80001000u};
  psx_parity_configure(0, 0x55, 0, 0, watch, 1);
  psx_parity_arm(1);
  record(1);
  record(0x55);
  EXPECT_TRUE(psx_parity_is_frozen());
  record(2);
  psx_parity_note_store(0x1000, 4, 0x80099999u);
  ParityRecord r[4]{};
  ASSERT_EQ(psx_parity_snapshot(r, 4), 2u);
  EXPECT_EQ(r[1].kind, 6u);
  EXPECT_STREQ(psx_parity_kind_name(r[1].kind), "trigger");
  EXPECT_STREQ(psx_parity_kind_name(7), "?");

  psx_parity_clear();
  EXPECT_FALSE(psx_parity_is_frozen());
  EXPECT_EQ(psx_parity_count(), 0u);
  record(3);
  ASSERT_EQ(psx_parity_snapshot(r, 4), 1u);
  EXPECT_EQ(r[0].seq, 0u);
  EXPECT_EQ(r[0].watch_writer_pc[0], 0u) << "the store while frozen was ignored";

  psx_parity_configure(0, 0, 0, 0, watch, 1);  // trigger 0: never freezes
  record(0);
  EXPECT_FALSE(psx_parity_is_frozen());
}

TEST(ParityTrace, SnapshotAfterWrapKeepsTheNewest) {
  test_reset_machine();
  psx_parity_configure(0, 0, 0, 0, nullptr, 0);
  psx_parity_arm(1);
  for (uint32_t i = 0; i < kParityRingSize + 8; i++) record(i);
  std::vector<ParityRecord> r(10);
  ASSERT_EQ(psx_parity_snapshot(r.data(), 10), 10u);
  for (uint32_t i = 0; i < 10; i++) EXPECT_EQ(r[i].seq, kParityRingSize - 2 + i);
}

TEST(ParityTrace, StoresOverlappingAWatchedWord) {
  struct Case {
    uint32_t address, width;
    bool counts;
  } cases[] = {
      {0x00001003, 1, true},   // last byte of the word
      {0x00001004, 1, false},  // the byte after it
      {0x00000FFF, 2, true},   // a halfword straddling its start
      {0x00000FFF, 0, false},  // width 0 counts as 1
      {0xA0001000, 4, true},   // another segment, same physical word
  };
  for (const Case& c : cases) {
    test_reset_machine();
    const uint32_t watch[] = {0x80001000u};
    psx_parity_configure(0, 0, 0, 0, watch, 1);
    psx_parity_arm(1);
    psx_parity_note_store(c.address, c.width, 0x80012340u);
    record(0);
    ParityRecord r{};
    ASSERT_EQ(psx_parity_snapshot(&r, 1), 1u);
    EXPECT_EQ(r.watch_writer_pc[0], c.counts ? 0x80012340u : 0u) << std::hex << c.address << " width " << c.width;
    psx_parity_clear();
  }
}

TEST(TraceArming, ParityTraceFromTheEnvironment) {
  test_reset_machine();
  host_env_set("PSX_PARITY_TRACE", "1");
  host_env_set("PSX_PARITY_TCB", "0x80001234");
  host_env_set("PSX_PARITY_WATCH", "0x80000010,,020,0x80000030,0x80000040,0x80000050,0x80000060,0x80000070");
  testing::internal::CaptureStdout();
  psx_diag_arm_traces_from_env();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "vantorine: parity trace ARMED tcb=0x80001234 trigger=0x800CD3F8 (6 watch)\n"
            "vantorine: device-event trace ARMED\n");
  EXPECT_TRUE(psx_parity_is_armed());
  EXPECT_TRUE(psx_devtrace_is_armed());
  // The sixth watched word is 0x80000060: the seventh address is dropped.
  g_words[0x80000060u] = 7;
  g_words[0x80000070u] = 8;
  set_current_tcb(0x80001234u);
  record(0);
  ParityRecord r{};
  ASSERT_EQ(psx_parity_snapshot(&r, 1), 1u);
  EXPECT_EQ(r.watch_value[5], 7u);
  EXPECT_EQ(r.watch_value[1], 0u) << "octal 020 is guest word 0x10";
}

TEST(TraceArming, SwitchesOffOrDeviceTraceAlone) {
  test_reset_machine();
  host_env_set("PSX_PARITY_TRACE", "0");
  testing::internal::CaptureStdout();
  psx_diag_arm_traces_from_env();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_FALSE(psx_parity_is_armed());
  EXPECT_FALSE(psx_devtrace_is_armed());
  host_env_set("PSX_DEVTRACE", "1");
  testing::internal::CaptureStdout();
  psx_diag_arm_traces_from_env();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "vantorine: device-event trace ARMED\n");
  EXPECT_FALSE(psx_parity_is_armed());
  EXPECT_TRUE(psx_devtrace_is_armed());
}

TEST(DeviceTrace, CountsOnlyWhileArmedAndKeepsTheNewest) {
  test_reset_machine();
  psx_devtrace_record(3, 1);
  EXPECT_EQ(psx_devtrace_count(), 0u);
  psx_devtrace_arm(1);
  for (int i = 0; i < 3; i++) psx_devtrace_record(i, 10 + i);
  std::vector<DevtraceRecord> r(4);
  ASSERT_EQ(psx_devtrace_snapshot(r.data(), 4), 3u);
  EXPECT_EQ(r[0].seq, 0u);
  EXPECT_EQ(r[2].seq, 2u);
  EXPECT_EQ(r[2].value, 12u);
  EXPECT_STREQ(psx_devtrace_source_name(r[2].source), "cdrom");
  EXPECT_STREQ(psx_devtrace_source_name(11), "?");
  EXPECT_EQ(psx_devtrace_snapshot(nullptr, 4), 0u);

  for (uint32_t i = 3; i < kDevtraceRingSize + 4; i++) psx_devtrace_record(0, 0);
  r.resize(kDevtraceRingSize);
  ASSERT_EQ(psx_devtrace_snapshot(r.data(), kDevtraceRingSize), kDevtraceRingSize);
  EXPECT_EQ(r.front().seq, 4u);
  EXPECT_EQ(r.back().seq, kDevtraceRingSize + 3);
  psx_devtrace_clear();
  EXPECT_EQ(psx_devtrace_snapshot(r.data(), 4), 0u);
}

TEST(BailStats, PairsShareBucketsAndOverflowMergesIntoHome) {
  test_reset_machine();
  uint32_t site = 1, wild = 1, unique = 1;
  uint64_t count = 1;
  psx_bail_top(&site, &wild, nullptr, nullptr, &count, &unique);
  EXPECT_EQ(site | wild | unique, 0u);
  EXPECT_EQ(count, 0u);

  psx_segmiss_note(0x80010000u, 0x801FFF00u, 0x80020000u, 0x801FFE00u);
  psx_segmiss_note(0x80010000u, 0x801FFF10u, 0x80020000u, 0x801FFE10u);
  uint32_t site_sp = 0, guest_sp = 0;
  psx_bail_top(&site, &wild, &site_sp, &guest_sp, &count, &unique);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(unique, 1u);
  EXPECT_EQ(site_sp, 0x801FFF00u) << "the bucket keeps the first sp values";
  EXPECT_EQ(guest_sp, 0x801FFE00u);
  EXPECT_EQ(g_bail_stats.first.latched, 1u);
  EXPECT_EQ(g_bail_stats.first.wild_pc, 0x80020000u);

  // (k x 1024, 0) all hash to bucket 0; bucket 0 is free, so the 17th finds
  // its 16 probes full.
  test_reset_machine();
  g_bail_stats = BailStats{};
  for (uint32_t k = 0; k < 17; k++) psx_segmiss_note(k * 1024u, 0, 0, 0);
  EXPECT_EQ(g_bail_stats.unique_keys, 16u);
  EXPECT_EQ(g_bail_stats.buckets[0].count, 2u);
  psx_bail_top(&site, nullptr, nullptr, nullptr, &count, nullptr);
  EXPECT_EQ(site, 0u);
  EXPECT_EQ(count, 2u);
}

TEST(CardReadSummary, KeepsTheFirst32UntilReset) {
  test_reset_machine();
  uint8_t data[128];
  for (int i = 0; i < 128; i++) data[i] = uint8_t(i);
  for (uint32_t i = 0; i < 33; i++) psx_card_summary_note(1, 'R', i, 0x5A, 128, i == 0 ? data : nullptr);
  const CardSummaryEntry* e = nullptr;
  ASSERT_EQ(psx_card_summary_entries(&e), 32u);
  EXPECT_EQ(e[31].sector, 31);
  EXPECT_EQ(e[0].port, 1u);
  EXPECT_EQ(e[0].status, 'R');
  EXPECT_EQ(e[0].bytes, 128u);
  EXPECT_EQ(e[0].data[15], 15u);
  EXPECT_EQ(e[1].data[0], 0u);
  psx_card_summary_reset();
  psx_card_summary_note(0, 'R', 7, 0, 128, data);
  ASSERT_EQ(psx_card_summary_entries(&e), 1u);
  EXPECT_EQ(e[0].seq, 0u);
}

TEST(RamWriteWatch, RecordsTheFirstMatchingStoreOnly) {
  test_reset_machine();
  EXPECT_EQ(psx_ramwatch_note_write(0x1000, 0xAB, 1), 0) << "not armed";
  psx_ramwatch_arm(0xAB, 11, 5, 1);
  EXPECT_EQ(psx_ramwatch_note_write(0x1000, 0xAC, 1), 0) << "other low byte: still armed";
  EXPECT_EQ(psx_ramwatch_note_write(0x1004, 0x12AB, 2), 1);
  EXPECT_EQ(psx_ramwatch_note_write(0x1008, 0xAB, 1), 0) << "one store per arming";
  const RamWatchEntry* e = nullptr;
  uint64_t total = 0;
  uint32_t next = 0;
  ASSERT_EQ(psx_ramwatch_entries(&e, &total, &next), 1u);
  EXPECT_EQ(e[0].address, 0x1004u);
  EXPECT_EQ(e[0].value, 0x12ABu);
  EXPECT_EQ(e[0].state, 11u);
  EXPECT_EQ(e[0].index, 5u);
  EXPECT_EQ(e[0].width, 2u);
  EXPECT_EQ(e[0].port, 1u);

  for (uint32_t i = 1; i < kRamWatchEntries + 1; i++) {
    psx_ramwatch_arm(1, 10, 0, 0);
    ASSERT_EQ(psx_ramwatch_note_write(i * 4, 1, 4), 1);
  }
  EXPECT_EQ(psx_ramwatch_entries(&e, &total, &next), kRamWatchEntries);
  EXPECT_EQ(total, uint64_t(kRamWatchEntries) + 1);
  EXPECT_EQ(next, 1u);
  EXPECT_EQ(e[0].seq, uint64_t(kRamWatchEntries));
}

TEST(GpuTimeline, DisableAndRecordAge) {
  test_reset_machine();
  psx_gputimeline_set_disabled(1);
  psx_gputimeline_record(4, 1, 0);
  EXPECT_EQ(psx_gputimeline_count(), 0u);
  psx_gputimeline_set_disabled(0);
  for (uint32_t i = 0; i < kGpuTimelineSize + 1; i++) psx_gputimeline_record(5, i, 0);
  GpuTimelineRecord r{};
  EXPECT_EQ(psx_gputimeline_get(0, &r), 0);
  ASSERT_EQ(psx_gputimeline_get(1, &r), 1);
  EXPECT_EQ(r.a, 1u);
  EXPECT_EQ(psx_gputimeline_get(kGpuTimelineSize + 1, &r), 0);
  EXPECT_STREQ(psx_gputimeline_kind_name(r.kind), "ll_end");
  EXPECT_STREQ(psx_gputimeline_kind_name(0), "?");
}

}  // namespace
