// Files that once hung or overloaded start-up: named pipes where a disc
// image, a cue sheet's track file or a sheet beside a track file is looked
// for (reading takes regular files only and never blocks), cue sheets
// without line ends, and CHD headers claiming more than a CD holds.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "cdrom/chd_file.h"
#include "cdrom/cue_sheet.h"
#include "cdrom/disc_image.h"
#include "cdrom/mount_choice.h"
#include "platform/host_fs.h"
#include "tests/support/machine.h"

namespace {

std::string make_fifo(const std::string& path) {
  EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << path;
  return path;
}

std::string write_text(const std::string& path, const std::string& text) {
  test_write_file(path, text.data(), text.size());
  return path;
}

// 16 raw Mode 2 sectors of zeros: a track file the image layer accepts.
std::string write_track(const std::string& path) {
  std::string bytes(16 * 2352, '\0');
  return write_text(path, bytes);
}

TEST(HostileFiles, NamedPipesAreRefusedWithoutBlocking) {
  test_reset_machine();
  const std::string dir = test_temp_dir();
  const std::string fifo = make_fifo(dir + "/pipe.bin");

  errno = 0;
  EXPECT_EQ(host_file_open(fifo.c_str(), HostOpenMode::kRead), nullptr);
  EXPECT_EQ(errno, kHostErrNotRegularFile);
  EXPECT_EQ(host_file_open(fifo.c_str(), HostOpenMode::kReadWrite), nullptr);
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_FALSE(host_file_read_all(fifo.c_str(), &bytes, 1 << 20, &error));
  EXPECT_EQ(error, fifo + ": not a regular file");

  // The image itself, a cue sheet naming the pipe, and the pipe as a sheet.
  DiscImage image;
  EXPECT_FALSE(disc_image_open(&image, fifo));
  const std::string cue = write_text(dir + "/game.cue", "FILE \"pipe.bin\" BINARY\n TRACK 01 MODE2/2352\n"
                                                        "  INDEX 01 00:00:00\n");
  EXPECT_FALSE(disc_image_open(&image, cue));
  EXPECT_FALSE(psx_cue_parse(make_fifo(dir + "/sheet.cue")).ok);
}

TEST(HostileFiles, APipeBesideATrackFileIsSkipped) {
  test_reset_machine();
  const std::string dir = test_temp_dir();
  const std::string track = write_track(dir + "/game.bin");
  make_fifo(dir + "/game.cue");
  make_fifo(dir + "/other.cue");
  MountChoice c = choose_disc_image_to_mount(track);
  EXPECT_EQ(c.mount_path, track);
  EXPECT_FALSE(c.is_cue);
  DiscImage image;
  EXPECT_TRUE(disc_image_open(&image, c.mount_path));
  psx_disc_image_close(&image);
}

TEST(HostileFiles, CueSheetLinesAndSizeAreCapped) {
  test_reset_machine();
  const std::string dir = test_temp_dir();
  write_track(dir + "/game.bin");
  const std::string good = "FILE \"game.bin\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n";
  // A long line is malformed and ignored like one; the lines around it count.
  CueSheet sheet = psx_cue_parse(write_text(dir + "/long.cue", std::string(100000, 'X') + "\n" + good));
  EXPECT_TRUE(sheet.ok);
  EXPECT_EQ(sheet.tracks.size(), 1u);
  // A "FILE" line cut at the cap would name a file: it is dropped whole.
  sheet = psx_cue_parse(write_text(dir + "/cut.cue", "FILE \"game.bin\" BINARY" + std::string(5000, ' ') +
                                                         "X\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n"));
  EXPECT_TRUE(sheet.files.empty());
  // Megabytes without a newline are no cue sheet.
  EXPECT_FALSE(psx_cue_parse(write_text(dir + "/huge.cue", std::string(2 << 20, 'A'))).ok);
}

TEST(HostileFiles, ChdHeadersBeyondACdAreRefused) {
  test_reset_machine();
  // A bare v5 header: 450,001 frames of logical bytes in one-frame hunks.
  uint8_t h[124] = {'M', 'C', 'o', 'm', 'p', 'r', 'H', 'D', 0, 0, 0, 124, 0, 0, 0, 5};
  const uint64_t logical = 450001ull * 2448;
  for (int i = 0; i < 8; ++i) h[32 + i] = uint8_t(logical >> (56 - 8 * i));
  const uint32_t hunk = 2448;
  for (int i = 0; i < 4; ++i) h[56 + i] = h[60 + i] = uint8_t(hunk >> (24 - 8 * i));
  h[60] = h[61] = h[62] = 0;
  h[63] = 0;
  const uint32_t unit = 2448;
  for (int i = 0; i < 4; ++i) h[60 + i] = uint8_t(unit >> (24 - 8 * i));
  const std::string path = test_temp_dir() + "/big.chd";
  test_write_file(path, h, sizeof h);
  ChdFile* chd = nullptr;
  EXPECT_EQ(chd_file_open(path.c_str(), &chd), kChdErrInvalidFile);
  EXPECT_EQ(chd, nullptr);
}

}  // namespace
