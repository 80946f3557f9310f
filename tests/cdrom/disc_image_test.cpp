// Disc image: geometry of track files, cue sheet layouts (INDEX 00, PREGAP,
// POSTGAP, several FILEs), data and raw reads, the read-ahead window, host
// read faults, CHD refusal, probing, and hostile inputs (random sheets and
// track files must never crash or read outside a buffer).
#include "cdrom/disc_image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/host_fs.h"
#include "tests/support/disc_builder.h"
#include "tests/support/machine.h"

namespace {

struct Image {
  DiscImage d;
  Image() { psx_disc_image_init(&d); }
  ~Image() { psx_disc_image_close(&d); }
};

std::string put(const std::string& dir, const std::string& name, const std::vector<uint8_t>& data) {
  std::string path = dir + "/" + name;
  test_write_file(path, data.data(), data.size());
  return path;
}

std::string put_text(const std::string& dir, const std::string& name, const std::string& text) {
  std::string path = dir + "/" + name;
  test_write_file(path, text.data(), text.size());
  return path;
}

std::vector<uint8_t> data_sector(DiscImage* d, uint32_t lba) {
  std::vector<uint8_t> s(2048, 0xEE);
  EXPECT_TRUE(psx_disc_image_read_data_sector(d, lba, s.data())) << "lba " << lba;
  return s;
}

TEST(DiscImage, TrackFileGeometry) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  std::vector<uint8_t> user = test_pattern_sectors(4, 1);
  std::vector<uint8_t> raw = test_raw_sectors(user);
  std::vector<uint8_t> raw_partial = raw;
  raw_partial.resize(raw.size() + 100);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool opens;
    uint32_t leadout;
    bool raw_reads;
  } cases[] = {
      {"raw.bin", raw, true, 4, true},
      {"partial.BIN", raw_partial, true, 4, true},  // sync decides; the partial sector is dropped
      {"user.iso", user, true, 4, false},
      {"user.ISO", user, true, 4, false},
      {"user.img", user, true, 4, false},
      {"tiny.car", {1, 2, 3, 4, 5}, true, 0, false},  // < 12 bytes, not a multiple of 2352
      {"empty.bin", {}, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image im;
    ASSERT_EQ(disc_image_open(&im.d, put(dir, c.name, c.bytes)), c.opens);
    EXPECT_EQ(psx_disc_image_leadout(&im.d), c.leadout);
    if (!c.opens) {
      EXPECT_FALSE(im.d.is_open);
      continue;
    }
    EXPECT_EQ(psx_disc_image_track_count(&im.d), 1);
    EXPECT_EQ(psx_disc_image_track_start(&im.d, 1), 0u);
    uint8_t s[2352];
    for (uint32_t lba = 0; lba < c.leadout; ++lba) {
      ASSERT_TRUE(psx_disc_image_read_data_sector(&im.d, lba, s));
      EXPECT_EQ(std::memcmp(s, user.data() + lba * 2048, 2048), 0);
      ASSERT_EQ(psx_disc_image_read_raw_sector(&im.d, lba, s), c.raw_reads);
      if (c.raw_reads) {
        EXPECT_EQ(std::memcmp(s, raw.data() + lba * 2352, 2352), 0);
      }
    }
    EXPECT_FALSE(psx_disc_image_read_data_sector(&im.d, c.leadout, s));
    EXPECT_FALSE(psx_disc_image_read_data_sector(&im.d, 0, nullptr));
  }
}

TEST(DiscImage, CueSheetTracksSharingOneFile) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  // Track 1: 20 data sectors; track 2: audio, INDEX 00 at 20, INDEX 01 at 170.
  std::vector<uint8_t> bin = test_raw_sectors(test_pattern_sectors(20, 3));
  std::vector<uint8_t> audio = test_audio_sectors(200, 9);
  bin.insert(bin.end(), audio.begin(), audio.end());
  put(dir, "game.bin", bin);
  Image im;
  ASSERT_TRUE(disc_image_open(&im.d, put_text(dir, "game.cue",
                                              "FILE \"game.bin\" BINARY\n"
                                              "  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                                              "  TRACK 02 AUDIO\n    INDEX 00 00:00:20\n"
                                              "    INDEX 01 00:02:20\n")));
  ASSERT_EQ(im.d.segments.size(), 2u);
  EXPECT_EQ(im.d.segments[0].start_lba, 0u);
  EXPECT_EQ(im.d.segments[0].count, 20u);
  EXPECT_EQ(im.d.segments[1].start_lba, 20u);
  EXPECT_EQ(im.d.segments[1].count, 200u);
  EXPECT_EQ(im.d.segments[1].file_sector, 20u);
  EXPECT_EQ(psx_disc_image_track_count(&im.d), 2);
  EXPECT_EQ(psx_disc_image_track_type(&im.d, 2), 1);
  EXPECT_EQ(psx_disc_image_track_pregap(&im.d, 2), 20u);
  EXPECT_EQ(psx_disc_image_track_start(&im.d, 2), 170u);
  EXPECT_EQ(psx_disc_image_track_pregap(&im.d, 1), psx_disc_image_track_start(&im.d, 1));
  EXPECT_EQ(psx_disc_image_track_start(&im.d, 7), 0u);
  EXPECT_EQ(psx_disc_image_leadout(&im.d), 220u);
  uint8_t s[2352];
  ASSERT_TRUE(psx_disc_image_read_raw_sector(&im.d, 25, s));
  EXPECT_EQ(std::memcmp(s, audio.data() + 5 * 2352, 2352), 0);
}

TEST(DiscImage, PregapPostgapAndTwoFiles) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  put(dir, "t1.bin", test_raw_sectors(test_pattern_sectors(30, 1)));
  std::vector<uint8_t> a2 = test_audio_sectors(40, 2);
  put(dir, "t2.bin", a2);
  put(dir, "t3.bin", test_audio_sectors(10, 3));
  Image im;
  ASSERT_TRUE(disc_image_open(&im.d, put_text(dir, "g.cue",
                                              "FILE \"t1.bin\" BINARY\n"
                                              "  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n"
                                              "    POSTGAP 00:00:05\n"
                                              "FILE \"t2.bin\" BINARY\n"
                                              "  TRACK 02 AUDIO\n    PREGAP 00:02:00\n"
                                              "    INDEX 01 00:00:00\n"
                                              "FILE \"t3.bin\" BINARY\n"
                                              "  TRACK 03 AUDIO\n    INDEX 00 00:00:00\n"
                                              "    INDEX 01 00:00:02\n")));
  // t1: 0..29, postgap 30..34, pregap 35..184, t2 185..224, t3 225..234.
  EXPECT_EQ(im.d.files[1].first_lba, 35u);
  EXPECT_EQ(psx_disc_image_track_pregap(&im.d, 2), 35u);
  EXPECT_EQ(psx_disc_image_track_start(&im.d, 2), 185u);
  EXPECT_EQ(im.d.files[2].first_lba, 225u);
  EXPECT_EQ(psx_disc_image_track_pregap(&im.d, 3), 225u);
  EXPECT_EQ(psx_disc_image_track_start(&im.d, 3), 227u);
  EXPECT_EQ(psx_disc_image_leadout(&im.d), 235u);
  std::vector<uint8_t> zeros(2048, 0);
  for (uint32_t lba : {30u, 34u, 35u, 184u}) EXPECT_EQ(data_sector(&im.d, lba), zeros) << lba;
  EXPECT_NE(data_sector(&im.d, 29), zeros);
  uint8_t s[2352];
  ASSERT_TRUE(psx_disc_image_read_raw_sector(&im.d, 186, s));
  EXPECT_EQ(std::memcmp(s, a2.data() + 2352, 2352), 0);
}

TEST(DiscImage, RefusedOpensLeaveAResetImage) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  put(dir, "d.bin", test_raw_sectors(test_pattern_sectors(2, 1)));
  put(dir, "fake.chd", std::vector<uint8_t>(4096, 1));
  const char* sheets[] = {
      "FILE \"d.bin\" BINARY\nTRACK 01 MODE2/2336\nINDEX 01 00:00:00\n",
      "FILE \"d.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n"
      "TRACK 02 MODE1/2048\nINDEX 01 00:00:01\n",  // one file, sizes disagree
      "FILE \"d.bin\" BINARY\nFILE \"t.wav\" WAVE\n",
      "FILE \"missing.bin\" BINARY\n",
      "REM nothing\n",
      // Gaps that would run past the 32-bit LBA space.
      "FILE \"d.bin\" BINARY\nTRACK 01 MODE2/2352\nPREGAP 477000:00:00\nINDEX 01 00:00:00\n"
      "TRACK 02 MODE2/2352\nPREGAP 477000:00:00\nINDEX 01 00:00:01\n"
      "TRACK 03 MODE2/2352\nPREGAP 477000:00:00\nINDEX 01 00:00:01\n",
      "FILE \"d.bin\" BINARY\nTRACK 01 MODE2/2352\nPREGAP 477218:00:00\nINDEX 01 00:00:00\n"
      "TRACK 02 MODE2/2352\nPREGAP 477218:00:00\nINDEX 01 477218:00:00\n",
  };
  Image im;
  for (const char* text : sheets) {
    SCOPED_TRACE(text);
    ASSERT_TRUE(disc_image_open(&im.d, dir + "/d.bin"));
    EXPECT_FALSE(disc_image_open(&im.d, put_text(dir, "s.cue", text)));
    EXPECT_FALSE(im.d.is_open);
    EXPECT_TRUE(im.d.files.empty());
    EXPECT_TRUE(im.d.tracks.empty());
    EXPECT_EQ(psx_disc_image_leadout(&im.d), 0u);
  }
  EXPECT_FALSE(disc_image_open(&im.d, dir + "/absent.bin"));
  EXPECT_FALSE(disc_image_open(&im.d, dir)) << "a folder is no track file";
  EXPECT_FALSE(disc_image_open(&im.d, dir + "/fake.chd")) << "not a CHD";
  EXPECT_FALSE(disc_image_open(&im.d, ""));
}

TEST(DiscImage, SequentialReadsAreBuffered) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  Image im;
  ASSERT_TRUE(
      disc_image_open(&im.d, put(dir, "r.bin", test_raw_sectors(test_pattern_sectors(100, 4)))));
  uint64_t before = im.d.files[0].window_fills;
  uint8_t s[2352];
  for (uint32_t lba = 0; lba < 100; ++lba)
    ASSERT_TRUE(psx_disc_image_read_raw_sector(&im.d, lba, s));
  for (uint32_t lba = 0; lba < 100; ++lba)
    ASSERT_TRUE(psx_disc_image_read_data_sector(&im.d, lba, s));
  EXPECT_LE(im.d.files[0].window_fills - before, 8u) << "one host read per 32 sectors";
}

TEST(DiscImage, HostReadFaultsFailOneReadOnly) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  std::vector<uint8_t> user = test_pattern_sectors(80, 5);
  put(dir, "f.iso", user);
  host_fs_inject_fault({HostFsFault::kShortRead, "f.iso", 70 * 2048 + 10});
  Image im;
  ASSERT_TRUE(disc_image_open(&im.d, dir + "/f.iso"));
  uint8_t s[2048];
  EXPECT_TRUE(psx_disc_image_read_data_sector(&im.d, 69, s));
  EXPECT_FALSE(psx_disc_image_read_data_sector(&im.d, 70, s));
  host_fs_clear_faults();
  EXPECT_TRUE(psx_disc_image_read_data_sector(&im.d, 70, s)) << "the next read works again";
  EXPECT_EQ(std::memcmp(s, user.data() + 70 * 2048, 2048), 0);
  host_fs_inject_fault({HostFsFault::kOpenFails, "f.iso", 0});
  EXPECT_FALSE(disc_image_open(&im.d, dir + "/f.iso"));
}

TEST(DiscImage, ProbeRaw) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  put(dir, "r.bin", test_raw_sectors(test_pattern_sectors(2, 1)));
  put(dir, "u.img", test_pattern_sectors(2, 1));
  uint8_t raw = 9;
  EXPECT_TRUE(psx_disc_image_probe_raw(dir + "/r.bin", &raw));
  EXPECT_EQ(raw, 1);
  EXPECT_TRUE(psx_disc_image_probe_raw(dir + "/u.img", &raw));
  EXPECT_EQ(raw, 0);
  EXPECT_TRUE(psx_disc_image_probe_raw(
      put_text(dir, "u.cue", "FILE u.img BINARY\nTRACK 1 MODE1/2048\nINDEX 1 0:0:0\n"), &raw));
  EXPECT_EQ(raw, 0);
  EXPECT_FALSE(psx_disc_image_probe_raw(put_text(dir, "n.cue", "REM\n"), &raw));
  EXPECT_FALSE(psx_disc_image_probe_raw(dir + "/r.bin", nullptr));
}

// Hostile inputs: random sheets over real track files and random track files;
// every LBA around the lead-out is read.  The sanitizer build checks buffers.
TEST(DiscImage, RandomSheetsAndFilesNeverCrash) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  put(dir, "a.bin", test_raw_sectors(test_pattern_sectors(12, 1)));
  put(dir, "b.bin", test_audio_sectors(7, 2));
  put(dir, "c.iso", test_pattern_sectors(5, 3));
  std::mt19937 rng(7);
  auto pos = [&] {
    return std::to_string(rng() % 3) + ":" + std::to_string(rng() % 80) + ":" +
           std::to_string(rng() % 80);
  };
  const char* files[] = {"a.bin", "b.bin", "c.iso", "zz.bin"};
  const char* types[] = {"MODE2/2352", "AUDIO", "MODE1/2048", "MODE2/2336", "CDG"};
  for (int round = 0; round < 200; ++round) {
    std::string text;
    int lines = int(rng() % 14);
    for (int i = 0; i < lines; ++i) {
      switch (rng() % 6) {
        case 0:
          text += std::string("FILE \"") + files[rng() % 4] + "\" BINARY\n";
          break;
        case 1:
          text += "TRACK " + std::to_string(int(rng() % 5) - 1) + " " + types[rng() % 5] + "\n";
          break;
        case 2:
          text += "INDEX " + std::to_string(rng() % 3) + " " + pos() + "\n";
          break;
        case 3:
          text += "PREGAP " + pos() + "\n";
          break;
        case 4:
          text += "POSTGAP " + pos() + "\n";
          break;
        default:
          text += char(rng());
          break;
      }
    }
    Image im;
    if (!disc_image_open(&im.d, put_text(dir, "r.cue", text))) continue;
    uint32_t leadout = psx_disc_image_leadout(&im.d);
    uint8_t s[2352];
    for (uint32_t lba = 0; lba < leadout + 3 && lba < 20000; ++lba) {
      (void)psx_disc_image_read_data_sector(&im.d, lba, s);
      (void)psx_disc_image_read_raw_sector(&im.d, lba, s);
    }
  }
  for (int round = 0; round < 50; ++round) {
    std::vector<uint8_t> junk(rng() % 12000);
    for (uint8_t& b : junk) b = uint8_t(rng());
    if (round % 3 == 0 && junk.size() >= 12)
      std::memcpy(junk.data(), test_raw_sectors({0}).data(), 12);
    Image im;
    if (!disc_image_open(&im.d, put(dir, "junk.bin", junk))) continue;
    uint8_t s[2352];
    for (uint32_t lba = 0; lba < psx_disc_image_leadout(&im.d) + 2; ++lba) {
      (void)psx_disc_image_read_data_sector(&im.d, lba, s);
      (void)psx_disc_image_read_raw_sector(&im.d, lba, s);
    }
  }
}

}  // namespace
