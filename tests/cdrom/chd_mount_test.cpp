// A CHD image mounts through the disc image layer like any other image:
// tracks from its metadata, raw and data sectors equal to the sectors it
// was built from, the lead-out, and closing releases it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cdrom/chd_codecs.h"
#include "cdrom/disc_image.h"
#include "tests/support/chd_writer.h"
#include "tests/support/machine.h"

namespace {

TEST(ChdMount, OpensAndReadsThroughTheDiscImage) {
  test_reset_machine();
  std::vector<ChdCdTrack> tracks(2);
  for (uint32_t lba = 0; lba < 40; lba++) {
    std::vector<uint8_t> sector = chd_test_mode1_sector(lba, 7);
    tracks[0].sectors.insert(tracks[0].sectors.end(), sector.begin(), sector.end());
  }
  tracks[1].type = "AUDIO";
  tracks[1].pregap = 0;
  for (uint32_t i = 0; i < 10 * 2352; i++) tracks[1].sectors.push_back(uint8_t(i * 13));
  std::vector<uint8_t> logical;
  ChdWriteOptions opt;
  chd_cd_layout(tracks, &logical, &opt.metadata);
  opt.compressors[0] = kChdCodecCdZlib;
  opt.compressors[1] = kChdCodecCdLzma;
  std::vector<uint8_t> file = chd_write(logical, opt);
  std::string path = test_temp_dir() + "/game.chd";
  test_write_file(path, file.data(), file.size());

  DiscImage image;
  psx_disc_image_init(&image);
  ASSERT_TRUE(disc_image_open(&image, path));
  ASSERT_EQ(image.tracks.size(), 2u);
  EXPECT_EQ(image.tracks[0].number, 1u);
  EXPECT_EQ(image.tracks[0].audio, 0);
  EXPECT_EQ(image.tracks[1].audio, 1);
  EXPECT_EQ(psx_disc_image_leadout(&image), image.tracks[1].start_lba + 10);

  uint8_t raw[2352], data[2048];
  for (uint32_t lba : {0u, 17u, 39u}) {
    ASSERT_TRUE(psx_disc_image_read_raw_sector(&image, lba, raw)) << lba;
    EXPECT_EQ(std::memcmp(raw, tracks[0].sectors.data() + lba * 2352, 2352), 0) << lba;
    ASSERT_TRUE(psx_disc_image_read_data_sector(&image, lba, data)) << lba;
    EXPECT_EQ(std::memcmp(data, tracks[0].sectors.data() + lba * 2352 + 16, 2048), 0) << lba;
  }
  ASSERT_TRUE(psx_disc_image_read_raw_sector(&image, image.tracks[1].start_lba + 3, raw));
  EXPECT_EQ(std::memcmp(raw, tracks[1].sectors.data() + 3 * 2352, 2352), 0) << "audio comes back little-endian";
  psx_disc_image_close(&image);
  EXPECT_EQ(image.chd, nullptr);
}

}  // namespace
