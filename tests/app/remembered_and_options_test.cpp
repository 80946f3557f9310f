// disc.cfg / bios.cfg (read, write through a temporary, the choice between
// the switch and the remembered path, a vanished file) and the per-title
// game options (good rows, each rejection, other titles, version, parse
// error, the RAM write at game start, the report and its bound), plus the
// RAM gate reader.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "app/game_options.h"
#include "app/remembered_paths.h"
#include "core/code_text_guard.h"
#include "core/memory_map.h"
#include "platform/host_fs.h"
#include "tests/support/machine.h"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(RememberedPaths, WriteReadAndChoose) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  std::string cfg = dir + "/disc.cfg", image = dir + "/game.cue";
  test_write_file(image, "x", 1);
  std::string err;
  ASSERT_TRUE(remembered_path_write(cfg, image, &err)) << err;
  EXPECT_EQ(slurp(cfg), image + "\n");
  EXPECT_EQ(remembered_path_read(cfg), image);
  test_write_file(cfg, (image + " \r\nsecond line\n").data(), image.size() + 15);
  EXPECT_EQ(remembered_path_read(cfg), image);

  std::vector<std::string> msgs;
  bool from_switch = false;
  EXPECT_EQ(remembered_path_choose("other.cue", cfg, "disc", &from_switch, &msgs), "other.cue");
  EXPECT_TRUE(from_switch);
  EXPECT_EQ(remembered_path_choose("", cfg, "disc", &from_switch, &msgs), image);
  EXPECT_FALSE(from_switch);
  EXPECT_TRUE(msgs.empty());
  EXPECT_EQ(remembered_path_choose("", dir + "/bios.cfg", "BIOS", &from_switch, &msgs), "");
  EXPECT_TRUE(msgs.empty());
  host_file_remove(image.c_str());
  EXPECT_EQ(remembered_path_choose("", cfg, "disc", &from_switch, &msgs), "");
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0], "vantorine: remembered disc " + image + " not found; ignoring disc.cfg\n");
}

TEST(RememberedPaths, FailedWriteKeepsTheOldFile) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  std::string cfg = dir + "/bios.cfg";
  test_write_file(cfg, "/old/bios.bin\n", 14);
  host_fs_inject_fault({HostFsFault::kSyncFails, "bios.cfg", 0});
  std::string err;
  EXPECT_FALSE(remembered_path_write(cfg, "/new/bios.bin", &err));
  host_fs_clear_faults();
  EXPECT_EQ(remembered_path_read(cfg), "/old/bios.bin");
  EXPECT_FALSE(remembered_path_write(cfg, "/a\nb", &err));
  EXPECT_EQ(remembered_path_read(cfg), "/old/bios.bin");
}

const char* kOptions = R"(
format_version = 1
[[option]]
title = "SLUS-00001"
name = "difficulty"
addr = 0x800F0000
size = 1
min = 0
max = 3
value = 2
[[option]]
title = "SLUS-00001"
name = "volume"
addr = 0x800F0010
size = 4
min = 0
max = 100000
value = 70000
[[option]]
title = "SLUS-00001"
name = "misaligned"
addr = 0x800F0001
size = 2
min = 0
max = 3
value = 1
[[option]]
title = "SLUS-00001"
name = "beyond_main_ram"
addr = 0x80200000
size = 1
min = 0
max = 3
value = 1
[[option]]
title = "SLUS-00001"
name = "over_max"
addr = 0x800F0020
size = 1
min = 0
max = 3
value = 4
[[option]]
title = "SLUS-00001"
name = "bad_size"
addr = 0x800F0030
size = 3
min = 0
max = 3
value = 1
[[option]]
title = "SLUS-00001"
name = "too_wide"
addr = 0x800F0040
size = 1
min = 0
max = 1000
value = 300
[[option]]
title = "SLUS-99999"
name = "other_title"
addr = 0x800F0050
size = 1
min = 0
max = 3
value = 1
)";

TEST(GameOptions, RowsChecksApplyAndReport) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  std::string path = dir + "/game_options.toml";
  test_write_file(path, kOptions, std::strlen(kOptions));
  std::vector<std::string> msgs;
  game_options_load(path, "SLUS-00001", &msgs);
  EXPECT_TRUE(msgs.empty());
  const GameOptionsState& st = g_game_options;
  EXPECT_TRUE(st.have_file && st.fopen && !st.version_rejected);
  EXPECT_EQ(st.matched, 7u);
  EXPECT_EQ(st.rejected, 5u);
  ASSERT_EQ(st.rows.size(), 7u);
  EXPECT_TRUE(st.rows[0].valid);
  EXPECT_TRUE(st.rows[1].valid);
  for (size_t i = 2; i < 7; i++) EXPECT_FALSE(st.rows[i].valid) << st.rows[i].name;

  uint32_t gen = psx_dirty_generation();
  psx_game_options_apply();
  EXPECT_EQ(psx_ram_gate_reader(0xF0000, 1), 2u);
  EXPECT_EQ(psx_ram_gate_reader(0xF0010, 4), 70000u);
  EXPECT_EQ(psx_ram_gate_reader(0xF0020, 1), 0u);  // rejected rows stay unwritten
  EXPECT_NE(psx_dirty_generation(), gen);
  EXPECT_NE(psx_dirty_bitmap_word(0xF0000 >> 17) & (1u << ((0xF0000 >> 12) & 31)), 0u);
  psx_mem_ram_base()[0xF0000] = 9;  // the game changes it; a second call writes nothing
  psx_game_options_apply();
  EXPECT_EQ(psx_ram_gate_reader(0xF0000, 1), 9u);

  char buf[3072];
  size_t n = psx_game_options_json(buf, sizeof buf);
  EXPECT_EQ(n, std::strlen(buf));
  std::string json = buf;
  EXPECT_EQ(json.rfind("{\"count\":7,\"have_file\":1,\"fopen\":1,\"matched\":7,\"rejected\":5,"
                       "\"version_rejected\":0,\"format_version\":1,\"path\":\"" + path + "\",\"fields\":["
                       "{\"name\":\"difficulty\",\"addr\":\"0x800F0000\",\"size\":1,\"min\":0,\"max\":3,"
                       "\"loaded\":2,\"valid\":1,\"cur\":9},",
                       0),
            0u)
      << json;
  EXPECT_EQ(json.substr(json.size() - 2), "]}");

  // A small buffer keeps the object well-formed and drops the rows that do not fit.
  char small[300];
  n = psx_game_options_json(small, sizeof small);
  ASSERT_GT(n, 0u);
  EXPECT_LT(n, sizeof small);
  EXPECT_EQ(std::string(small).substr(n - 2), "]}");
  EXPECT_EQ(psx_game_options_json(small, 10), 0u);
}

TEST(GameOptions, MissingVersionAndParseError) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  std::string path = dir + "/game_options.toml";
  std::vector<std::string> msgs;
  game_options_load(path, "T", &msgs);
  EXPECT_FALSE(g_game_options.have_file);
  EXPECT_TRUE(msgs.empty());

  const std::string v2 = "format_version = 2\n[[option]]\ntitle = \"T\"\n";
  test_write_file(path, v2.data(), v2.size());
  game_options_load(path, "T", &msgs);
  EXPECT_TRUE(g_game_options.fopen);
  EXPECT_TRUE(g_game_options.version_rejected);
  EXPECT_EQ(g_game_options.matched, 0u);

  test_write_file(path, "format_version = \n", 18);
  game_options_load(path, "T", &msgs);
  EXPECT_TRUE(g_game_options.have_file);
  EXPECT_FALSE(g_game_options.fopen);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].rfind("vantorine: game_options.toml: ", 0), 0u);
  EXPECT_NE(msgs[0].find("at line 1\n"), std::string::npos) << msgs[0];
}

TEST(GameOptions, RamGateReader) {
  test_reset_machine();
  uint8_t* ram = psx_mem_ram_base();
  ram[0x100] = 0x11;
  ram[0x101] = 0x22;
  ram[0x102] = 0x33;
  ram[0x103] = 0x44;
  EXPECT_EQ(psx_ram_gate_reader(0x80000100, 4), 0x44332211u);
  EXPECT_EQ(psx_ram_gate_reader(0x00200100, 2), 0x2211u);  // wraps with the RAM size
  EXPECT_EQ(psx_ram_gate_reader(0x100, 0), 0u);
}

}  // namespace
