// Fuzz targets for the text files beside the game: cue sheets with the image
// choice and the disc open they lead to, and the port ini.  Built as
// tests/fuzz/fuzz_support.h says (VT_FUZZ_PICK selects the libFuzzer target:
// fuzz_cue by default, fuzz_port_ini with -DVT_FUZZ_PORT_INI).
#include <filesystem>

#include "app/port_ini.h"
#include "cdrom/cue_sheet.h"
#include "cdrom/disc_image.h"
#include "cdrom/mount_choice.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

struct TextTally {
  uint64_t sheets_with_tracks = 0;  // cue inputs that gave at least one track
  uint64_t images_opened = 0;       // cue inputs that mounted
  uint64_t ini_keys = 0;            // ini keys parsed in all
};
TextTally g_text_tally;

// The folder the sheet lies in, with the track files sheets may name.
const std::string& cue_folder() {
  static const std::string dir = [] {
    std::string d = fuzz_scratch_path("cue.d");
    std::error_code ec;
    std::filesystem::create_directories(d, ec);
    std::vector<uint8_t> track(20 * 2352, 0);
    fuzz_write_file(d + "/game.bin", track.data(), track.size());
    fuzz_write_file(d + "/t2.bin", track.data(), 4 * 2352);
    std::vector<uint8_t> iso(20 * 2048, 0);
    fuzz_write_file(d + "/game.iso", iso.data(), iso.size());
    return d;
  }();
  return dir;
}

}  // namespace

int fuzz_cue(const uint8_t* data, size_t size) {
  const std::string path = cue_folder() + "/game.cue";
  if (!fuzz_write_file(path, data, size)) return 0;
  CueSheet sheet = psx_cue_parse(path);
  g_text_tally.sheets_with_tracks += !sheet.tracks.empty();
  MountChoice choice = choose_disc_image_to_mount(cue_folder() + "/game.bin");
  DiscImage image;
  if (disc_image_open(&image, choice.mount_path)) {
    g_text_tally.images_opened++;
    uint8_t sector[2352];
    for (uint32_t lba = 0; lba < 24; ++lba) (void)psx_disc_image_read_raw_sector(&image, lba, sector);
  }
  psx_disc_image_close(&image);
  if (disc_image_open(&image, path)) g_text_tally.images_opened++;
  psx_disc_image_close(&image);
  return 0;
}

int fuzz_port_ini(const uint8_t* data, size_t size) {
  PortIniMap map = port_ini_parse(std::string(reinterpret_cast<const char*>(data), size));
  g_text_tally.ini_keys += map.size();
  for (const auto& [key, value] : map) (void)port_ini_get_int(map, key, 0);
  return 0;
}

#ifdef VT_FUZZ_PORT_INI
VT_FUZZ_ENTRY(fuzz_port_ini)
#else
VT_FUZZ_ENTRY(fuzz_cue)
#endif

#ifndef VT_LIBFUZZER

#include <gtest/gtest.h>

#include "tests/support/machine.h"

namespace {

TEST(TextFilesFuzz, MutatedCueSheets) {
  test_reset_machine();
  const std::vector<std::vector<uint8_t>> seeds = {
      fuzz_bytes("FILE \"game.bin\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n"
                 "FILE \"t2.bin\" BINARY\n TRACK 02 AUDIO\n  PREGAP 00:02:00\n  INDEX 00 00:00:00\n"
                 "  INDEX 01 00:00:02\n  POSTGAP 00:01:00\n"),
      fuzz_bytes("FILE game.iso BINARY\r\n  TRACK 1 MODE1/2048\r\n    INDEX 1 0:0:0\r\n"),
  };
  g_text_tally = {};
  FuzzMutator m{std::mt19937(11), {}, {"FILE ", "TRACK ", "INDEX ", "PREGAP ", "POSTGAP ", "AUDIO", "MODE2/2352",
                                       "MODE1/2048", "BINARY", "WAVE", "\"", "\n", ":", "99", "-1", "game.bin",
                                       "t2.bin", "../", "\\"}};
  fuzz_run_mutations(fuzz_cue, seeds, m, 3000);
  EXPECT_GT(g_text_tally.sheets_with_tracks, 300u);
  EXPECT_GT(g_text_tally.images_opened, 300u);
}

TEST(TextFilesFuzz, MutatedPortIni) {
  const std::vector<std::vector<uint8_t>> seeds = {
      fuzz_bytes("; launcher\nPS1_DORVASK_FILL_SCREEN=1\nPSX_WIDTH = 1280\r\nname=a=b\n[section]\nPSX_X=\n")};
  g_text_tally = {};
  FuzzMutator m{std::mt19937(12), {}, {"=", "\n", "\r", ";", "#", "[", "]", " ", "PSX_", "-2147483649", "0x"}};
  fuzz_run_mutations(fuzz_port_ini, seeds, m, 20000);
  EXPECT_GT(g_text_tally.ini_keys, 20000u);
}

}  // namespace

#endif
