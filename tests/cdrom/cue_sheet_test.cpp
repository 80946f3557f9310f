// Cue sheet parser: FILE lines (quotes, types, ignored lines), TRACK / INDEX /
// PREGAP / POSTGAP, sector sizes, line endings and case, malformed and
// overflowing positions, name resolution, the sheet predicates and the
// extension test.
#include "cdrom/cue_sheet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "tests/support/machine.h"

namespace {

std::string write_cue(const std::string& dir, const std::string& name, const std::string& text) {
  std::string path = dir + "/" + name;
  test_write_file(path, text.data(), text.size());
  return path;
}

TEST(CueSheet, FileLines) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  test_write_file(dir + "/My Game (Disc 1).bin", "x", 1);
  CueSheet s = psx_cue_parse(write_cue(dir, "a.cue",
                                       "FILE \"My Game (Disc 1).bin\" BINARY\n"
                                       "FILE track2.bin binary\n"
                                       "FILE \"track3.wav\" WAVE\n"
                                       "FILE \"unclosed.bin BINARY\n"
                                       "FILE\n"
                                       "FILE \"\" BINARY\n"));
  ASSERT_TRUE(s.ok);
  ASSERT_EQ(s.files.size(), 3u);
  EXPECT_EQ(s.files[0].name, "My Game (Disc 1).bin");
  EXPECT_EQ(s.files[0].raw_payload, 1);
  EXPECT_EQ(s.files[0].exists, 1);
  EXPECT_EQ(s.files[0].resolved_path, dir + "/My Game (Disc 1).bin");
  EXPECT_EQ(s.files[1].name, "track2.bin");
  EXPECT_EQ(s.files[1].raw_payload, 1);
  EXPECT_EQ(s.files[1].exists, 0);
  EXPECT_EQ(s.files[2].raw_payload, 0);
  EXPECT_TRUE(psx_cue_has_unmountable_payload(s));
  EXPECT_FALSE(psx_cue_all_files_usable(s));
}

TEST(CueSheet, TracksIndexesAndGaps) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  CueSheet s = psx_cue_parse(write_cue(dir, "a.cue",
                                       "REM a comment\r\n"
                                       "file \"game.bin\" binary\r\n"
                                       "  track 01 mode2/2352\r\n"
                                       "\tINDEX 01 00:00:00\r\n"
                                       "  POSTGAP 00:02:00\r\n"
                                       "  TRACK 02 AUDIO\n"
                                       "    PREGAP 00:01:00\n"
                                       "    PREGAP 00:02:00\n"
                                       "    INDEX 00 03:10:40\n"
                                       "    INDEX 01 03:12:40\n"
                                       "    PREGAP 00:05:00\n"
                                       "  TRACK 03 MODE1/2048\n"
                                       "    INDEX 01 10:00:00\n"
                                       "  TRACK 04 MODE2/2336\n"
                                       "    INDEX 01 11:00:00\n"
                                       "  TRACK 05 CDG\n"
                                       "    INDEX 01 12:00:00\n"
                                       "  TRACK 06 MODE1/2048\n"
                                       "  TRACK 07 MODE1/2048\n"
                                       "    INDEX 01 13:00:00"));  // no final newline
  ASSERT_EQ(s.tracks.size(), 6u) << "track 6 has no INDEX 01";
  const CueTrack& t1 = s.tracks[0];
  EXPECT_EQ(t1.number, 1);
  EXPECT_EQ(t1.audio, 0);
  EXPECT_EQ(t1.sector_size, 2352u);
  EXPECT_EQ(t1.index1, 0u);
  EXPECT_EQ(t1.postgap, 150);
  const CueTrack& t2 = s.tracks[1];
  EXPECT_EQ(t2.audio, 1);
  EXPECT_EQ(t2.sector_size, 2352u);
  EXPECT_EQ(t2.index0, 14290u);
  EXPECT_EQ(t2.index1, 14440u);
  EXPECT_EQ(t2.has_index0, 1);
  EXPECT_EQ(t2.pregap, 150) << "the later PREGAP replaces; the one after INDEX 01 is ignored";
  EXPECT_EQ(t2.postgap, 0);
  EXPECT_EQ(s.tracks[2].sector_size, 2048u);
  EXPECT_EQ(s.tracks[3].sector_size, 2336u);
  EXPECT_EQ(s.tracks[4].sector_size, 0u);
  EXPECT_EQ(s.tracks[5].number, 7);
  EXPECT_EQ(s.tracks[5].index1, 13u * 4500);
  EXPECT_EQ(psx_cue_first_data_file(s), 0u);
}

TEST(CueSheet, FileLinesResetTrackStateAndIndexNeedsFileAndTrack) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  CueSheet s = psx_cue_parse(write_cue(dir, "a.cue",
                                       "TRACK 01 MODE2/2352\n"
                                       "INDEX 01 00:00:00\n"  // before any FILE: ignored
                                       "FILE \"a.bin\" BINARY\n"
                                       "INDEX 01 00:00:00\n"  // outside a TRACK: ignored
                                       "TRACK 01 MODE2/2352\n"
                                       "TITLE PROFILE \"unclosed\n"  // holds FILE: resets the track
                                       "INDEX 01 00:00:00\n"
                                       "TRACK 02 AUDIO\n"
                                       "INDEX 01 00:10:00\n"));
  ASSERT_EQ(s.files.size(), 1u);
  ASSERT_EQ(s.tracks.size(), 1u);
  EXPECT_EQ(s.tracks[0].number, 2);
  EXPECT_EQ(s.tracks[0].index1, 750u);
}

TEST(CueSheet, MalformedAndOverflowingPositionsSkipTheLine) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  CueSheet s =
      psx_cue_parse(write_cue(dir, "a.cue",
                              "FILE \"a.bin\" BINARY\n"
                              "TRACK 01 MODE2/2352\n"
                              "PREGAP 99999999999:00:00\n"
                              "PREGAP 477219:00:00\n"  // fits an int, its sectors do not
                              "PREGAP -1:00:00\n"
                              "INDEX 01 00:xx:00\n"
                              "INDEX 01 00:00:-5\n"
                              "INDEX 01 2147483648:00:00\n"
                              "INDEX 01 00:00:01\n"
                              "TRACK 99999999999 AUDIO\n"  // skipped: track 1 stays current
                              "POSTGAP 00:00:07\n"));
  ASSERT_EQ(s.tracks.size(), 1u);
  EXPECT_EQ(s.tracks[0].index1, 1u);
  EXPECT_EQ(s.tracks[0].pregap, 0);
  EXPECT_EQ(s.tracks[0].postgap, 7);
}

TEST(CueSheet, RandomBytesNeverCrash) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  const char* words[] = {"FILE ", "\"",    "TRACK ",     "INDEX ",     "PREGAP ", "POSTGAP ",
                         "01 ",   "AUDIO", "MODE2/2352", ":",          "99",      "-",
                         "\n",    "\r\n",  " ",          "4294967296", "\t",      "BINARY"};
  std::mt19937 rng(42);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    int n = int(rng() % 60);
    for (int i = 0; i < n; ++i) {
      if (rng() % 4 == 0)
        text += char(rng());
      else
        text += words[rng() % std::size(words)];
    }
    CueSheet s = psx_cue_parse(write_cue(dir, "r.cue", text));
    EXPECT_TRUE(s.ok);
    for (const CueTrack& t : s.tracks) EXPECT_LT(t.file_index, s.files.size());
  }
}

TEST(CueSheet, ResolvesBackslashesAndCase) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  std::filesystem::create_directories(dir + "/sub");
  test_write_file(dir + "/sub/Track01.BIN", "x", 1);
  EXPECT_EQ(psx_cue_resolve_file("sub\\Track01.BIN", dir), dir + "/sub/Track01.BIN");
  EXPECT_EQ(psx_cue_resolve_file("sub/TRACK01.bin", dir), dir + "/sub/Track01.BIN");
  EXPECT_EQ(psx_cue_resolve_file("sub/TRACK01.bi", dir), dir + "/sub/TRACK01.bi");
  EXPECT_EQ(psx_cue_resolve_file(dir + "/sub/track01.bin", "/elsewhere"), dir + "/sub/Track01.BIN");
  CueSheet none = psx_cue_parse(dir + "/missing.cue");
  EXPECT_FALSE(none.ok);
  EXPECT_FALSE(psx_cue_all_files_usable(none));
  EXPECT_FALSE(psx_cue_has_unmountable_payload(none));
}

TEST(CueSheet, FirstDataFileAndUsable) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  test_write_file(dir + "/a.bin", "x", 1);
  test_write_file(dir + "/b.bin", "x", 1);
  CueSheet s =
      psx_cue_parse(write_cue(dir, "a.cue",
                              "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                              "FILE b.bin BINARY\nTRACK 02 MODE2/2352\nINDEX 01 00:00:00\n"));
  EXPECT_TRUE(psx_cue_all_files_usable(s));
  EXPECT_EQ(psx_cue_first_data_file(s), 1u);
}

TEST(PathExtension, CaseInsensitive) {
  EXPECT_TRUE(psx_path_has_extension("/x/Game.CuE", ".cue"));
  EXPECT_TRUE(psx_path_has_extension("game.chd", ".CHD"));
  EXPECT_FALSE(psx_path_has_extension("game.cue.bin", ".cue"));
  EXPECT_FALSE(psx_path_has_extension("cue", ".cue"));
  EXPECT_FALSE(psx_path_has_extension("/x.cue/game", ".cue"));
}

}  // namespace
