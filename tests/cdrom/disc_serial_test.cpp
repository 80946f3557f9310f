// Disc serial from boot text and region from the serial's prefix.
#include "cdrom/disc_serial.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string serial(const std::string& text) {
  return psx_disc_serial_from_boot_text(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

TEST(DiscSerial, FromBootText) {
  const struct {
    std::string text, serial;
  } cases[] = {
      {"BOOT = cdrom:\\ABCD_123.45;1\r\n", "ABCD-12345"},
      {"BOOT=cdrom:ABCD_123.45;1", "ABCD-12345"},
      {"BOOT = CDROM:\\\\DIR\\ABCD_123.45", "ABCD-12345"},
      {"cdrom:/abcd_987.65 ", "ABCD-98765"},
      {"BOOT = cdrom:\\PSX.EXE;1\nX cdrom:\\SLUS_000.01;1", "SLUS-00001"},
      {"BOOT = cdrom:\\ABCDE_123.45;1", ""},
      {"BOOT = cdrom:ABCD_123456.7", "ABCD-12345"},
      {"BOOT = cdrom:", ""},
      {"cdrom:A", ""},
      {"cdrom:\\DIRECTORYNAMEISLONG\\SUBDIR\\ABCD_123.45", ""},  // cut at 33 bytes
      {"cdrom:\\DIR\\SUB\\ABCD_123.45", "ABCD-12345"},
      {std::string("cdrom:\\AB\0CD_123.45", 19), ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(serial(c.text), c.serial) << c.text;
  EXPECT_EQ(psx_disc_serial_from_boot_text(nullptr, 0), "");
}

TEST(DiscSerial, RegionFromPrefix) {
  const struct {
    const char* serial;
    const char* region;
  } cases[] = {
      {"scus-12345", "NTSC-U"},
      {"SLUS-00001", "NTSC-U"},
      {"LSP9", "NTSC-U"},
      {"SCES-1", "PAL"},
      {"SLES", "PAL"},
      {"SCED", "PAL"},
      {"sled-1", "PAL"},
      {"SCPS", "NTSC-J"},
      {"SLPS", "NTSC-J"},
      {"SLPM", "NTSC-J"},
      {"SCPM", "NTSC-J"},
      {"ESPM-00001", "NTSC-J"},
      {"SCU", ""},
      {"ABCD-12345", ""},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(psx_disc_region_from_serial(c.serial), c.region) << c.serial;
}

}  // namespace
