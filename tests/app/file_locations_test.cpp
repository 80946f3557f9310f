// File locations: exe_directory, the portable/xdg decision (including a
// read-only executable folder), the XDG variables and the title-relative
// paths.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app/file_locations.h"
#include "platform/host_paths.h"
#include "tests/support/machine.h"

namespace {

AppPathInputs inputs(const std::string& e, bool writable) {
  AppPathInputs in;
  in.exe_dir = e;
  in.exe_dir_writable = writable;
  in.appimage_set = false;
  in.home = "/home/p";
  in.temp_dir = "/tmp";
  return in;
}

TEST(FileLocations, ExeDirectoryIsTheRunningProgramsFolder) {
  std::string self = std::filesystem::canonical("/proc/self/exe").parent_path().string();
  EXPECT_EQ(exe_directory("whatever"), self);
  EXPECT_EQ(exe_directory(nullptr), self);
}

TEST(FileLocations, PortableKeepsEverythingBesideTheExecutable) {
  AppPaths p = app_paths_compute(inputs("/opt/g", true));
  EXPECT_EQ(p.mode, AppPathMode::kPortable);
  EXPECT_STREQ(app_path_mode_name(p.mode), "portable");
  EXPECT_EQ(p.port_ini, "/opt/g/dorvask-port.ini");
  EXPECT_EQ(p.settings_toml, "/opt/g/settings.toml");
  EXPECT_EQ(p.disc_cfg, "/opt/g/disc.cfg");
  EXPECT_EQ(p.bios_cfg, "/opt/g/bios.cfg");
  EXPECT_EQ(p.game_options_toml, "/opt/g/game_options.toml");
  EXPECT_EQ(p.input_ini, "/opt/g/input.ini");
  EXPECT_EQ(p.input_argv0, "/opt/g/vantorine-game");
  EXPECT_EQ(p.memcard_dir, "/opt/g/memcards");
  EXPECT_EQ(p.savestate_dir, "/opt/g/savestates");
  EXPECT_EQ(p.cache_dir, "/opt/g/cache");
  EXPECT_EQ(p.overlay_captures_json, "/opt/g/overlay_captures.json");
  EXPECT_EQ(p.imports_dir, "/home/p/.local/share/vantorine/imports");
  EXPECT_EQ(p.open_bios, "/opt/g/bios/openbios.bin");
  EXPECT_EQ(p.postfx_dir, "/opt/g/dorvask-postfx");
  EXPECT_EQ(app_paths_mods_root(p, "/games/t"), "/games/t/mods");
  EXPECT_EQ(app_paths_translations("/games/t"), "/games/t/translations");
}

struct XdgCase {
  const char* what;
  bool writable;
  bool appimage;
  const char* config_home;
  const char* data_home;
  const char* cache_home;
  const char* port_ini;
  const char* memcards;
  const char* cache;
  const char* mods;
};

TEST(FileLocations, XdgModeTable) {
  const XdgCase cases[] = {
      {"read-only folder, defaults", false, false, "", "", "", "/home/p/.config/vantorine/dorvask-port.ini",
       "/home/p/.local/share/vantorine/memcards", "/home/p/.cache/vantorine/cache",
       "/home/p/.local/share/vantorine/mods"},
      {"AppImage in a writable folder", true, true, "", "", "", "/home/p/.config/vantorine/dorvask-port.ini",
       "/home/p/.local/share/vantorine/memcards", "/home/p/.cache/vantorine/cache",
       "/home/p/.local/share/vantorine/mods"},
      {"XDG variables set", false, false, "/x/cfg", "/x/data", "/x/cache", "/x/cfg/vantorine/dorvask-port.ini",
       "/x/data/vantorine/memcards", "/x/cache/vantorine/cache", "/x/data/vantorine/mods"},
      {"relative XDG values are ignored", false, false, "cfg", "data", "cache",
       "/home/p/.config/vantorine/dorvask-port.ini", "/home/p/.local/share/vantorine/memcards",
       "/home/p/.cache/vantorine/cache", "/home/p/.local/share/vantorine/mods"},
  };
  for (const XdgCase& c : cases) {
    AppPathInputs in = inputs("/usr/lib/g", c.writable);
    in.appimage_set = c.appimage;
    in.xdg_config_home = c.config_home;
    in.xdg_data_home = c.data_home;
    in.xdg_cache_home = c.cache_home;
    AppPaths p = app_paths_compute(in);
    EXPECT_EQ(p.mode, AppPathMode::kXdg) << c.what;
    EXPECT_EQ(p.port_ini, c.port_ini) << c.what;
    EXPECT_EQ(p.memcard_dir, c.memcards) << c.what;
    EXPECT_EQ(p.cache_dir, c.cache) << c.what;
    EXPECT_EQ(app_paths_mods_root(p, "/games/t"), c.mods) << c.what;
    // Shipped read-only files stay beside the executable.
    EXPECT_EQ(p.open_bios, "/usr/lib/g/bios/openbios.bin") << c.what;
    EXPECT_EQ(p.overlay_toolchain, "/usr/lib/g/overlay_toolchain") << c.what;
  }
}

TEST(FileLocations, ImportsFallBackToTheTempFolderWithoutAHome) {
  AppPathInputs in = inputs("/usr/lib/g", false);
  in.home.clear();
  in.temp_dir = "/var/tmp";
  EXPECT_EQ(app_paths_compute(in).imports_dir, "/var/tmp/vantorine/imports");
}

TEST(FileLocations, ReadOnlyExecutableFolderOnDisk) {
  test_reset_machine();
  std::string dir = test_temp_dir() + "/ro";
  std::filesystem::create_directories(dir);
  chmod(dir.c_str(), 0555);
  AppPathInputs in = inputs(dir, host_dir_writable(dir));
  if (geteuid() == 0) {
    // The superuser may write anywhere; the mode follows the answer.
    EXPECT_TRUE(in.exe_dir_writable);
    in.exe_dir_writable = false;
  } else {
    EXPECT_FALSE(in.exe_dir_writable);
  }
  EXPECT_EQ(app_paths_compute(in).mode, AppPathMode::kXdg);
  chmod(dir.c_str(), 0755);
  EXPECT_TRUE(host_dir_writable(dir));
  EXPECT_EQ(app_paths_compute(inputs(dir, host_dir_writable(dir))).mode, AppPathMode::kPortable);
}

TEST(FileLocations, InitDecidesOnceFromTheEnvironment) {
  test_reset_machine();
  app_paths_reset_for_tests();
  setenv("APPIMAGE", "/somewhere/G.AppImage", 1);
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  const AppPaths& p = app_paths_init("x");
  EXPECT_EQ(p.mode, AppPathMode::kXdg);
  EXPECT_EQ(p.port_ini, "/cfg/vantorine/dorvask-port.ini");
  unsetenv("APPIMAGE");
  setenv("XDG_CONFIG_HOME", "/other", 1);
  EXPECT_EQ(app_paths_init("x").port_ini, "/cfg/vantorine/dorvask-port.ini");
}

TEST(FileLocations, DefaultGameTomlAndConfigIni) {
  test_reset_machine();
  std::string root = test_temp_dir();
  std::string e = root + "/e", cwd = root + "/cwd";
  std::filesystem::create_directories(e);
  std::filesystem::create_directories(cwd);
  AppPaths p = app_paths_compute(inputs(e, true));
  EXPECT_EQ(app_paths_default_game_toml(p, cwd), e + "/game.toml");
  EXPECT_EQ(app_paths_config_ini(p, cwd), cwd + "/config.ini");
  test_write_file(cwd + "/game.toml", "", 0);
  test_write_file(e + "/config.ini", "", 0);
  EXPECT_EQ(app_paths_default_game_toml(p, cwd), cwd + "/game.toml");
  EXPECT_EQ(app_paths_config_ini(p, cwd), e + "/config.ini");
}

TEST(FileLocations, MemcardDirAndIdentity) {
  test_reset_machine();
  std::string root = test_temp_dir();
  AppPaths p = app_paths_compute(inputs(root, true));
  std::vector<std::string> msgs;
  EXPECT_EQ(app_memcard_dir_prepare(p, "", &msgs), root + "/memcards");
  EXPECT_TRUE(std::filesystem::is_directory(root + "/memcards"));
  test_write_file(root + "/file", "x", 1);
  EXPECT_EQ(app_memcard_dir_prepare(p, root + "/file/cards", &msgs), root + "/file/cards");
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0], "vantorine: cannot create --memcard-dir " + root + "/file/cards: Not a directory\n");
  EXPECT_EQ(app_identity_line(p, "0123456789abcdef0123", 42),
            "vantorine: identity build=0123456789abcdef exe=" + root + " pid=42 mode=portable\n");
}

TEST(HostPaths, DirnameJoinAbsolute) {
  EXPECT_EQ(host_path_dirname("/a/b/c"), "/a/b");
  EXPECT_EQ(host_path_dirname("/a"), "/");
  EXPECT_EQ(host_path_dirname("name"), ".");
  EXPECT_EQ(host_path_dirname("a//b"), "a");
  EXPECT_EQ(host_path_join("/a/", "b"), "/a/b");
  EXPECT_EQ(host_path_absolute("/x"), "/x");
  EXPECT_EQ(host_path_absolute("./x"), host_current_dir() + "/x");
}

}  // namespace
