// PS-X EXE header checks on small synthetic executables: each failure, the
// entry warning, the pass line; the overlay-region globals from the header,
// the title and the environment; the start-up step arming the guard or
// skipping without an executable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/exe_header.h"
#include "core/code_text_guard.h"
#include "tests/support/machine.h"

namespace {

void put32(std::vector<uint8_t>* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) (*b)[at + i] = uint8_t(v >> (8 * i));
}

// A header with the given fields and `image` bytes after it.
std::vector<uint8_t> exe(uint32_t entry, uint32_t load, uint32_t size, size_t image, const char* magic = "PS-X EXE") {
  std::vector<uint8_t> b(kPsxExeHeaderBytes + image, 0);
  std::memcpy(b.data(), magic, 8);
  put32(&b, 0x10, entry);
  put32(&b, 0x14, 0x800A0000);
  put32(&b, 0x18, load);
  put32(&b, 0x1C, size);
  for (size_t i = 0; i < image; i++) b[kPsxExeHeaderBytes + i] = uint8_t(i * 7);
  return b;
}

TEST(ExeHeader, ChecksTable) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    uint32_t config_entry;
    bool pass;
    const char* err;
    const char* out;
  };
  const Case cases[] = {
      {"short", std::vector<uint8_t>(100, 0), 0, false, "vantorine: EXE x.exe: shorter than the 2048-byte header\n", nullptr},
      {"magic", exe(0x80010000, 0x80010000, 0x800, 0x800, "PS-X EXF"), 0, false, "vantorine: EXE x.exe: bad magic\n",
       nullptr},
      {"below RAM text", exe(0x80008000, 0x80008000, 0x800, 0x800), 0, false,
       "vantorine: EXE x.exe: load 0x80008000+0x800 outside guest RAM\n", nullptr},
      {"past RAM end", exe(0x801FF000, 0x801FF000, 0x2000, 0x2000), 0, false,
       "vantorine: EXE x.exe: load 0x801FF000+0x2000 outside guest RAM\n", nullptr},
      {"huge size wraps nothing", exe(0x80010000, 0x80010000, 0xFFFFF800, 0x800), 0, false,
       "vantorine: EXE x.exe: load 0x80010000+0xFFFFF800 outside guest RAM\n", nullptr},
      {"truncated image", exe(0x80010000, 0x80010000, 0x1000, 0x800), 0, false,
       "vantorine: EXE x.exe: image needs 0x1000 bytes, file has 0x800\n", nullptr},
      {"entry outside", exe(0x80010800, 0x80010000, 0x800, 0x800), 0, false,
       "vantorine: EXE x.exe: entry 0x80010800 outside the text\n", nullptr},
      {"pass", exe(0x80010010, 0x80010000, 0x800, 0x800), 0, true, nullptr,
       "vantorine: EXE x.exe: entry 0x80010010 gp 0x800A0000 load 0x80010000+0x800\n"},
      {"pass, entry differs", exe(0x80010010, 0x80010000, 0x800, 0x800), 0x80010000, true,
       "vantorine: EXE x.exe: entry 0x80010010 differs from [game] entry_pc 0x80010000\n",
       "vantorine: EXE x.exe: entry 0x80010010 gp 0x800A0000 load 0x80010000+0x800\n"},
  };
  for (const Case& c : cases) {
    PsxExeInfo info{};
    ExeCheckLines lines;
    size_t head = std::min(c.file.size(), kPsxExeHeaderBytes);
    bool ok = exe_header_check(c.file.data(), head, c.file.size(), "x.exe", c.config_entry, &info, &lines);
    EXPECT_EQ(ok, c.pass) << c.what;
    ASSERT_EQ(lines.err.size(), c.err ? 1u : 0u) << c.what;
    if (c.err) {
      EXPECT_EQ(lines.err[0], c.err) << c.what;
    }
    ASSERT_EQ(lines.out.size(), c.out ? 1u : 0u) << c.what;
    if (c.out) {
      EXPECT_EQ(lines.out[0], c.out) << c.what;
    }
  }
}

TEST(ExeHeader, RegionGlobals) {
  struct Case {
    const char* what;
    bool passed;
    std::optional<uint32_t> config;
    const char* env;
    uint32_t floor, lo;
  };
  const Case cases[] = {
      {"defaults without a header", false, std::nullopt, nullptr, 0x98000, 0x10000},
      {"from the header", true, std::nullopt, nullptr, 0x90800, 0x20000},
      {"title value wins", true, 0x800A0000u, nullptr, 0xA0000, 0x20000},
      {"title value below the text floor", true, 0x8000u, nullptr, 0x90800, 0x20000},
      {"environment wins", true, 0xA0000u, "0x800B0000", 0xB0000, 0x20000},
      {"empty environment", true, std::nullopt, "", 0x90800, 0x20000},
      {"junk environment", true, std::nullopt, "12k", 0x90800, 0x20000},
      {"floor below the load keeps lo", true, std::nullopt, "0x18000", 0x18000, 0x10000},
      {"overrides apply without a header", false, std::nullopt, "0x0C0000", 0xC0000, 0x10000},
  };
  for (const Case& c : cases) {
    test_reset_machine();
    unsetenv("PSX_OVERLAY_REGION_FLOOR");
    if (c.env != nullptr) setenv("PSX_OVERLAY_REGION_FLOOR", c.env, 1);
    PsxExeInfo info{0x80020010, 0, 0x80020000, 0x70800, 0, 0, 0, 0};
    ExeCheckLines lines;
    exe_region_apply(c.passed ? &info : nullptr, c.config, &lines);
    EXPECT_EQ(overlay_region_floor, c.floor) << c.what;
    EXPECT_EQ(text_image_lo, c.lo) << c.what;
    ASSERT_EQ(lines.out.size(), 1u);
    char expect[128];
    std::snprintf(expect, sizeof expect,
                  "vantorine: overlay_region_floor = 0x%05X (game text end), text_image_lo = 0x%05X\n", c.floor,
                  c.lo);
    EXPECT_EQ(lines.out[0], expect) << c.what;
  }
}

TEST(ExeHeader, StartupArmsTheGuardFromALocalExecutable) {
  test_reset_machine();
  unsetenv("PSX_OVERLAY_REGION_FLOOR");
  std::string dir = test_temp_dir();
  std::vector<uint8_t> file = exe(0x80020010, 0x80020000, 0x1000, 0x1000);
  test_write_file(dir + "/GAME.EXE", file.data(), file.size());
  GameConfig g;
  g.exe = "GAME.EXE";
  g.project_root = dir;
  ExeCheckLines lines;
  EXPECT_TRUE(exe_header_startup(g, "", &lines));
  EXPECT_EQ(psx_codetext_guard_armed(), 1);
  EXPECT_EQ(overlay_region_floor, 0x21000u);
  EXPECT_EQ(text_image_lo, 0x20000u);
  ASSERT_EQ(lines.out.size(), 2u);
  EXPECT_EQ(lines.out[0], "vantorine: EXE " + dir + "/GAME.EXE: entry 0x80020010 gp 0x800A0000 load 0x80020000+0x1000\n");
}

TEST(ExeHeader, StartupFailureAndNoExecutable) {
  test_reset_machine();
  unsetenv("PSX_OVERLAY_REGION_FLOOR");
  std::string dir = test_temp_dir();
  std::vector<uint8_t> file = exe(0x80020010, 0x80020000, 0x1000, 0x10, "NOT EXE!");
  test_write_file(dir + "/BAD.EXE", file.data(), file.size());
  GameConfig g;
  g.exe = dir + "/BAD.EXE";
  ExeCheckLines lines;
  EXPECT_FALSE(exe_header_startup(g, "", &lines));
  EXPECT_EQ(psx_codetext_guard_armed(), 0);
  EXPECT_EQ(overlay_region_floor, 0x98000u);
  ASSERT_EQ(lines.err.size(), 1u);
  EXPECT_EQ(lines.err[0], "vantorine: EXE " + dir + "/BAD.EXE: bad magic\n");

  g.exe = dir + "/MISSING.EXE";
  ExeCheckLines none;
  EXPECT_FALSE(exe_header_startup(g, "/no/disc.cue", &none));
  ASSERT_EQ(none.out.size(), 2u);
  EXPECT_EQ(none.out[0], "vantorine: EXE header check skipped (no executable)\n");
  EXPECT_TRUE(none.err.empty());
}

}  // namespace
