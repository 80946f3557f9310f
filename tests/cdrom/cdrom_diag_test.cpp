// CD-ROM diagnostic rings: the trace ring's wrap, a timing record that has
// left the ring, the timing window's statistics (empty and after a read),
// the sector dump's bounds, the command history and the snapshot.
#include "cdrom/cdrom_diag.h"

#include <gtest/gtest.h>

#include <string>

#include "cdrom/cdrom_internal.h"
#include "tests/support/cdrom_bus.h"
#include "tests/support/machine.h"

namespace {

struct CdDiag : ::testing::Test {
  void SetUp() override { test_reset_machine(); }
};

std::string timing_json() {
  char b[2048];
  const int n = psx_cdrom_timing_json(b, sizeof b);
  EXPECT_GT(n, 0);
  EXPECT_LT(size_t(n), sizeof b);
  return b;
}

TEST_F(CdDiag, TraceRingWrapsAfterItsSize) {
  psx_cdrom_trace_clear();
  for (uint32_t i = 0; i < kCdTraceRingSize + 1; i++) (void)psx_cdrom_read_register(0x1F801800);
  const CdTraceRecord* ring = nullptr;
  EXPECT_EQ(psx_cdrom_trace_ring(&ring), uint64_t(kCdTraceRingSize) + 1);
  EXPECT_EQ(ring[0].seq, uint64_t(kCdTraceRingSize));
  EXPECT_EQ(ring[0].kind, 'R');
  EXPECT_EQ(ring[0].val, 0x18u);
  EXPECT_EQ(ring[1].seq, 1u);
}

TEST_F(CdDiag, TimingRecordsLeaveTheRing) {
  for (uint32_t i = 0; i < kCdTimingRingSize + 2; i++) cdrom_timing_append(i, i, int32_t(i));
  CdTimingRecord r;
  EXPECT_EQ(psx_cdrom_timing_record(1, &r), 0) << "4,097 records old";
  ASSERT_EQ(psx_cdrom_timing_record(2, &r), 1);
  EXPECT_EQ(r.lba, 2);
  EXPECT_EQ(psx_cdrom_timing_record(kCdTimingRingSize + 2, &r), 0) << "not written yet";
  EXPECT_EQ(psx_cdrom_timing_record(-1, &r), 0);
  EXPECT_EQ(psx_cdrom_timing_record(2, nullptr), 0);
}

TEST_F(CdDiag, TimingWindowStatistics) {
  psx_cdrom_timing_reset();
  EXPECT_NE(timing_json().find("\"stream_starts\":0,\"records\":0,\"dropped\":0,\"data_sectors\":0,"
                               "\"schedule_exact\":0,\"schedule_early\":0,\"schedule_late\":0,"
                               "\"late_cycles_avg\":0"),
            std::string::npos)
      << timing_json();
  // Two sectors of a real read: due on time, armed at once, raised 5,000 later.
  psx_cdrom_init(cd_write_bin_cue(test_temp_dir(), 10, 1).c_str());
  cd_command(0x0E, {0x80});
  cd_ack();
  cd_command(0x06);
  cd_ack();
  for (int i = 0; i < 2; i++) {
    ASSERT_GE(cd_run_until_flag(1, 1000000), 0);
    cd_step(5000);
    cd_ack();
  }
  const std::string j = timing_json();
  for (const char* part : {"\"stream_starts\":1,", "\"records\":2,", "\"data_sectors\":2,", "\"schedule_exact\":2,",
                           "\"irq_armed\":2,", "\"arm_delay_max\":0,", "\"intc_exposed\":2,",
                           "\"exposure_delay_avg\":5000,", "\"read_start_count\":1,", "\"read_start_cycles\":451584,",
                           "\"latency_upper_cycles\":451584"})
    EXPECT_NE(j.find(part), std::string::npos) << part << " in " << j;
}

TEST_F(CdDiag, SectorDumpStopsAtTheLastSector) {
  g_cdrom.last_size = 2048;
  for (int i = 0; i < 2048; i++) g_cdrom.last_sector[i] = uint8_t(i);
  uint8_t out[100];
  CdSectorDumpInfo info;
  EXPECT_EQ(psx_cdrom_sector_dump(2000, 100, out, &info), 48u);
  EXPECT_EQ(out[0], uint8_t(2000));
  EXPECT_EQ(info.last_size, 2048);
  EXPECT_EQ(psx_cdrom_sector_dump(2048, 100, out, nullptr), 0u);
  EXPECT_EQ(psx_cdrom_sector_dump(0, 100, nullptr, &info), 0u);
}

TEST_F(CdDiag, CommandHistoryAndSnapshot) {
  cd_command(0x19, {0x20});
  cd_command(0x01);  // queued behind the Test's INT3
  const CdCommandRecord* h = nullptr;
  ASSERT_EQ(psx_cdrom_command_history(&h), 2u);
  EXPECT_EQ(h[0].kind, 'C');
  EXPECT_EQ(h[0].param_count, 1);
  EXPECT_EQ(h[0].params[0], 0x20);
  EXPECT_EQ(h[0].response_count, 4);
  EXPECT_EQ(h[0].response[0], 0x94);
  EXPECT_EQ(h[1].kind, 'Q');
  EXPECT_EQ(h[1].cmd, 0x01);
  CdSnapshot s;
  psx_cdrom_snapshot(&s);
  psx_cdrom_snapshot(nullptr);
  EXPECT_EQ(s.busy, 1);
  EXPECT_EQ(s.queued_cmd, 0x01);
  EXPECT_EQ(s.irq_flag, 3);
  EXPECT_EQ(s.irq_delay, 5000);
  EXPECT_EQ(s.last_lba, -1);
  EXPECT_EQ(s.has_disc, 0);
}

}  // namespace
