// File locations: the portable/xdg decision and every path derived from it.
#include "app/file_locations.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host_env.h"
#include "platform/host_fs.h"
#include "platform/host_paths.h"

AppPaths g_app_paths;

namespace {
bool g_paths_fixed = false;

// An XDG base variable counts only when it is absolute; otherwise the
// default under the home folder applies.
std::string xdg_base(const std::string& value, const std::string& home, const char* fallback) {
  if (!value.empty() && value[0] == '/') return value;
  if (home.empty()) return std::string();
  return host_path_join(home, fallback);
}

std::string env_text(const char* name) {
  const char* v = host_env_get(name);
  return v != nullptr ? std::string(v) : std::string();
}
}  // namespace

std::string exe_directory(const char* argv0) {
  std::string self = host_self_exe_path();
  if (!self.empty()) return host_path_dirname(self);
  std::string appimage = env_text("APPIMAGE");
  if (!appimage.empty()) return host_path_dirname(appimage);
  std::string given = argv0 != nullptr ? argv0 : "";
  return host_path_dirname(host_path_absolute(given));
}

const char* app_path_mode_name(AppPathMode mode) {
  return mode == AppPathMode::kPortable ? "portable" : "xdg";
}

AppPaths app_paths_compute(const AppPathInputs& in) {
  AppPaths p{};
  const std::string& e = in.exe_dir;
  p.exe_dir = e;
  p.mode = (!in.appimage_set && in.exe_dir_writable) ? AppPathMode::kPortable : AppPathMode::kXdg;
  std::string data_base = xdg_base(in.xdg_data_home, in.home, ".local/share");
  if (p.mode == AppPathMode::kPortable) {
    p.config_dir = e;
    p.data_dir = e;
    p.cache_root = e;
  } else {
    p.config_dir = host_path_join(xdg_base(in.xdg_config_home, in.home, ".config"), "vantorine");
    p.data_dir = host_path_join(data_base, "vantorine");
    p.cache_root = host_path_join(xdg_base(in.xdg_cache_home, in.home, ".cache"), "vantorine");
  }
  p.port_ini = host_path_join(p.config_dir, "dorvask-port.ini");
  p.settings_toml = host_path_join(p.config_dir, "settings.toml");
  p.disc_cfg = host_path_join(p.config_dir, "disc.cfg");
  p.bios_cfg = host_path_join(p.config_dir, "bios.cfg");
  p.game_options_toml = host_path_join(p.config_dir, "game_options.toml");
  p.input_ini = host_path_join(p.config_dir, "input.ini");
  p.keybinds_ini = host_path_join(p.config_dir, "keybinds.ini");
  p.input_argv0 = host_path_join(p.config_dir, "vantorine-game");
  p.memcard_dir = host_path_join(p.data_dir, "memcards");
  p.savestate_dir = host_path_join(p.data_dir, "savestates");
  p.cache_dir = host_path_join(p.cache_root, "cache");
  p.overlay_captures_json = host_path_join(p.cache_root, "overlay_captures.json");
  // The imports folder is per user in both modes; the temp folder only when
  // no home is known.
  p.imports_dir = !data_base.empty() ? host_path_join(host_path_join(data_base, "vantorine"), "imports")
                                     : host_path_join(host_path_join(in.temp_dir, "vantorine"), "imports");
  p.open_bios = host_path_join(host_path_join(e, "bios"), "openbios.bin");
  p.overlay_toolchain = host_path_join(e, "overlay_toolchain");
  p.postfx_dir = host_path_join(e, "dorvask-postfx");
  return p;
}

const AppPaths& app_paths_init(const char* argv0) {
  if (g_paths_fixed) return g_app_paths;
  AppPathInputs in;
  in.exe_dir = exe_directory(argv0);
  in.exe_dir_writable = host_dir_writable(in.exe_dir);
  in.appimage_set = !env_text("APPIMAGE").empty();
  in.xdg_config_home = env_text("XDG_CONFIG_HOME");
  in.xdg_data_home = env_text("XDG_DATA_HOME");
  in.xdg_cache_home = env_text("XDG_CACHE_HOME");
  in.home = host_home_dir();
  in.temp_dir = env_text("TMPDIR");
  if (in.temp_dir.empty()) in.temp_dir = "/tmp";
  g_app_paths = app_paths_compute(in);
  g_paths_fixed = true;
  return g_app_paths;
}

void app_paths_fix_for_tests(const AppPaths& paths) {
  g_app_paths = paths;
  g_paths_fixed = true;
}

void app_paths_reset_for_tests() {
  g_app_paths = AppPaths{};
  g_paths_fixed = false;
}

std::string app_paths_mods_root(const AppPaths& paths, const std::string& project_root) {
  if (paths.mode == AppPathMode::kPortable) return host_path_join(project_root, "mods");
  return host_path_join(paths.data_dir, "mods");
}

std::string app_paths_translations(const std::string& project_root) {
  return host_path_join(project_root, "translations");
}

std::string app_paths_default_game_toml(const AppPaths& paths, const std::string& cwd) {
  std::string local = host_path_join(cwd, "game.toml");
  if (host_file_exists(local.c_str())) return local;
  return host_path_join(paths.exe_dir, "game.toml");
}

std::string app_paths_config_ini(const AppPaths& paths, const std::string& cwd) {
  std::string own = host_path_join(paths.config_dir, "config.ini");
  if (host_file_exists(own.c_str())) return own;
  return host_path_join(cwd, "config.ini");
}

std::string app_memcard_dir_prepare(const AppPaths& paths, const std::string& from_switch,
                                    std::vector<std::string>* messages) {
  std::string dir = from_switch.empty() ? paths.memcard_dir : from_switch;
  std::string error;
  if (!host_mkdir_p(dir, &error)) {
    // host_mkdir_p names the failing part first; the reason follows ": ".
    size_t cut = error.rfind(": ");
    std::string reason = cut == std::string::npos ? error : error.substr(cut + 2);
    messages->push_back(fmt::format("vantorine: cannot create --memcard-dir {}: {}\n", dir, reason));
  }
  return dir;
}

std::string app_identity_line(const AppPaths& paths, const char* build_id, int pid) {
  return fmt::format("vantorine: identity build={:.16} exe={} pid={} mode={}\n", build_id != nullptr ? build_id : "",
                     paths.exe_dir, pid, app_path_mode_name(paths.mode));
}
