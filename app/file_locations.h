// Where the runtime's files live.  Two modes, decided once before the port
// ini is read:
//   portable - no APPIMAGE and the executable's folder E is writable (an
//              unzipped folder, a build tree): everything sits beside E;
//   xdg      - a distro package, /opt or an AppImage: settings in
//              $XDG_CONFIG_HOME/vantorine (C), player data in
//              $XDG_DATA_HOME/vantorine (D), caches in $XDG_CACHE_HOME/vantorine (K).
// Every path the system uses is resolved here, in one place.  Folders are
// created by whoever first writes into them, never here.
#pragma once
#include <string>
#include <vector>

// The folder of the running program: its own file (/proc/self/exe), else
// the folder of $APPIMAGE when set, else of argv0 made absolute.
std::string exe_directory(const char* argv0);

enum class AppPathMode : int { kPortable = 0, kXdg = 1 };
const char* app_path_mode_name(AppPathMode mode);  // "portable" / "xdg"

// What the decision rests on; gathered from the host by app_paths_init,
// given directly by tests.
struct AppPathInputs {
  std::string exe_dir;          // E
  bool exe_dir_writable;        // access(E, W_OK) == 0
  bool appimage_set;            // $APPIMAGE set and non-empty
  std::string xdg_config_home;  // $XDG_CONFIG_HOME ("" = unset; relative values are ignored)
  std::string xdg_data_home;    // $XDG_DATA_HOME
  std::string xdg_cache_home;   // $XDG_CACHE_HOME
  std::string home;             // home folder
  std::string temp_dir;         // fallback for the imports folder ($TMPDIR or /tmp)
};

struct AppPaths {
  AppPathMode mode;
  std::string exe_dir;            // E: executable folder
  std::string config_dir;         // E (portable) or C: settings files
  std::string data_dir;           // E (portable) or D: player data
  std::string cache_root;         // E (portable) or K: base of "cache"
  std::string port_ini;           // dorvask-port.ini (+ ".tmp", ".bak" beside it)
  std::string settings_toml;      // settings.toml (+ ".bad")
  std::string disc_cfg;           // remembered disc image path
  std::string bios_cfg;           // remembered BIOS image path
  std::string game_options_toml;  // per-title game options
  std::string input_ini;          // input.ini
  std::string keybinds_ini;       // keybinds.ini
  std::string input_argv0;        // argv[0] for the input readers: dirname gives config_dir
  std::string memcard_dir;        // default --memcard-dir
  std::string savestate_dir;      // save-state base folder
  std::string cache_dir;          // overlay cache and BIOS module cache
  std::string overlay_captures_json;  // default overlay_captures.json
  std::string imports_dir;        // mod imports folder
  std::string open_bios;          // E/bios/openbios.bin
  std::string overlay_toolchain;  // E/overlay_toolchain
  std::string postfx_dir;         // E/dorvask-postfx
};

// The pure decision: every path from the inputs.
AppPaths app_paths_compute(const AppPathInputs& in);

// Gathers the inputs from the host and fixes g_app_paths; later calls keep
// the first answer.
const AppPaths& app_paths_init(const char* argv0);
extern AppPaths g_app_paths;
void app_paths_reset_for_tests();
// Fixes the answer of app_paths_init (tests that run the main routine in
// their own process, whose executable folder is the test's).
void app_paths_fix_for_tests(const AppPaths& paths);

// Paths that depend on the title configuration or the working directory.
// The mods root: P/mods in portable mode, D/mods in xdg mode (it must be
// writable).  P is the title's project root (the folder of game.toml).
std::string app_paths_mods_root(const AppPaths& paths, const std::string& project_root);
// P/translations.
std::string app_paths_translations(const std::string& project_root);
// game.toml without --game: cwd/game.toml when it exists, else E/game.toml.
std::string app_paths_default_game_toml(const AppPaths& paths, const std::string& cwd);
// config.ini of the key map: in config_dir when it exists there, else cwd.
std::string app_paths_config_ini(const AppPaths& paths, const std::string& cwd);

// The memory-card folder (--memcard-dir, else the default), created now.
// A failure adds "vantorine: cannot create --memcard-dir <dir>: <reason>"
// and is not fatal: the cards then run in memory and stay dirty.
std::string app_memcard_dir_prepare(const AppPaths& paths, const std::string& from_switch,
                                    std::vector<std::string>* messages);

// The identity line: "vantorine: identity build=<16 hex> exe=<E> pid=<pid> mode=<mode>".
std::string app_identity_line(const AppPaths& paths, const char* build_id, int pid);
