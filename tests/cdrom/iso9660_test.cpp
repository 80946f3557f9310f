// ISO 9660 access: volume label, finding files in the root and one folder
// down (case, separators, version suffix), multi-sector directories, file
// reads bounded by the maximum, discs without a descriptor, an image made by
// xorriso, and damaged directories (oversized extents and names, random
// bytes) that must never crash or read outside a buffer.
#include "cdrom/iso9660.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/disc_builder.h"
#include "tests/support/machine.h"

extern char** environ;

namespace {

struct Image {
  DiscImage d;
  Image() { psx_disc_image_init(&d); }
  ~Image() { psx_disc_image_close(&d); }
};

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

const std::string kCnf = "BOOT = cdrom:\\ABCD_123.45;1\r\nTCB = 4\r\n";

BuiltIso sample_iso(uint32_t root_records = 0) {
  std::vector<uint8_t> big(5000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 13);
  return test_build_iso({{"SYSTEM.CNF", bytes(kCnf)},
                         {"ABCD_123.45", big},
                         {"DATA/FILE.BIN", bytes("inside a folder")},
                         {"DATA/DEEP", bytes("not a folder")}},
                        "MY DISC", 0, root_records);
}

std::string put(const std::string& dir, const std::string& name, const std::vector<uint8_t>& data) {
  std::string path = dir + "/" + name;
  test_write_file(path, data.data(), data.size());
  return path;
}

TEST(Iso9660, FindsFilesOnUserDataAndRawImages) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  BuiltIso iso = sample_iso();
  for (const std::string& path :
       {put(dir, "g.iso", iso.image), put(dir, "g.bin", test_raw_sectors(iso.image))}) {
    SCOPED_TRACE(path);
    Image im;
    ASSERT_TRUE(disc_image_open(&im.d, path));
    EXPECT_EQ(im.d.volume_label, "MYDISC");
    EXPECT_EQ(im.d.root_dir_lba, iso.root_lba);
    IsoDirEntry e;
    for (const char* p : {"SYSTEM.CNF", "system.cnf", "/SYSTEM.CNF", "\\System.Cnf"}) {
      ASSERT_TRUE(psx_iso_find(&im.d, p, &e)) << p;
      EXPECT_EQ(e.name, "SYSTEM.CNF");
      EXPECT_EQ(e.size, kCnf.size());
      EXPECT_EQ(e.is_dir, 0);
    }
    EXPECT_FALSE(psx_iso_find(&im.d, "SYSTEM.CNF;1", &e));
    EXPECT_FALSE(psx_iso_find(&im.d, "SYSTEM", &e));
    for (const char* p : {"DATA/FILE.BIN", "data\\file.bin"})
      EXPECT_TRUE(psx_iso_find(&im.d, p, &e)) << p;
    EXPECT_FALSE(psx_iso_find(&im.d, "DATA/DEEP/FILE.BIN", &e));
    EXPECT_FALSE(psx_iso_find(&im.d, "/DATA/FILE.BIN", &e)) << "two separators";
    EXPECT_FALSE(psx_iso_find(&im.d, "NOPE/FILE.BIN", &e));
    ASSERT_TRUE(psx_iso_find(&im.d, "DATA", &e));
    EXPECT_EQ(e.is_dir, 1);
    EXPECT_EQ(psx_iso_file_size(&im.d, "ABCD_123.45"), 5000u);
    EXPECT_EQ(psx_iso_file_size(&im.d, "MISSING"), 0u);

    std::vector<uint8_t> out(8000, 0xAA);
    EXPECT_EQ(psx_iso_read_file(&im.d, "ABCD_123.45", out.data(), out.size()), 5000u);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 5000),
              std::vector<uint8_t>(iso.image.begin() + iso.lba["ABCD_123.45"] * 2048,
                                   iso.image.begin() + iso.lba["ABCD_123.45"] * 2048 + 5000));
    EXPECT_EQ(out[5000], 0xAA);
    EXPECT_EQ(psx_iso_read_file(&im.d, "ABCD_123.45", out.data(), 2047), 2047u);
    EXPECT_EQ(psx_iso_read_file(&im.d, "ABCD_123.45", nullptr, 100), 0u);
    EXPECT_EQ(psx_iso_read_file(&im.d, "MISSING", out.data(), 100), 0u);
  }
}

TEST(Iso9660, DirectorySpanningSectorsListsEveryRecordButDots) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  BuiltIso iso = sample_iso(90);  // ~44-byte records: two sectors, the first ending in zeros
  Image im;
  ASSERT_TRUE(disc_image_open(&im.d, put(dir, "g.iso", iso.image)));
  ASSERT_GE(im.d.root_dir_size, 2u * 2048);
  EXPECT_EQ(iso.image[size_t(iso.root_lba) * 2048 + 2047], 0);
  std::vector<IsoDirEntry> root = psx_iso_list_directory(&im.d, "");
  EXPECT_EQ(root.size(), 90u - 2 + 1) << "pads, two root files and the folder";
  for (const IsoDirEntry& e : root) EXPECT_TRUE(e.name != "." && e.name != "..");
  IsoDirEntry e;
  EXPECT_TRUE(psx_iso_find(&im.d, "PAD0085", &e));
  EXPECT_EQ(psx_iso_list_directory(&im.d, "data").size(), 2u);
  EXPECT_TRUE(psx_iso_list_directory(&im.d, "SYSTEM.CNF").empty()) << "not a folder";
}

TEST(Iso9660, DiscWithoutDescriptor) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  Image im;
  ASSERT_TRUE(disc_image_open(&im.d, put(dir, "blank.iso", std::vector<uint8_t>(40 * 2048, 0))));
  EXPECT_EQ(im.d.volume_label, "");
  EXPECT_EQ(im.d.root_dir_lba, 0u);
  IsoDirEntry e;
  EXPECT_FALSE(psx_iso_find(&im.d, "SYSTEM.CNF", &e));
  EXPECT_TRUE(psx_iso_list_directory(&im.d, "").empty());
  Image closed;
  EXPECT_FALSE(psx_iso_find(&closed.d, "SYSTEM.CNF", &e));
}

TEST(Iso9660, RecordParseBoundsTheName) {
  uint8_t r[64] = {};
  r[0] = 40;
  r[25] = 2;
  r[32] = 7;
  std::memcpy(r + 33, "ABC;1XY", 7);
  IsoDirEntry e;
  ASSERT_TRUE(psx_iso_parse_record(r, 40, &e));
  EXPECT_EQ(e.name, "ABC");
  EXPECT_EQ(e.is_dir, 1);
  EXPECT_FALSE(psx_iso_parse_record(r, 39, &e)) << "record longer than the bytes given";
  r[32] = 8;  // 33 + 8 > 40
  EXPECT_FALSE(psx_iso_parse_record(r, 40, &e));
  r[32] = 0;
  EXPECT_FALSE(psx_iso_parse_record(r, 40, &e));
  r[0] = 32;
  r[32] = 1;
  EXPECT_FALSE(psx_iso_parse_record(r, 40, &e));
  r[0] = 34;
  r[33] = 1;
  ASSERT_TRUE(psx_iso_parse_record(r, 34, &e));
  EXPECT_EQ(e.name, "..");
}

void put_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

TEST(Iso9660, DamagedDirectoriesAreBoundedByTheLeadout) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  BuiltIso iso = sample_iso();
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    bool root_lists, cnf_found, folder_file_found;
  } cases[] = {
      {"root size beyond the disc", 16 * 2048 + 156 + 10, 0xFFFFFFFFu, false, false, false},
      {"root LBA beyond the disc", 16 * 2048 + 156 + 2, 0x7FFFFFF0u, false, false, false},
      {"folder size beyond the disc", iso.record_at["DATA"] + 10, 0xFFFFF000u, true, true, false},
      {"file name longer than its record", iso.record_at["SYSTEM.CNF"] + 32, 200, true, false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> img = iso.image;
    if (std::string(c.what).find("name") != std::string::npos)
      img[c.at] = uint8_t(c.value);
    else
      put_le32(img.data() + c.at, c.value);
    Image im;
    ASSERT_TRUE(disc_image_open(&im.d, put(dir, "bad.iso", img)));
    EXPECT_EQ(!psx_iso_list_directory(&im.d, "").empty(), c.root_lists);
    IsoDirEntry e;
    EXPECT_EQ(psx_iso_find(&im.d, "DATA/FILE.BIN", &e), c.folder_file_found);
    EXPECT_EQ(psx_iso_find(&im.d, "SYSTEM.CNF", &e), c.cnf_found);
  }
  // A file whose recorded size runs past the disc reads up to the lead-out.
  std::vector<uint8_t> img = iso.image;
  put_le32(img.data() + iso.record_at["ABCD_123.45"] + 10, 0xFFFFFFFFu);
  Image im;
  ASSERT_TRUE(disc_image_open(&im.d, put(dir, "long.iso", img)));
  std::vector<uint8_t> out(1 << 20);
  uint64_t got = psx_iso_read_file(&im.d, "ABCD_123.45", out.data(), out.size());
  EXPECT_EQ(got, (psx_disc_image_leadout(&im.d) - iso.lba["ABCD_123.45"]) * 2048u);
}

TEST(Iso9660, RandomDirectoryBytesNeverCrash) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  BuiltIso iso = sample_iso(60);
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    std::vector<uint8_t> img = iso.image;
    // Scribble over the descriptor's root record and the directories.
    int n = 1 + int(rng() % 40);
    for (int i = 0; i < n; ++i) {
      size_t at = rng() % 3 == 0 ? 16 * 2048 + 156 + rng() % 34
                                 : size_t(iso.root_lba) * 2048 + rng() % (4 * 2048);
      img[at] = uint8_t(rng());
    }
    Image im;
    ASSERT_TRUE(disc_image_open(&im.d, put(dir, "r.iso", img)));
    IsoDirEntry e;
    (void)psx_iso_find(&im.d, "SYSTEM.CNF", &e);
    (void)psx_iso_find(&im.d, "DATA/FILE.BIN", &e);
    std::vector<uint8_t> out(4096);
    (void)psx_iso_read_file(&im.d, "ABCD_123.45", out.data(), out.size());
    for (const IsoDirEntry& x : psx_iso_list_directory(&im.d, ""))
      if (x.is_dir) (void)psx_iso_list_directory(&im.d, x.name);
  }
}

// A volume made by a real mastering tool reads the same way.
TEST(Iso9660, ReadsAnImageMadeByXorriso) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  if (!std::filesystem::exists("/usr/bin/xorriso")) GTEST_SKIP() << "xorriso not installed";
  std::filesystem::create_directories(dir + "/tree/DATA");
  test_write_file(dir + "/tree/SYSTEM.CNF", kCnf.data(), kCnf.size());
  std::vector<uint8_t> exe(7000, 0x5A);
  test_write_file(dir + "/tree/DATA/MAIN.EXE", exe.data(), exe.size());
  std::string out = dir + "/x.iso", tree = dir + "/tree";
  const char* argv[] = {"xorriso",  "-as", "mkisofs",   "-quiet",     "-V",
                        "XOR DISC", "-o",  out.c_str(), tree.c_str(), nullptr};
  pid_t pid;
  ASSERT_EQ(
      posix_spawn(&pid, "/usr/bin/xorriso", nullptr, nullptr, const_cast<char**>(argv), environ),
      0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  Image im;
  ASSERT_TRUE(disc_image_open(&im.d, out));
  EXPECT_EQ(im.d.volume_label, "XORDISC");
  std::vector<uint8_t> got(10000);
  EXPECT_EQ(psx_iso_read_file(&im.d, "system.cnf", got.data(), got.size()), kCnf.size());
  EXPECT_EQ(std::string(got.begin(), got.begin() + long(kCnf.size())), kCnf);
  ASSERT_EQ(psx_iso_read_file(&im.d, "DATA/MAIN.EXE", got.data(), got.size()), exe.size());
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 7000), exe);
}

}  // namespace
