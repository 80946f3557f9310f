// Mount choice: a track file switched to the cue sheet that names it (same
// stem or another), sheets that do not count, the fallback from an unusable
// sheet to a track file (data FILE, first BINARY FILE, sibling by extension,
// folder entry by stem), the no-payload messages, and paths left alone.
#include "cdrom/mount_choice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/machine.h"

namespace {

void touch(const std::string& path) { test_write_file(path, "x", 1); }

std::string write(const std::string& path, const std::string& text) {
  test_write_file(path, text.data(), text.size());
  return path;
}

const char* kThreeTracks =
    "FILE \"game.bin\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n"
    " TRACK 02 AUDIO\n  INDEX 01 01:00:00\n TRACK 03 AUDIO\n  INDEX 01 02:00:00\n";

TEST(MountChoice, TrackFileSwitchesToItsCueSheet) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  touch(dir + "/game.bin");
  write(dir + "/game.cue", "FILE \"game.bin\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n");
  MountChoice c = choose_disc_image_to_mount(dir + "/game.bin");
  EXPECT_EQ(c.mount_path, dir + "/game.cue");
  EXPECT_EQ(c.data_path, dir + "/game.bin");
  EXPECT_TRUE(c.is_cue && c.switched_to_cue && !c.fell_back);
  EXPECT_EQ(c.message, "") << "one track: nothing to say";

  write(dir + "/game.cue", kThreeTracks);
  c = choose_disc_image_to_mount(dir + "/game.bin");
  EXPECT_EQ(
      c.message,
      "Mounting \"game.cue\" instead of \"game.bin\" so the disc's 3 tracks (including CD audio) "
      "are available.");
}

TEST(MountChoice, SheetsThatDoNotCount) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  touch(dir + "/game.bin");
  touch(dir + "/t2.wav");
  write(dir + "/game.cue", "FILE \"game.bin\" BINARY\nFILE \"t2.wav\" WAVE\n");
  write(dir + "/other.cue", "FILE \"elsewhere.bin\" BINARY\n");
  MountChoice c = choose_disc_image_to_mount(dir + "/game.bin");
  EXPECT_EQ(c.mount_path, dir + "/game.bin");
  EXPECT_FALSE(c.is_cue || c.switched_to_cue);
  EXPECT_EQ(c.message, "");
}

TEST(MountChoice, CueSheetWithAnotherStem) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  touch(dir + "/Track 01.bin");
  write(dir + "/Game (Europe).CUE",
        "FILE \"Track 01.bin\" BINARY\nTRACK 01 MODE2/2352\nINDEX 01 00:00:00\n");
  MountChoice c = choose_disc_image_to_mount(dir + "/Track 01.bin");
  EXPECT_EQ(c.mount_path, dir + "/Game (Europe).CUE");
  EXPECT_TRUE(c.switched_to_cue);
}

TEST(MountChoice, UnusableSheetFallsBack) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  const std::string fell =
      "The cue sheet \"game.cue\" does not resolve to a usable BINARY payload; falling back to ";
  const std::string lost = ". CD audio tracks described by the cue will not be available.";
  // Data track's BINARY file with audio in WAVE files.
  touch(dir + "/data.bin");
  touch(dir + "/a.wav");
  write(dir + "/game.CUE",
        "FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
        "FILE \"data.bin\" BINARY\nTRACK 02 MODE2/2352\nINDEX 01 00:00:00\n");
  MountChoice c = choose_disc_image_to_mount(dir + "/game.CUE");
  EXPECT_EQ(c.mount_path, dir + "/data.bin");
  EXPECT_EQ(c.data_path, dir + "/data.bin");
  EXPECT_TRUE(c.fell_back && !c.is_cue);
  EXPECT_EQ(
      c.message,
      "The cue sheet \"game.CUE\" does not resolve to a usable BINARY payload; falling back to "
      "\"data.bin\"" +
          lost);

  // Missing FILE, sibling by extension.
  std::string d2 = dir + "/two";
  std::filesystem::create_directories(d2);
  write(d2 + "/game.cue", "FILE \"game.bin\" BINARY\n");
  touch(d2 + "/game.img");
  c = choose_disc_image_to_mount(d2 + "/game.cue");
  EXPECT_EQ(c.mount_path, d2 + "/game.img");
  EXPECT_EQ(c.message, fell + "\"game.img\"" + lost);

  // Folder entry with the same stem and an upper-case extension.
  std::string d3 = dir + "/three";
  std::filesystem::create_directories(d3);
  write(d3 + "/game.cue", "FILE \"game.bin\" BINARY\n");
  touch(d3 + "/game.ISO");
  c = choose_disc_image_to_mount(d3 + "/game.cue");
  EXPECT_EQ(c.mount_path, d3 + "/game.ISO");
}

TEST(MountChoice, NoPayloadMessages) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  struct Case {
    const char* sheet;  // nullptr: no sheet file
    std::string message;
  } cases[] = {
      {nullptr, "The cue sheet \"game.cue\" could not be read."},
      {"FILE \"a.wav\" WAVE\n",
       "The cue sheet \"game.cue\" references a non-BINARY track payload (WAVE/MP3), which has no "
       "fixed "
       "sector geometry and cannot be mounted."},
      {"FILE \"one.bin\" BINARY\nFILE \"two.bin\" BINARY\n",
       "The cue sheet \"game.cue\" references files that are not next to it: \"one.bin\", "
       "\"two.bin\"."},
      {"REM empty\n", "The cue sheet \"game.cue\" names no FILE."},
  };
  for (const Case& c : cases) {
    std::string cue = dir + "/game.cue";
    std::remove(cue.c_str());
    if (c.sheet != nullptr) write(cue, c.sheet);
    MountChoice m = choose_disc_image_to_mount(cue);
    EXPECT_EQ(m.message, c.message);
    EXPECT_EQ(m.mount_path, cue);
    EXPECT_FALSE(m.fell_back || m.is_cue);
  }
}

TEST(MountChoice, OtherPathsAreLeftAlone) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  for (const std::string& p : {dir + "/game.chd", dir + "/game.pbp", std::string()}) {
    MountChoice c = choose_disc_image_to_mount(p);
    EXPECT_EQ(c.mount_path, p);
    EXPECT_EQ(c.message, "");
  }
  MountChoice rel = choose_disc_image_to_mount("relative/game.chd");
  EXPECT_EQ(rel.requested.front(), '/');
  EXPECT_TRUE(psx_path_same_file("/a/b/../c", "/a/c"));
  EXPECT_FALSE(psx_path_same_file("/a/b", "/a/c"));
}

}  // namespace
