// Port ini: reader rules, getters, environment export, --settings-info and
// the writer's temporary and backup with failures injected at each step.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/port_ini.h"
#include "platform/host_fs.h"
#include "tests/support/machine.h"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool exists(const std::string& path) { return host_file_exists(path.c_str()); }

TEST(PortIni, ReaderRules) {
  const std::string text =
      "\xEF\xBB\xBF# comment\r\n"
      "; other comment\n"
      "[section]\n"
      "  fill = 1 \r\n"
      "no equals here\n"
      "=orphan\n"
      "aspect=16:9\n"
      "aspect = 21:9\n"
      "map.0300.a = button a=b\n"
      "empty=\n"
      "\n"
      "last=x";
  PortIniMap m = port_ini_parse(text);
  EXPECT_EQ(m, (PortIniMap{{"aspect", "21:9"}, {"empty", ""}, {"fill", "1"}, {"last", "x"},
                           {"map.0300.a", "button a=b"}}));
}

TEST(PortIni, Getters) {
  PortIniMap m = port_ini_parse("a=12\nb=-1\nc=-2\nd=32767\ne=32768\nf=1x\ng=\nh= 7\ni=+3\nj=0005\nk=-\n");
  struct Case {
    const char* key;
    int expect;
  };
  const Case cases[] = {{"a", 12}, {"b", -1}, {"c", 99}, {"d", 32767}, {"e", 99}, {"f", 99},
                        {"g", 99}, {"h", 7},  {"i", 99}, {"j", 5},     {"k", 99}, {"missing", 99}};
  for (const Case& c : cases) EXPECT_EQ(port_ini_get_int(m, c.key, 99), c.expect) << c.key;
  EXPECT_EQ(port_ini_get_string(m, "a", "dflt"), "12");
  EXPECT_EQ(port_ini_get_string(m, "g", "dflt"), "");
  EXPECT_EQ(port_ini_get_string(m, "zz", "dflt"), "dflt");
}

TEST(PortIni, LoadMissingAndPresent) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  PortIni ini;
  std::string err;
  EXPECT_TRUE(port_ini_load(&ini, dir + "/dorvask-port.ini", &err));
  EXPECT_TRUE(ini.map.empty());
  EXPECT_EQ(ini.path, dir + "/dorvask-port.ini");
  test_write_file(dir + "/dorvask-port.ini", "fill=1\n", 7);
  EXPECT_TRUE(port_ini_load(&ini, dir + "/dorvask-port.ini", &err));
  EXPECT_EQ(ini.map.at("fill"), "1");
  host_fs_inject_fault({HostFsFault::kOpenFails, "dorvask-port", 0});
  EXPECT_FALSE(port_ini_load(&ini, dir + "/dorvask-port.ini", &err));
  EXPECT_TRUE(ini.map.empty());
  EXPECT_NE(err.find("dorvask-port.ini"), std::string::npos);
}

TEST(PortIni, ApplyEnvExportsPresentKeysOnly) {
  test_reset_machine();
  const char* vars[] = {"PS1_DORVASK_FILL_SCREEN", "PS1_DORVASK_OUTPUT_ASPECT", "PS1_DORVASK_WINDOW_WIDTH",
                        "PS1_DORVASK_WINDOW_HEIGHT", "PS1_DORVASK_REFRESH_HZ", "PSX_INTERNAL_RESOLUTION",
                        "PSX_AA_MODE", "PSX_TEXTURE_FILTER", "PSX_GEOMETRY_CORRECTION",
                        "PSX_PERSPECTIVE_TEXTURING", "PSX_PGXP_CPU_MODE", "PSX_PGXP_COLOR", "PSX_TEXTURE_LOD",
                        "PSX_ANISO", "PSX_FMV_CHROMA", "PSX_VSYNC", "PSX_BLOOM", "PSX_POST_SHADER"};
  for (const char* v : vars) unsetenv(v);
  setenv("PSX_BLOOM", "0.5", 1);  // inherited; not in the ini, so it stays
  setenv("PSX_VSYNC", "2", 1);    // inherited; the ini replaces it
  g_port_ini.path = "/games/e/dorvask-port.ini";
  g_port_ini.map = port_ini_parse(
      "aspect=16:9\nwidth=2560\nheight=1440\nrefresh=144\nresolution=4k\naa=fxaa\nfilter=3\ngeometry=1\n"
      "perspective=0\ncpu=1\ncolor=1\nlod=1\naniso=8\nfmv=1\nvsync=-1\nstyle=vibrant\nfullscreen=2\n"
      "player0.kind=2\n");
  port_ini_apply_env();
  struct Case {
    const char* var;
    const char* value;
  };
  const Case cases[] = {{"PS1_DORVASK_FILL_SCREEN", "0"},  // default when unset
                        {"PS1_DORVASK_OUTPUT_ASPECT", "16:9"}, {"PS1_DORVASK_WINDOW_WIDTH", "2560"},
                        {"PS1_DORVASK_WINDOW_HEIGHT", "1440"}, {"PS1_DORVASK_REFRESH_HZ", "144"},
                        {"PSX_INTERNAL_RESOLUTION", "4k"},     {"PSX_AA_MODE", "fxaa"},
                        {"PSX_TEXTURE_FILTER", "3"},           {"PSX_GEOMETRY_CORRECTION", "1"},
                        {"PSX_PERSPECTIVE_TEXTURING", "0"},    {"PSX_PGXP_CPU_MODE", "1"},
                        {"PSX_PGXP_COLOR", "1"},               {"PSX_TEXTURE_LOD", "1"},
                        {"PSX_ANISO", "8"},                    {"PSX_FMV_CHROMA", "1"},
                        {"PSX_VSYNC", "-1"},                   {"PSX_BLOOM", "0.5"},
                        {"PSX_POST_SHADER", "/games/e/dorvask-postfx/vibrant.pfx"}};
  for (const Case& c : cases) {
    const char* got = std::getenv(c.var);
    ASSERT_NE(got, nullptr) << c.var;
    EXPECT_STREQ(got, c.value) << c.var;
  }
}

TEST(PortIni, ExplicitFillAndUnsafeStyle) {
  test_reset_machine();
  unsetenv("PS1_DORVASK_FILL_SCREEN");
  unsetenv("PSX_POST_SHADER");
  g_port_ini.path = "/e/dorvask-port.ini";
  g_port_ini.map = port_ini_parse("fill=1\nstyle=../../x\n");
  port_ini_apply_env();
  EXPECT_STREQ(std::getenv("PS1_DORVASK_FILL_SCREEN"), "1");
  EXPECT_EQ(std::getenv("PSX_POST_SHADER"), nullptr);
}

TEST(PortIni, SettingsInfo) {
  test_reset_machine();
  setenv("PS1_DORVASK_FILL_SCREEN", "1", 1);
  g_port_ini.path = "/e/dorvask-port.ini";
  g_port_ini.map = port_ini_parse("width=1920\naspect=native\n");
  std::string dir = test_temp_dir();
  FILE* f = std::fopen((dir + "/out").c_str(), "w");
  port_ini_print_settings_info(f);
  std::fclose(f);
  EXPECT_EQ(slurp(dir + "/out"), "port_ini=/e/dorvask-port.ini\naspect=native\nwidth=1920\n"
                                 "PS1_DORVASK_FILL_SCREEN=1\n");
}

TEST(PortIni, SaveWritesHeaderSortedKeysAndBackup) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  PortIni ini;
  ini.path = dir + "/dorvask-port.ini";
  ini.map = {{"width", "1920"}, {"aspect", "16:9"}};
  ASSERT_TRUE(port_ini_save(ini));  // no old file: no backup
  EXPECT_EQ(slurp(ini.path), std::string(kPortIniHeader) + "aspect=16:9\nwidth=1920\n");
  EXPECT_FALSE(exists(ini.path + ".bak"));
  EXPECT_FALSE(exists(ini.path + ".tmp"));
  ini.map["fill"] = "1";
  ASSERT_TRUE(port_ini_save(ini));
  EXPECT_EQ(slurp(ini.path + ".bak"), std::string(kPortIniHeader) + "aspect=16:9\nwidth=1920\n");
  EXPECT_EQ(port_ini_parse(slurp(ini.path)), ini.map);
}

TEST(PortIni, SaveFailuresLeaveTheFileAsItWas) {
  struct Case {
    const char* what;
    HostFsFault fault;
  };
  const Case cases[] = {
      {"temporary cannot be created", {HostFsFault::kOpenFails, ".ini.tmp", 0}},
      {"temporary write cut short", {HostFsFault::kWriteFails, ".ini.tmp", 10}},
      {"temporary sync fails", {HostFsFault::kSyncFails, ".ini.tmp", 0}},
      {"old file cannot become the backup", {HostFsFault::kRenameFails, ".ini.bak", 0}},
      {"temporary cannot replace the file", {HostFsFault::kRenameFails, ".ini.tmp", 0}},
  };
  for (const Case& c : cases) {
    test_reset_machine();
    std::string dir = test_temp_dir();
    const std::string old_text = "# launcher\nfill=0\n";
    PortIni ini;
    ini.path = dir + "/dorvask-port.ini";
    test_write_file(ini.path, old_text.data(), old_text.size());
    ini.map = {{"fill", "1"}};
    host_fs_inject_fault(c.fault);
    EXPECT_FALSE(port_ini_save(ini)) << c.what;
    host_fs_clear_faults();
    EXPECT_EQ(slurp(ini.path), old_text) << c.what;
    EXPECT_FALSE(exists(ini.path + ".tmp")) << c.what;
  }
}

TEST(PortIni, SaveRefusesEntriesThatWouldNotReadBack) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  PortIni ini;
  ini.path = dir + "/dorvask-port.ini";
  const PortIniMap bad[] = {{{"a=b", "1"}}, {{"", "1"}}, {{"k", "1\nfill=1"}}, {{"k\n", "1"}}};
  for (const PortIniMap& m : bad) {
    ini.map = m;
    EXPECT_FALSE(port_ini_save(ini));
    EXPECT_FALSE(exists(ini.path));
  }
}

}  // namespace
