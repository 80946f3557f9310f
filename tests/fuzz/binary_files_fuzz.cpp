// Fuzz targets for the binary files a player hands over besides CHDs: disc
// images of 2048- or 2352-byte sectors read through ISO 9660 (volume
// descriptor, directories, file reads, SYSTEM.CNF), and PS-X EXE headers.
// Built as tests/fuzz/fuzz_support.h says (fuzz_iso by default,
// fuzz_exe_header with -DVT_FUZZ_EXE_HEADER).
#include "app/exe_header.h"
#include "cdrom/disc_image.h"
#include "cdrom/iso9660.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

struct BinaryTally {
  uint64_t volumes = 0;     // images whose volume descriptor read
  uint64_t files_read = 0;  // files found and read
  uint64_t headers = 0;     // EXE headers that passed the checks
};
BinaryTally g_binary_tally;

}  // namespace

int fuzz_iso(const uint8_t* data, size_t size) {
  // The first byte picks the sector form, so both layouts see every input.
  if (size == 0) return 0;
  static const std::string iso = fuzz_scratch_path("iso");
  static const std::string bin = fuzz_scratch_path("bin");
  const std::string& path = data[0] & 1 ? bin : iso;
  if (!fuzz_write_file(path, data + 1, size - 1)) return 0;
  DiscImage image;
  if (disc_image_open(&image, path)) {
    g_binary_tally.volumes += psx_disc_image_read_volume_descriptor(&image);
    std::vector<IsoDirEntry> root = psx_iso_list_directory(&image, "");
    std::vector<uint8_t> buf(1 << 16);
    for (size_t i = 0; i < root.size() && i < 16; ++i) (void)psx_iso_list_directory(&image, root[i].name);
    for (const char* name : {"SYSTEM.CNF", "GAME/DATA.BIN", "NOPE"}) {
      IsoDirEntry e;
      if (psx_iso_find(&image, name, &e)) {
        g_binary_tally.files_read += psx_iso_read_file(&image, name, buf.data(), buf.size()) > 0;
        (void)psx_iso_file_size(&image, name);
      }
    }
  }
  psx_disc_image_close(&image);
  return 0;
}

int fuzz_exe_header(const uint8_t* data, size_t size) {
  // The first 8 bytes are the file length the header is checked against.
  if (size < 8) return 0;
  uint64_t file_size = 0;
  for (int i = 0; i < 8; ++i) file_size = file_size << 8 | data[i];
  PsxExeInfo info{};
  ExeCheckLines lines;
  g_binary_tally.headers += exe_header_check(data + 8, size - 8, file_size, "disc:GAME.EXE", 0x80010000, &info,
                                             &lines);
  return 0;
}

#ifdef VT_FUZZ_EXE_HEADER
VT_FUZZ_ENTRY(fuzz_exe_header)
#else
VT_FUZZ_ENTRY(fuzz_iso)
#endif

#ifndef VT_LIBFUZZER

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/disc_builder.h"
#include "tests/support/machine.h"

namespace {

TEST(BinaryFilesFuzz, MutatedIsoVolumes) {
  test_reset_machine();
  std::vector<uint8_t> exe(4096, 0x11);
  const std::string cnf = "BOOT = cdrom:\\GAME.EXE;1\r\nTCB = 4\r\n";
  BuiltIso built = test_build_iso({{"SYSTEM.CNF", std::vector<uint8_t>(cnf.begin(), cnf.end())},
                                   {"GAME.EXE", exe},
                                   {"GAME/DATA.BIN", std::vector<uint8_t>(3000, 0x22)}},
                                  "FUZZ", 24);
  std::vector<uint8_t> iso{0};
  iso.insert(iso.end(), built.image.begin(), built.image.end());
  std::vector<uint8_t> raw{1};
  std::vector<uint8_t> sectors = test_raw_sectors(built.image);
  raw.insert(raw.end(), sectors.begin(), sectors.end());
  g_binary_tally = {};
  (void)fuzz_iso(iso.data(), iso.size());
  (void)fuzz_iso(raw.data(), raw.size());
  ASSERT_EQ(g_binary_tally.volumes, 2u);
  ASSERT_EQ(g_binary_tally.files_read, 4u);
  // Damage where the reader looks: the volume descriptor and the directories.
  const size_t vd = 1 + 16 * 2048;
  const size_t root = 1 + size_t(built.root_lba) * 2048;
  FuzzMutator m{std::mt19937(21), {{vd, vd + 256}, {root, root + 2048}}, {}};
  fuzz_run_mutations(fuzz_iso, {iso}, m, 1500);
  m.hot = {{1 + 16 * 2352, 1 + 16 * 2352 + 256}, {1 + size_t(built.root_lba) * 2352, 1 + size_t(built.root_lba) * 2352 + 2352}};
  fuzz_run_mutations(fuzz_iso, {raw}, m, 1500);
  EXPECT_GT(g_binary_tally.volumes, 300u);
  EXPECT_GT(g_binary_tally.files_read, 300u);
}

TEST(BinaryFilesFuzz, MutatedExeHeaders) {
  std::vector<uint8_t> seed(8 + 2048, 0);
  const uint64_t file_size = 2048 + 0x1000;
  for (int i = 0; i < 8; ++i) seed[size_t(i)] = uint8_t(file_size >> (56 - 8 * i));
  uint8_t* h = seed.data() + 8;
  std::memcpy(h, "PS-X EXE", 8);
  auto put = [&](size_t at, uint32_t v) { std::memcpy(h + at, &v, 4); };
  put(0x10, 0x80010000);  // entry pc
  put(0x18, 0x80010000);  // load address
  put(0x1C, 0x1000);      // text size
  put(0x30, 0x801FFF00);  // stack base
  std::memcpy(h + 0x4C, "Sony Computer Entertainment Inc. for Europe area", 48);
  g_binary_tally = {};
  (void)fuzz_exe_header(seed.data(), seed.size());
  ASSERT_EQ(g_binary_tally.headers, 1u);
  FuzzMutator m{std::mt19937(22), {{0, 8}, {8, 8 + 0x50}}, {}};
  fuzz_run_mutations(fuzz_exe_header, {seed}, m, 20000);
  EXPECT_GT(g_binary_tally.headers, 1000u);
}

}  // namespace

#endif
