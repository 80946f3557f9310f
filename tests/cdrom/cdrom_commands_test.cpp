// CD-ROM command set: one table of first responses and second-response
// delays and bytes (motor, seek and pause timing, GetID, Test, GetTD,
// unknown commands), Setloc with ReadN, and a second response cancelled by
// a newer command.
#include <gtest/gtest.h>

#include <functional>

#include "cdrom/cdrom_controller.h"
#include "cdrom/cdrom_speed.h"
#include "core/scheduler.h"
#include "tests/support/cdrom_bus.h"
#include "tests/support/machine.h"

namespace {

struct CdCommands : ::testing::Test {
  std::string disc;
  void SetUp() override {
    test_reset_machine();
    disc = cd_write_bin_cue(test_temp_dir(), 40, 3);
  }
  void mount() { psx_cdrom_init(disc.c_str()); }
  // Runs a command and acknowledges its first response.
  std::vector<uint8_t> run(uint8_t cmd, std::vector<uint8_t> params = {}) {
    cd_command(cmd, std::move(params));
    std::vector<uint8_t> r = cd_response();
    cd_ack();
    return r;
  }
};

struct Case {
  const char* name;
  std::function<void(CdCommands&)> setup;
  uint8_t cmd;
  std::vector<uint8_t> params;
  uint8_t first_int;
  std::vector<uint8_t> first;
  int64_t second_delay;  // -1: none
  uint8_t second_int;
  std::vector<uint8_t> second;
};

TEST_F(CdCommands, ResponsesAndSecondResponseDelays) {
  auto with_disc = [](CdCommands& t) { t.mount(); };
  auto reading_at_4500 = [](uint8_t mode) {
    return [mode](CdCommands& t) {
      t.mount();
      t.run(0x0E, {mode});
      cd_setloc(4500);
      cd_ack();
      t.run(0x06);
    };
  };
  auto seek_from_0_to = [](int32_t lba) {
    return [lba](CdCommands& t) {
      t.mount();
      cd_setloc(0);
      cd_ack();
      cd_setloc(lba);
      cd_ack();
    };
  };
  const Case cases[] = {
      {"Pause at LBA 4500, double speed", reading_at_4500(0x80), 0x09, {}, 3, {0x02}, 1167180, 2, {0x02}},
      {"Pause at LBA 4500, single speed", reading_at_4500(0x00), 0x09, {}, 3, {0x02}, 2334360, 2, {0x02}},
      {"Pause while idle", with_disc, 0x09, {}, 3, {0x02}, 5000, 2, {0x02}},
      {"SeekL 17 sectors away", seek_from_0_to(17), 0x15, {}, 3, {0x42}, 1806336, 2, {0x22}},
      {"SeekL 16 sectors away", seek_from_0_to(16), 0x15, {}, 3, {0x42}, 2048, 2, {0x22}},
      {"SeekP without a disc", nullptr, 0x16, {}, 5, {0x15}, -1, 0, {}},
      {"MotorOn, divisor 0 and rate 32",
       [](CdCommands&) {
         psx_cdrom_set_speed_divisor_now(0);
         psx_cdrom_set_instant_rate(32);
       },
       0x07, {}, 3, {0x10}, 17640, 2, {0x12}},
      {"MotorOn with the motor on", with_disc, 0x07, {}, 5, {0x03, 0x20}, -1, 0, {}},
      {"Stop", with_disc, 0x08, {}, 3, {0x02}, 30000, 2, {0x00}},
      {"Init", with_disc, 0x0A, {}, 3, {0x02}, 131072, 2, {0x02}},
      {"GetID without a disc", nullptr, 0x1A, {}, 3, {0x10}, 33868, 5, {0x18, 0x80}},
      {"GetID", with_disc, 0x1A, {}, 3, {0x02}, 33868, 2, {0x02, 0x00, 0x20, 0x00, 'S', 'C', 'E', 'A'}},
      {"ReadTOC", with_disc, 0x1E, {}, 3, {0x02}, 30000000, 2, {0x02}},
      {"Test 0x20", nullptr, 0x19, {0x20}, 3, {0x94, 0x09, 0x19, 0xC0}, -1, 0, {}},
      {"Test 0x22", nullptr, 0x19, {0x22}, 3, {0x10}, -1, 0, {}},
      {"Unknown 0x1C", with_disc, 0x1C, {}, 5, {0x03}, -1, 0, {}},
      {"Getparam", [](CdCommands& t) { t.run(0x0D, {1, 2}); }, 0x0F, {}, 3, {0x10, 0x00, 0x00, 1, 2}, -1, 0, {}},
      {"GetTN", with_disc, 0x13, {}, 3, {0x02, 0x01, 0x01}, -1, 0, {}},
      {"GetTN without a disc", nullptr, 0x13, {}, 3, {0x10, 0x01, 0x01}, -1, 0, {}},
      {"GetTD lead-out", with_disc, 0x14, {0x00}, 3, {0x02, 0x00, 0x02}, -1, 0, {}},  // 40 + 150 sectors
      {"GetTD missing track", with_disc, 0x14, {0x05}, 3, {0x02, 0x00, 0x02}, -1, 0, {}},
      {"GetTD without a disc", nullptr, 0x14, {}, 5, {0x11, 0x80}, -1, 0, {}},
      {"GetlocL before any read", [](CdCommands& t) { t.mount(); }, 0x10, {}, 3,
       {0x00, 0x00, 0x00, 0x02, 0, 0, 0, 0}, -1, 0, {}},
      {"Play on a data track", with_disc, 0x03, {0x01}, 5, {0x03, 0x10}, -1, 0, {}},
  };
  for (const Case& c : cases) {
    test_reset_machine();
    if (c.setup) c.setup(*this);
    const uint8_t stat_before = g_cdrom.stat;
    const uint64_t t0 = g_sched.counter;
    cd_command(c.cmd, c.params);
    EXPECT_EQ(cd_flag(), c.first_int) << c.name;
    EXPECT_EQ(cd_response(), c.first) << c.name;
    if (c.first_int == 5) {
      EXPECT_EQ(g_cdrom.stat, stat_before) << c.name << ": errors leave stat alone";
    }
    cd_ack();
    if (c.second_delay < 0) {
      EXPECT_EQ(g_cdrom.pending_active, 0) << c.name;
      continue;
    }
    uint32_t d;
    while (g_cdrom.irq_flag == 0 && (d = psx_cdrom_cycles_to_next_event(0xFFFFFFFFu)) != 0xFFFFFFFFu)
      cd_step(d == 0 ? 1 : d);
    EXPECT_EQ(int64_t(g_sched.counter - t0), c.second_delay) << c.name;
    EXPECT_EQ(cd_flag(), c.second_int) << c.name;
    EXPECT_EQ(cd_response(), c.second) << c.name;
  }
}

TEST_F(CdCommands, GetTdOfTheLeadOutWithMoreSectors) {
  disc = cd_write_bin_cue(test_temp_dir(), 4500, 1, "long");
  mount();
  EXPECT_EQ(run(0x14, {0xAA}), (std::vector<uint8_t>{0x02, 0x01, 0x02}));  // 4650 sectors: 01:02
}

TEST_F(CdCommands, SetlocThenReadNStartsAtThatSector) {
  mount();
  cd_command(0x02, {0x00, 0x02, 0x00});
  cd_ack();
  EXPECT_EQ(g_cdrom.setloc_lba, 0);
  EXPECT_EQ(run(0x06), std::vector<uint8_t>{0x22}) << "motor on and reading";
  const int32_t delay = g_cdrom.read_delay;
  // At the target already: answered, not restarted.
  cd_step(1000);
  EXPECT_EQ(run(0x06), std::vector<uint8_t>{0x22});
  EXPECT_EQ(g_cdrom.read_delay, delay - 1000);
  // A Setloc elsewhere restarts the read there.
  cd_setloc(20);
  cd_ack();
  run(0x06);
  EXPECT_EQ(g_cdrom.read_delay, delay);
  EXPECT_EQ(g_cdrom.read_msf[2], 20);
  // Fewer than three parameters change nothing but still answer.
  EXPECT_EQ(run(0x02, {0x00, 0x04}), std::vector<uint8_t>{0x22});
  EXPECT_EQ(g_cdrom.setloc_lba, 20);
}

TEST_F(CdCommands, NewCommandCancelsAnArmedSecondResponse) {
  run(0x07);  // MotorOn without a disc: INT2 due 30,000 cycles later
  ASSERT_EQ(g_cdrom.pending_active, 1);
  cd_step(10000);
  run(0x01);
  EXPECT_EQ(g_cdrom.pending_active, 0);
  for (int i = 0; i < 10; i++) cd_step(10000);
  EXPECT_EQ(cd_flag(), 0) << "the guest never sees that INT2";
}

}  // namespace
