// Arming the code-text guard from a disc image (no local executable): the
// executable found by its own name, the SYSTEM.CNF boot line as fallback,
// nothing found (warning, unarmed), and the size bound that keeps a disc's
// directory entry from deciding an allocation.  The executable's text is the
// "hello" guest program behind a PS-X EXE header.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/code_text_guard.h"
#include "core/memory_map.h"
#include "tests/support/disc_builder.h"
#include "tests/support/guest_program.h"
#include "tests/support/machine.h"

namespace {

constexpr uint32_t kHeader = 2048;

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::vector<uint8_t> exe_of(const GuestProgram& p) {
  std::vector<uint8_t> exe(kHeader + p.bytes.size(), 0);
  std::memcpy(exe.data(), "PS-X EXE", 8);
  std::memcpy(exe.data() + kHeader, p.bytes.data(), p.bytes.size());
  return exe;
}

std::string put(const std::string& dir, const std::string& name, const std::vector<uint8_t>& data) {
  std::string path = dir + "/" + name;
  test_write_file(path, data.data(), data.size());
  return path;
}

// Arms the guard and returns what it printed.
std::string arm(const std::string& exe_path, uint32_t load_address, const std::string& disc) {
  testing::internal::CaptureStdout();
  psx_text_guard_arm(exe_path.c_str(), load_address, disc.c_str());
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

void expect_armed_with(const GuestProgram& p) {
  ASSERT_TRUE(psx_codetext_guard_armed());
  EXPECT_EQ(g_codetext.text_start, p.base & 0x1FFFFFFFu);
  EXPECT_EQ(g_codetext.text_end, (p.base & 0x1FFFFFFFu) + uint32_t(p.bytes.size()));
  EXPECT_EQ(std::memcmp(g_codetext.image, p.bytes.data(), p.bytes.size()), 0);
}

TEST(CodeTextGuardDisc, FindsTheExecutableByItsName) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  GuestProgram p = load_guest_program("hello");
  BuiltIso iso = test_build_iso(
      {{"SYSTEM.CNF", bytes("BOOT = cdrom:\\OTHER.EXE;1\r\n")}, {"MAIN.EXE", exe_of(p)}}, "GUARD");
  std::string bin = put(dir, "g.bin", test_raw_sectors(iso.image));
  std::string cue = dir + "/g.cue";
  std::string sheet = "FILE \"g.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
  test_write_file(cue, sheet.data(), sheet.size());
  for (const std::string& disc : {put(dir, "g.iso", iso.image), bin, cue}) {
    SCOPED_TRACE(disc);
    test_reset_machine();
    std::string log = arm(dir + "/no/such/main.exe", p.base, disc);
    expect_armed_with(p);
    EXPECT_NE(log.find("text image guard armed"), std::string::npos) << log;
    EXPECT_NE(log.find("disc main.exe"), std::string::npos) << log;
  }
}

TEST(CodeTextGuardDisc, FallsBackToTheBootLine) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  GuestProgram p = load_guest_program("hello");
  BuiltIso iso = test_build_iso(
      {{"SYSTEM.CNF", bytes("BOOT = cdrom:\\NAME.EXE;1\r\nTCB = 4\r\n")}, {"NAME.EXE", exe_of(p)}},
      "GUARD");
  std::string log = arm(dir + "/SLUS_000.01", p.base, put(dir, "g.iso", iso.image));
  expect_armed_with(p);
  EXPECT_NE(log.find("disc NAME.EXE"), std::string::npos) << log;
}

TEST(CodeTextGuardDisc, NothingFoundLeavesItUnarmed) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  GuestProgram p = load_guest_program("hello");
  BuiltIso iso = test_build_iso(
      {{"SYSTEM.CNF", bytes("BOOT = cdrom:\\GONE.EXE;1\r\n")}, {"MAIN.EXE", exe_of(p)}}, "GUARD");
  std::string disc = put(dir, "g.iso", iso.image);
  for (const std::string& d :
       {disc, dir + "/absent.iso", put(dir, "bad.cue", bytes("FILE x.wav WAVE\n"))}) {
    std::string log = arm(dir + "/OTHER.EXE", p.base, d);
    EXPECT_FALSE(psx_codetext_guard_armed()) << d;
    EXPECT_NE(log.find("vantorine: WARNING: text image guard NOT armed"), std::string::npos) << log;
  }
}

// The directory entry's size comes from the disc: an executable larger than
// RAM plus its header is refused before anything is allocated; one exactly
// that large is taken (and its text clipped to RAM).
TEST(CodeTextGuardDisc, OversizedDirectoryEntry) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  GuestProgram p = load_guest_program("hello");
  uint32_t ram = psx_mem_ram_size();
  uint32_t disc_sectors = (ram + kHeader) / 2048 + 64;
  struct Case {
    uint32_t recorded;
    bool armed;
  } cases[] = {{ram + kHeader + 1, false}, {0xFFFFFFFFu, false}, {ram + kHeader, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recorded);
    test_reset_machine();
    BuiltIso iso = test_build_iso({{"MAIN.EXE", exe_of(p), c.recorded}}, "BIG", disc_sectors);
    arm(dir + "/MAIN.EXE", 0x80010000u, put(dir, "big.iso", iso.image));
    EXPECT_EQ(psx_codetext_guard_armed(), c.armed);
    if (c.armed) {
      EXPECT_EQ(g_codetext.text_start, 0x10000u);
      EXPECT_EQ(g_codetext.text_end, ram) << "clipped to RAM";
      EXPECT_EQ(std::memcmp(g_codetext.image, p.bytes.data(), p.bytes.size()), 0);
    }
  }
}

}  // namespace
