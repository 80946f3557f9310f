// CD-ROM sector reading: INT1 timing at double speed and under the speed
// divisor and the instant budget, the hold of a fast read for a slow guest
// (held INT1, int1_lost, the 500-cycle release), a sector replacing the DMA
// source without INT1, slot sizes from raw and 2048-byte images, the
// end-of-file INT4 under auto-pause, and the warm-route tracker.
#include <gtest/gtest.h>

#include <cstring>

#include "cdrom/cdrom_controller.h"
#include "cdrom/cdrom_diag.h"
#include "cdrom/cdrom_speed.h"
#include "core/memory_bus.h"
#include "core/scheduler.h"
#include "devices/dma.h"
#include "devices/irq_controller.h"
#include "tests/support/cdrom_bus.h"
#include "tests/support/disc_builder.h"
#include "tests/support/machine.h"

namespace {

struct CdRead : ::testing::Test {
  std::string dir;
  void SetUp() override {
    test_reset_machine();
    dir = test_temp_dir();
  }
  void mount(const std::string& path) {
    psx_cdrom_init(path.c_str());
    ASSERT_EQ(psx_cdrom_has_disc(), 1);
  }
  void command(uint8_t cmd, std::vector<uint8_t> params = {}) {
    cd_command(cmd, std::move(params));
    cd_ack();
  }
  // Setmode, Setloc to lba, ReadN; the INT3s acknowledged.
  void start_read(uint8_t mode, int32_t lba) {
    command(0x0E, {mode});
    cd_setloc(lba);
    cd_ack();
    command(0x06);
  }
  // One controller step to its next event (a raised, unacknowledged
  // interrupt answers 0: the scheduler then steps one cycle).
  void step_to_event() {
    const uint32_t d = psx_cdrom_cycles_to_next_event(0xFFFFFFFFu);
    ASSERT_NE(d, 0xFFFFFFFFu);
    cd_step(d == 0 ? 1 : d);
  }
  // Cycles until the next INT1 (acknowledging nothing), -1 when none came.
  int64_t next_int1() { return cd_run_until_flag(1, 20000000); }
  std::vector<uint8_t> slot_bytes() {
    const CdSlot& s = g_cdrom.slots[g_cdrom.read_slot];
    return std::vector<uint8_t>(s.data, s.data + s.size);
  }
};

std::vector<uint8_t> user_data(uint32_t count, uint32_t seed, uint32_t sector) {
  std::vector<uint8_t> all = test_pattern_sectors(count, seed);
  return std::vector<uint8_t>(all.begin() + sector * 2048, all.begin() + (sector + 1) * 2048);
}

TEST_F(CdRead, DoubleSpeedIntervalsAndTheRaise) {
  mount(cd_write_bin_cue(dir, 20, 7));
  start_read(0x80, 0);
  EXPECT_EQ(next_int1(), 451584);
  EXPECT_EQ(cd_response(), std::vector<uint8_t>{0x22});
  EXPECT_EQ(slot_bytes(), user_data(20, 7, 0));
  EXPECT_EQ(g_irq.i_stat & 4, 0u);
  cd_step(4999);
  EXPECT_EQ(g_irq.i_stat & 4, 0u);
  cd_step(1);
  EXPECT_EQ(g_irq.i_stat & 4, 4u) << "raised 5,000 cycles after posting";
  g_irq.i_stat = 0;
  cd_ack();
  EXPECT_EQ(next_int1(), 225792 - 5000);
  EXPECT_EQ(slot_bytes(), user_data(20, 7, 1));
  cd_ack();
  EXPECT_EQ(next_int1(), 225792);
  // Read by register, the sector's bytes in order.
  cd_request(0x80);
  for (int i = 0; i < 4; i++) EXPECT_EQ(psx_cdrom_read_register(0x1F801802), user_data(20, 7, 2)[i]);
}

TEST_F(CdRead, SpeedDivisorAndInstantBudgetShortenThePeriod) {
  const struct {
    int divisor, rate;
    int64_t first, then;
  } cases[] = {
      {1, 32, 451584, 225792},
      {2, 32, 225792, 112896},
      {0, 32, 17640, 17640},
      {0, 4096, 500, 500},  // 564,480 / 4096 = 137: the floor
  };
  const std::string disc = cd_write_bin_cue(dir, 20, 1);
  for (const auto& c : cases) {
    test_reset_machine();
    psx_cdrom_init(disc.c_str());
    psx_cdrom_set_speed_divisor(c.divisor);
    psx_cdrom_set_instant_rate(c.rate);
    EXPECT_EQ(g_cdrom.speed_divisor, 1) << "the BIOS boot reads at the real rate";
    psx_cdrom_apply_speed_divisor();
    start_read(0x80, 0);
    EXPECT_EQ(next_int1(), c.first) << c.divisor << "/" << c.rate;
    cd_ack();
    EXPECT_EQ(next_int1(), c.then) << c.divisor << "/" << c.rate;
  }
}

TEST_F(CdRead, FastReadWaitsForASlowGuestThenHoldsTheInterrupt) {
  mount(cd_write_bin_cue(dir, 20, 2));
  psx_cdrom_set_speed_divisor_now(4);
  start_read(0x80, 0);
  ASSERT_EQ(next_int1(), 112896);  // 451,584 / 4
  // Not acknowledged and no DMA armed: four periods of 56,448 cycles are
  // spent waiting (one real sector, 225,792), then the sector is read and
  // its INT1 held.
  const uint64_t t = g_sched.counter;
  while (g_cdrom.int1_pended == 0 && !HasFatalFailure()) step_to_event();
  EXPECT_EQ(g_sched.counter - t, 5u * 56448);
  EXPECT_EQ(g_cdrom.read_hold_cycles, 225792u);
  EXPECT_EQ(g_cdrom.int1_held, 1);
  EXPECT_EQ(g_cdrom.int1_lost, 0u);
  while (g_cdrom.int1_pended == 1 && !HasFatalFailure()) step_to_event();
  EXPECT_EQ(g_cdrom.int1_lost, 1u) << "a second sector before the release replaces the held one";
  EXPECT_EQ(g_cdrom.last_lba, 2);
  // The acknowledge releases the newest held sector 500 cycles later.
  cd_ack();
  EXPECT_EQ(cd_flag(), 0);
  EXPECT_EQ(psx_cdrom_cycles_to_next_event(0xFFFFFFFFu), 500u);
  cd_step(499);
  EXPECT_EQ(cd_flag(), 0);
  cd_step(1);
  EXPECT_EQ(cd_flag(), 1);
  EXPECT_EQ(slot_bytes(), user_data(20, 2, 2));
}

TEST_F(CdRead, SectorReplacesTheDmaSourceWithoutAnInterrupt) {
  mount(cd_write_bin_cue(dir, 20, 4));
  start_read(0x80, 0);
  ASSERT_EQ(next_int1(), 451584);
  cd_request(0x80);
  (void)psx_cdrom_dma_read_word();
  // DMA channel 3 armed toward RAM: DPCR enable, then BCR and CHCR start.
  psx_mem_write32(0x1F8010F0, 0x0000B000);
  psx_mem_write32(0x1F8010B0, 0x00010000);
  psx_mem_write32(0x1F8010B4, 0x00010200);
  psx_mem_write32(0x1F8010B8, 0x11000000);
  ASSERT_EQ(psx_dma_cdrom_channel_armed(), 1);
  const uint64_t dataready = g_cdrom.dataready_count;
  cd_step(225792);
  EXPECT_EQ(g_cdrom.dataready_count, dataready) << "no new INT1";
  EXPECT_EQ(g_cdrom.int1_pended, 0u);
  EXPECT_EQ(cd_flag(), 1);
  EXPECT_EQ(g_cdrom.slots[g_cdrom.read_slot].read_pos, 0) << "DMA goes on from byte 0 of the new sector";
  uint32_t first;
  std::memcpy(&first, user_data(20, 4, 1).data(), 4);
  EXPECT_EQ(psx_cdrom_dma_read_word(), first);
}

TEST_F(CdRead, SlotBytesByImageAndMode) {
  const std::string raw = cd_write_bin_cue(dir, 20, 9);
  const std::string iso = cd_write_iso(dir, 20, 9);
  const std::vector<uint8_t> data = user_data(20, 9, 3);
  const struct {
    const char* name;
    const std::string* path;
    uint8_t mode;
    size_t size;
  } cases[] = {
      {"raw, 2048", &raw, 0x80, 2048},
      {"raw, whole sector", &raw, 0xA0, 2340},
      {"iso, 2048", &iso, 0x80, 2048},
      {"iso, whole sector", &iso, 0xA0, 2060},
  };
  for (const auto& c : cases) {
    test_reset_machine();
    psx_cdrom_init(c.path->c_str());
    start_read(c.mode, 3);
    ASSERT_EQ(next_int1(), 451584) << c.name;
    const std::vector<uint8_t> b = slot_bytes();
    ASSERT_EQ(b.size(), c.size) << c.name;
    EXPECT_EQ(psx_cdrom_sector_words(), (c.size + 3) / 4) << c.name;
    const size_t at = c.size == 2048 ? 0 : 12;
    EXPECT_TRUE(std::equal(data.begin(), data.end(), b.begin() + long(at))) << c.name;
    if (c.size != 2048) {
      EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 4), (std::vector<uint8_t>{0x00, 0x02, 0x03, 0x02}))
          << c.name << ": BCD header of LBA 3 and mode 2";
      const std::vector<uint8_t> subheader(b.begin() + 4, b.begin() + 12);
      EXPECT_EQ(subheader, c.size == 2340 ? (std::vector<uint8_t>{0, 0, 8, 0, 0, 0, 8, 0})
                                          : std::vector<uint8_t>(8, 0))
          << c.name;
    }
  }
}

TEST_F(CdRead, EndOfFileUnderAutoPause) {
  std::vector<uint8_t> raw = test_raw_sectors(test_pattern_sectors(10, 5));
  raw[2352 * 1 + 18] = 0x84 | 0x08;  // sector 1: end of file
  const std::string disc = cd_write_raw_disc(dir, raw, "eof");
  // Acknowledged in time: the end-of-file sector posts INT4 and reading stops.
  mount(disc);
  start_read(0x82, 0);
  ASSERT_EQ(next_int1(), 451584);
  cd_ack();
  EXPECT_EQ(cd_run_until_flag(4, 1000000), 225792);
  EXPECT_EQ(g_cdrom.reading, 0u);
  // Not acknowledged: the INT4 follows the first event after the acknowledge.
  test_reset_machine();
  mount(disc);
  start_read(0x82, 0);
  ASSERT_EQ(next_int1(), 451584);
  cd_step(225792);
  EXPECT_EQ(g_cdrom.reading, 0u);
  EXPECT_EQ(cd_flag(), 1);
  cd_ack();
  cd_step(1);
  EXPECT_EQ(cd_flag(), 4);
  EXPECT_EQ(cd_response(), std::vector<uint8_t>{0x22});
}

TEST_F(CdRead, UnreadableSectorsComeAsZeros) {
  mount(cd_write_bin_cue(dir, 4, 1));
  start_read(0x80, 10);  // beyond the image
  ASSERT_EQ(next_int1(), 451584);
  EXPECT_EQ(slot_bytes(), std::vector<uint8_t>(2048, 0));
}

TEST_F(CdRead, WarmRouteMatchesAndEnds) {
  mount(cd_write_bin_cue(dir, 20, 1));
  const uint32_t entries[] = {5, 9};
  EXPECT_FALSE(psx_cdrom_add_warm_route(-1, entries, 2, 100));
  EXPECT_FALSE(psx_cdrom_add_warm_route(3, entries, 0, 100));
  ASSERT_TRUE(psx_cdrom_add_warm_route(3, entries, 2, 1000));
  cd_setloc(3);
  cd_ack();
  EXPECT_EQ(g_cdrom.route_armed, 1);
  cd_setloc(5);
  cd_ack();
  EXPECT_EQ(g_cdrom.route_active, 1);
  EXPECT_EQ(g_cdrom.route_matches, 1u);
  command(0x06);
  EXPECT_EQ(g_cdrom.read_delay, 564) << "564,480 / 1000 sectors a frame";
  ASSERT_EQ(next_int1(), 564);
  // While the guest has not acknowledged, the route waits for it: only the
  // interrupt's raise is ahead.
  EXPECT_EQ(psx_cdrom_cycles_to_next_event(0xFFFFFFFFu), 5000u);
  cd_ack();
  ASSERT_EQ(next_int1(), 564);
  EXPECT_EQ(g_cdrom.route_sectors, 2u);
  cd_ack();
  cd_setloc(9);
  cd_ack();
  EXPECT_EQ(g_cdrom.route_active, 1);
  cd_setloc(12);
  cd_ack();
  EXPECT_EQ(g_cdrom.route_active, 0);
  EXPECT_EQ(g_cdrom.route_mismatches, 1u);
  char json[512];
  ASSERT_GT(psx_cdrom_warm_route_json(json, sizeof json), 0);
  EXPECT_NE(std::string(json).find("\"active_route\":-1,\"arm_lba\":3,\"route_entries\":2"), std::string::npos)
      << json;
}

}  // namespace
