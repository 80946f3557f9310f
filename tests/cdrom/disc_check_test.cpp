// Disc check: the pinned TOC text and fingerprint, track lines of multi-track
// sheets, descriptor probes at the two standard offsets, serial and region,
// the expected-serial match, the CRC-32, CHD refusal, missing images and the
// netplay policy.
#include "cdrom/disc_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "cdrom/disc_image.h"
#include "cdrom/sha256.h"
#include "tests/support/disc_builder.h"
#include "tests/support/machine.h"

namespace {

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::string put(const std::string& dir, const std::string& name, const std::vector<uint8_t>& data,
                uint64_t sparse_size = 0) {
  std::string path = dir + "/" + name;
  test_write_file(path, data.data(), data.size());
  if (sparse_size > data.size()) std::filesystem::resize_file(path, sparse_size);
  return path;
}

std::string put_text(const std::string& dir, const std::string& name, const std::string& text) {
  return put(dir, name, bytes(text));
}

DiscCheckResult check(const std::string& path, const std::string& expected = "",
                      const NetplayDiscPolicy* policy = nullptr, bool crc = false) {
  DiscCheckResult r;
  build_disc_toc_fingerprint(&r, path, expected, 0, false, crc, policy);
  return r;
}

BuiltIso game_iso() {
  return test_build_iso({{"SYSTEM.CNF", bytes("BOOT = cdrom:\\SLES_123.45;1\r\n")},
                         {"SLES_123.45", std::vector<uint8_t>(3000, 7)}},
                        "GAME DISC");
}

// The tag line and the text layout are shared with every peer: a change
// here changes every fingerprint, so this test pins both.
TEST(DiscCheck, FingerprintOfTheOneTrackExampleIsPinned) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  BuiltIso iso = game_iso();
  std::string path = put(dir, "g.iso", iso.image, uint64_t(190000) * 2048);
  DiscImage image;
  psx_disc_image_init(&image);
  ASSERT_TRUE(disc_image_open(&image, path));
  EXPECT_EQ(psx_disc_toc_text(&image),
            "vantorine-toc-v1\ntracks=1\nleadout=190000\nt=1,a=0,start=0,pregap=0\n");
  psx_disc_image_close(&image);
  DiscCheckResult r = check(path);
  EXPECT_EQ(r.toc_fingerprint, "6b46f5520818ca9550851f37873af02d68b863e93713b03868301a451ec263a3");
  EXPECT_TRUE(r.toc_read);
  EXPECT_EQ(r.track_count, 1);
  EXPECT_EQ(r.leadout_lba, 190000u);
  EXPECT_EQ(r.serial, "SLES-12345");
  EXPECT_EQ(r.region, "PAL");
  EXPECT_EQ(r.volume_label, "GAME DISC");
  EXPECT_TRUE(r.image_opened && r.iso_header);
  EXPECT_EQ(r.error, "");
}

TEST(DiscCheck, TrackLinesOfAMultiTrackSheet) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  // Track 1 data, track 2 audio with INDEX 00 at 20000 and INDEX 01 at 20150
  // in the same (sparse) file, track 3 audio in its own file.
  put(dir, "t1.bin", test_raw_sectors(game_iso().image), uint64_t(20300) * 2352);
  put(dir, "t3.bin", test_audio_sectors(100, 1));
  std::string cue = put_text(dir, "g.cue",
                             "FILE \"t1.bin\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n"
                             " TRACK 02 AUDIO\n  INDEX 00 04:26:50\n  INDEX 01 04:28:50\n"
                             "FILE \"t3.bin\" BINARY\n TRACK 03 AUDIO\n  INDEX 01 00:00:00\n");
  DiscCheckResult r = check(cue);
  EXPECT_TRUE(r.is_cue);
  EXPECT_EQ(r.track_count, 3);
  EXPECT_EQ(r.serial, "SLES-12345");
  DiscImage image;
  psx_disc_image_init(&image);
  ASSERT_TRUE(disc_image_open(&image, cue));
  EXPECT_EQ(psx_disc_toc_text(&image),
            "vantorine-toc-v1\ntracks=3\nleadout=20400\n"
            "t=1,a=0,start=0,pregap=0\nt=2,a=1,start=20150,pregap=20000\nt=3,a=1,start=20300,"
            "pregap=20300\n");
  psx_disc_image_close(&image);

  // A sheet whose only track carries the number 2 still describes track 1.
  std::string two = put_text(dir, "two.cue",
                             "FILE \"t3.bin\" BINARY\n TRACK 02 MODE2/2352\n  INDEX 01 00:00:00\n");
  psx_disc_image_init(&image);
  ASSERT_TRUE(disc_image_open(&image, two));
  EXPECT_EQ(psx_disc_toc_text(&image),
            "vantorine-toc-v1\ntracks=1\nleadout=100\nt=1,a=0,start=0,pregap=0\n");
  psx_disc_image_close(&image);
}

TEST(DiscCheck, DescriptorProbes) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  BuiltIso small = test_build_iso({}, "SMALL");  // 19 sectors: below the raw probe's reach
  ASSERT_LT(small.image.size(), 39704u);
  BuiltIso iso = game_iso();
  const struct {
    const char* name;
    std::vector<uint8_t> data;
    bool header;
    std::string error;
  } cases[] = {
      {"small.iso", small.image, true, ""},
      {"user.iso", iso.image, true,
       ""},  // past 39704 bytes: the raw probe misses, the second finds
      {"raw.bin", test_raw_sectors(iso.image), true, ""},
      {"short.bin", std::vector<uint8_t>(34815, 0), false,
       "No ISO9660 CD001 header was found at the standard PS1 disc locations."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DiscCheckResult r = check(put(dir, c.name, c.data));
    EXPECT_TRUE(r.image_opened);
    EXPECT_EQ(r.iso_header, c.header);
    EXPECT_EQ(r.error, c.error);
    EXPECT_TRUE(r.toc_read);
    EXPECT_EQ(r.fell_back, 0);
  }
}

TEST(DiscCheck, ExpectedSerialMatch) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  // The boot file's name is in the raw bytes; SYSTEM.CNF names another serial.
  BuiltIso iso = test_build_iso(
      {{"SYSTEM.CNF", bytes("BOOT = cdrom:\\PSX.EXE;1\r\n")}, {"ABCD_123.45", bytes("x")}}, "D");
  std::string path = put(dir, "g.iso", iso.image);
  const struct {
    const char* expected;
    bool matches;
    const char* region;
  } cases[] = {
      {"abcd-12345", true, ""},    // upper-cased, searched in its boot-file form
      {"ABCD_123.45", true, ""},   // found as written
      {"abcd-123456", false, ""},  // not ten characters: only its upper-cased form is sought
      {"SLUS-99999", false, "NTSC-U"},
  };
  for (const auto& c : cases) {
    DiscCheckResult r = check(path, c.expected);
    EXPECT_TRUE(r.serial_expected);
    EXPECT_EQ(r.serial, "") << "PSX.EXE names no serial";
    EXPECT_EQ(r.serial_matches, c.matches) << c.expected;
    EXPECT_EQ(r.region, c.region) << "region from the expected serial when the disc names none";
  }
}

TEST(DiscCheck, Crc32OfTheWholeImage) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  std::vector<uint8_t> raw = test_raw_sectors(game_iso().image);
  std::string path = put(dir, "g.bin", raw);
  DiscCheckResult r;
  uint32_t want = psx_crc32(raw.data(), raw.size());
  build_disc_toc_fingerprint(&r, path, "", want, true, true, nullptr);
  EXPECT_TRUE(r.crc_done && r.crc_compare && r.crc_matches);
  EXPECT_EQ(r.crc32, want);
  build_disc_toc_fingerprint(&r, path, "", want + 1, true, true, nullptr);
  EXPECT_FALSE(r.crc_matches);
  r = check(path);
  EXPECT_FALSE(r.crc_done || r.crc32);
}

TEST(DiscCheck, ChdAndMissingImages) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  DiscCheckResult r = check(put(dir, "g.chd", std::vector<uint8_t>(4096, 0)));
  EXPECT_EQ(r.error, "Could not open or decode the CHD disc image.");
  EXPECT_FALSE(r.toc_read || r.image_opened);
  EXPECT_EQ(r.toc_fingerprint, "");
  EXPECT_TRUE(r.netplay_ok);

  r = check(dir + "/absent.bin");
  EXPECT_EQ(r.error, "Could not open the disc image or its CUE-referenced BIN file.");
  EXPECT_FALSE(r.netplay_ok) << "no TOC and no policy";

  r = check(put_text(dir, "g.cue", "FILE \"gone.bin\" BINARY\n"));
  EXPECT_FALSE(r.toc_read);
  EXPECT_EQ(r.error, "No ISO9660 CD001 header was found at the standard PS1 disc locations.")
      << "the sheet itself is read as the data file";
}

TEST(DiscCheck, NetplayPolicy) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  DiscCheckResult base = check(put(dir, "g.iso", game_iso().image));
  ASSERT_TRUE(base.toc_read);
  std::string upper_fp = base.toc_fingerprint;
  for (char& c : upper_fp) c = char(std::toupper(static_cast<unsigned char>(c)));
  const struct {
    NetplayDiscPolicy policy;
    bool ok;
    std::string error;
  } cases[] = {
      {{}, true, ""},
      {{1, 0, 0, 0, ""},
       false,
       "Netplay requires the full .cue (with all track files), not a bare .bin / incomplete dump."},
      {{0, 3, 0, 0, "00"},
       false,
       "Disc has 1 track(s); netplay requires 3 (use the supported multi-track .cue dump)."},
      {{0, 1, 1, 5, ""},
       false,
       "Disc lead-out LBA " + std::to_string(base.leadout_lba) + " != required 5."},
      {{0, 1, 0, 0, upper_fp},
       false,
       "Disc TOC fingerprint does not match this build's required dump."},
      {{0, 1, 1, base.leadout_lba, base.toc_fingerprint}, true, ""},
  };
  for (const auto& c : cases) {
    DiscCheckResult r = base;
    check_disc_netplay_policy(&r, c.policy);
    EXPECT_EQ(r.netplay_ok, c.ok);
    EXPECT_EQ(r.netplay_error, c.error);
  }
  DiscCheckResult none;
  check_disc_netplay_policy(&none, NetplayDiscPolicy{});
  EXPECT_EQ(none.netplay_error, "Disc TOC could not be opened for netplay.");
  NetplayDiscPolicy cue_required{1, 0, 0, 0, ""};
  DiscCheckResult through = check(dir + "/g.iso", "", &cue_required);
  EXPECT_FALSE(through.netplay_ok) << "the policy runs as the last step";
}

// Hostile images: a valid volume with scribbled directories and boot text,
// and random bytes with descriptor signatures and "cdrom:" fragments planted.
TEST(DiscCheck, RandomImagesNeverCrash) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  BuiltIso iso = game_iso();
  std::mt19937 rng(3);
  for (int round = 0; round < 60; ++round) {
    std::vector<uint8_t> img = round % 2 ? iso.image : std::vector<uint8_t>(rng() % 60000);
    if (round % 2 == 0) {
      for (uint8_t& b : img) b = uint8_t(rng());
      if (img.size() >= 32768 + 2048) std::memcpy(img.data() + 32768, "\001CD001\001", 7);
    }
    for (int i = 0; i < 30 && !img.empty(); ++i) {
      size_t at = rng() % img.size();
      if (rng() % 3 == 0 && at + 6 <= img.size()) std::memcpy(img.data() + at, "cdrom:", 6);
      else img[at] = uint8_t(rng());
    }
    const char* name = round % 3 == 0 ? "r.bin" : "r.iso";
    DiscCheckResult r;
    NetplayDiscPolicy policy{1, 2, 1, 7, "ab"};
    build_disc_toc_fingerprint(&r, put(dir, name, img), "SLES-12345", 1, true, true, &policy);
    if (r.toc_read) {
      EXPECT_EQ(r.toc_fingerprint.size(), 64u);
    }
    EXPECT_TRUE(r.serial.empty() || r.serial.size() == 10u) << r.serial;
  }
}

}  // namespace
