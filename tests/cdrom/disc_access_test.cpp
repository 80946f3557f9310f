// Disc access layer with a programmed mod disc plan (extra track, a
// replacement track list, overlay sectors with patches), and the drive's
// disc handling: lid re-insert and its INT5, the disc list and disc
// selection, the region letters and a failed mount.
#include "cdrom/disc_access.h"

#include <gtest/gtest.h>

#include <cstring>

#include "cdrom/cdrom_controller.h"
#include "cdrom/disc_image.h"
#include "core/scheduler.h"
#include "stubs/mods_disc_plan.h"
#include "tests/support/cdrom_bus.h"
#include "tests/support/disc_builder.h"
#include "tests/support/machine.h"

extern int g_stub_savestate_disc_suffix;

namespace {

struct DiscAccess : ::testing::Test {
  std::string dir;
  void SetUp() override {
    test_reset_machine();
    dir = test_temp_dir();
    psx_cdrom_init(cd_write_bin_cue(dir, 30, 6).c_str());
    ASSERT_EQ(psx_cdrom_has_disc(), 1);
  }
  std::vector<uint8_t> run(uint8_t cmd, std::vector<uint8_t> params = {}) {
    cd_command(cmd, std::move(params));
    std::vector<uint8_t> r = cd_response();
    cd_ack();
    return r;
  }
};

TEST_F(DiscAccess, ExtraTrackOfThePlan) {
  g_stub_disc_plan.extra_track_lba = 300000;
  DiscImage* d = g_cdrom.disc;
  EXPECT_EQ(cdrom_access_track_count(d), 2);
  EXPECT_EQ(cdrom_access_track_start(d, 2), 300000u);
  EXPECT_EQ(cdrom_access_track_is_audio(d, 2), 0);
  EXPECT_EQ(run(0x13), (std::vector<uint8_t>{0x02, 0x01, 0x02}));
  EXPECT_EQ(run(0x14, {0x02}), (std::vector<uint8_t>{0x02, 0x66, 0x42}));  // MSF of 300,150: 66:42
}

TEST_F(DiscAccess, ReplacementTrackList) {
  g_stub_disc_plan.tracks = {{1000, 100, -1, 0xAB}, {1100, 50, 10, 0}, {1150, 25, -1, 0xCD}};
  g_stub_disc_plan.patches = {{10, 0, test_pattern_sectors(30, 6)[10 * 2048], 0xEE}};
  DiscImage* d = g_cdrom.disc;
  EXPECT_EQ(cdrom_access_track_count(d), 4);
  const int audio[5] = {0, 0, 1, 1, 1};
  for (int t = 1; t <= 4; t++) EXPECT_EQ(cdrom_access_track_is_audio(d, t), audio[t]) << t;
  EXPECT_EQ(cdrom_access_track_start(d, 1), 0u);
  EXPECT_EQ(cdrom_access_track_start(d, 3), 1100u);
  EXPECT_EQ(cdrom_access_leadout(d), 1175u);
  EXPECT_EQ(cdrom_access_disc_tracks(d), 1) << "the image's own count ignores the list";
  EXPECT_EQ(run(0x13), (std::vector<uint8_t>{0x02, 0x01, 0x04}));
  uint8_t b[2352];
  ASSERT_EQ(cdrom_access_read_audio(d, 1010, b, sizeof b), 1);
  EXPECT_EQ(b[100], 0xAB);
  // Entry 2 maps LBA 1100 to image sector 10, read as it stands: unpatched.
  uint8_t image_raw[2352];
  ASSERT_EQ(cdrom_access_read_audio(d, 1100, b, sizeof b), 1);
  ASSERT_TRUE(psx_disc_image_read_raw_sector(d, 10, image_raw));
  EXPECT_EQ(std::memcmp(b, image_raw, 2352), 0);
  ASSERT_EQ(cdrom_access_read_raw(d, 10, b, sizeof b), 1);
  EXPECT_EQ(b[24], 0xEE) << "a plain read is patched";
  EXPECT_EQ(cdrom_access_read_audio(d, 5000, b, sizeof b), 0) << "no entry holds it";
  EXPECT_EQ(cdrom_access_read_audio(d, 1010, b, 2351), 0) << "buffer too short";
}

TEST_F(DiscAccess, OverlaySectorsAreStillPatched) {
  std::vector<uint8_t> overlay(2 * 2048, 0x11);
  g_stub_disc_plan.overlays = {{500, 2, overlay}};
  g_stub_disc_plan.patches = {{501, 7, 0x11, 0x77}, {501, 8, 0x99, 0x55}};  // the second's old byte differs
  DiscImage* d = g_cdrom.disc;
  uint8_t data[2048], raw[2352];
  ASSERT_EQ(cdrom_access_read_data(d, 501, data, sizeof data), 1);
  EXPECT_EQ(data[7], 0x77);
  EXPECT_EQ(data[8], 0x11);
  ASSERT_EQ(cdrom_access_read_raw(d, 501, raw, sizeof raw), 1);
  EXPECT_EQ(raw[24 + 7], 0x77);
  EXPECT_EQ(raw[15], 2);
  EXPECT_EQ(raw[14], 0x51) << "BCD frame of LBA 501 + 150 = 651: 00:08:51";
  EXPECT_EQ(cdrom_access_end_lba(d), 502u) << "the overlay reaches past the image's 30 sectors";
  EXPECT_EQ(cdrom_access_read_data(d, 501, data, 2047), 0);
  EXPECT_EQ(cdrom_access_read_data(nullptr, 1, data, sizeof data), 0);
}

TEST_F(DiscAccess, QueriesWithoutAnImage) {
  EXPECT_EQ(cdrom_access_track_count(nullptr), 1);
  EXPECT_EQ(cdrom_access_disc_tracks(nullptr), 1);
  EXPECT_EQ(cdrom_access_leadout(nullptr), 0u);
  EXPECT_EQ(cdrom_access_track_start(nullptr, 1), 0u);
  EXPECT_EQ(psx_cdrom_mount_image((dir + "/missing.cue").c_str()), nullptr);
  psx_cdrom_unmount_image(nullptr);
  // A start-up mount that fails leaves the drive empty.
  psx_cdrom_init((dir + "/missing.cue").c_str());
  EXPECT_EQ(psx_cdrom_has_disc(), 0);
  EXPECT_EQ(g_cdrom.stat, 0x10);
  EXPECT_EQ(run(0x06), std::vector<uint8_t>{0x11});
}

TEST_F(DiscAccess, ReinsertWhileAnInterruptIsUnacknowledged) {
  cd_command(0x01);  // INT3 left unacknowledged
  const uint64_t t0 = g_sched.counter;
  psx_cdrom_reinsert_disc();
  EXPECT_EQ(psx_cdrom_has_disc(), 0);
  EXPECT_EQ(g_cdrom.change_int5_pending, 1);
  // Past the lid's two seconds: it stays open until the INT5 was posted.
  cd_step(70000000);
  EXPECT_EQ(g_cdrom.lid_open, 1);
  (void)cd_response();
  cd_ack();
  EXPECT_EQ(cd_flag(), 5);
  EXPECT_EQ(cd_response(), (std::vector<uint8_t>{0x11, 0x08}));
  cd_ack();
  cd_step(1);
  EXPECT_EQ(g_cdrom.lid_open, 0) << "due since cycle " << t0 + kCdLidOpenCycles;
  EXPECT_EQ(run(0x01), std::vector<uint8_t>{0x12});
  EXPECT_EQ(run(0x01), std::vector<uint8_t>{0x02});
}

TEST_F(DiscAccess, LidClosesTwoSecondsAfterTheReinsert) {
  psx_cdrom_reinsert_disc();
  EXPECT_EQ(cd_response(), (std::vector<uint8_t>{0x11, 0x08}));
  cd_ack();
  EXPECT_EQ(run(0x1A).at(0), 0x11);  // GetID: the drive is empty while open
  cd_step(33868);
  EXPECT_EQ(cd_response(), (std::vector<uint8_t>{0x19, 0x80}));
  cd_ack();
  cd_step(uint32_t(kCdLidOpenCycles - 33868 - 1));
  EXPECT_EQ(g_cdrom.lid_open, 1);
  cd_step(1);
  EXPECT_EQ(g_cdrom.lid_open, 0);
  EXPECT_EQ(psx_cdrom_has_disc(), 1);
}

TEST_F(DiscAccess, DiscListAndSelection) {
  const std::string one = cd_write_bin_cue(dir, 10, 1, "one"), two = cd_write_bin_cue(dir, 12, 2, "two");
  const char* paths[] = {one.c_str(), two.c_str()};
  psx_cdrom_set_disc_list(paths, 2, 1);
  EXPECT_EQ(psx_cdrom_disc_selected(), 1);
  for (int n : {0, 3}) {
    EXPECT_EQ(psx_cdrom_select_disc(n), 0) << n;
    EXPECT_EQ(psx_cdrom_disc_selected(), 1) << n;
    EXPECT_EQ(g_cdrom.lid_open, 0) << n << ": nothing changed";
  }
  ASSERT_EQ(psx_cdrom_select_disc(2), 1);
  EXPECT_EQ(psx_cdrom_disc_selected(), 2);
  EXPECT_EQ(g_stub_savestate_disc_suffix, 2);
  EXPECT_EQ(psx_cdrom_disc_end_lba(), 12u);
  EXPECT_EQ(psx_cdrom_disc_track_count(), 1);
  EXPECT_EQ(g_cdrom.lid_open, 1);
  // A one-entry list names no suffix.
  psx_cdrom_set_disc_list(paths, 1, 1);
  ASSERT_EQ(psx_cdrom_select_disc(1), 1);
  EXPECT_EQ(g_stub_savestate_disc_suffix, 0);
  // Nine paths keep eight; null and over-long paths are skipped.
  const std::string long_path(1024, 'x');
  const char* many[] = {"a", nullptr, long_path.c_str(), "b", "c", "d", "e", "f", "g", "h", "i"};
  psx_cdrom_set_disc_list(many, 11, 9);
  EXPECT_EQ(psx_cdrom_disc_count(), 8);
  EXPECT_EQ(psx_cdrom_disc_selected(), 0);
  EXPECT_STREQ(psx_cdrom_disc_path(2), "b");
  EXPECT_STREQ(psx_cdrom_disc_path(8), "h");
  EXPECT_EQ(psx_cdrom_disc_path(9), nullptr);
  // A failed swap leaves the drive empty.
  EXPECT_EQ(psx_cdrom_select_disc(1), 0);
  EXPECT_EQ(g_cdrom.disc, nullptr);
  EXPECT_EQ(psx_cdrom_disc_selected(), 0);
}

TEST_F(DiscAccess, RegionLettersStopAtTheTextsEnd) {
  EXPECT_EQ(std::string(g_cdrom.region, 4), "SCEA");
  psx_cdrom_set_region("SCEE-and-more");
  EXPECT_EQ(std::string(g_cdrom.region, 4), "SCEE");
  psx_cdrom_set_region("AB");
  EXPECT_EQ(std::string(g_cdrom.region, 4), std::string("AB\0\0", 4));
  psx_cdrom_set_region(nullptr);
  EXPECT_EQ(g_cdrom.region[0], 'A');
  run(0x1A);
  cd_step(33868);
  EXPECT_EQ(cd_response(), (std::vector<uint8_t>{0x02, 0x00, 0x20, 0x00, 'A', 'B', 0, 0}));
}

}  // namespace
