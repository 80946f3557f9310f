// The main routine's first steps: the information switches, the file
// locations and the port ini, the command line, the title configuration and
// the user settings with their layers, the per-title options, and the mods'
// boot selection (with the overlay cache's set-up when the title asks).
#include <fmt/format.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>

#include "app/app_main.h"
#include "app/config_layers.h"
#include "app/game_options.h"
#include "app/phase_timer.h"
#include "app/port_ini.h"
#include "app/startup_internal.h"
#include "assets/text_xlate.h"
#include "core/precise_slice.h"
#include "debug/crash_handlers.h"
#include "devices/gte_view.h"
#include "frontend/savestate_services.h"
#include "mods/mod_startup.h"
#include "overlay/overlay_cache.h"
#include "platform/host_thread.h"

extern const char kVantorineBuildId[];

namespace {

char g_out_buffer[512];
char g_err_buffer[512];

// 11.114's report; the exit code.
int run_plugin_audit(const std::vector<std::string>& roots) {
  ModPluginAudit a = audit_mod_plugins(roots);
  std::vector<std::string> registered = registered_plugin_ids();
  std::printf("mod plugin audit: %zu manifest(s), %zu declared id(s), %zu registered id(s)\n", size_t(a.manifests),
              a.declared.size(), registered.size());
  for (const std::string& e : a.errors) std::printf("  manifest error: %s\n", e.c_str());
  for (const std::string& u : a.undeclared) std::printf("  UNDECLARED (can never run): %s\n", u.c_str());
  bool pass = !roots.empty() && a.errors.empty() && a.undeclared.empty();
  std::printf("mod plugin audit: %s\n", pass ? "PASS" : "FAIL");
  return pass ? 0 : 1;
}

struct OverlayJob {
  const GameConfig* game;
  std::string error;  // non-empty when set-up threw
};

int overlay_compile_thread(void* arg) {
  auto* job = static_cast<OverlayJob*>(arg);
  host_thread_set_name("overlay_compile_thread");
  try {
    overlay_capture_store_init(*job->game);
  } catch (const std::exception& e) {
    job->error = e.what();
    if (job->error.empty()) job->error = "unknown error";
  }
  return 0;
}

// The overlay set-up on its own thread, joined at once (one phase record).
void overlay_cache_setup(const GameConfig& game) {
  PhaseTimer phase(kStageOverlayJoin);
  OverlayJob job{&game, {}};
  if (host_run_on_guest_main_thread(overlay_compile_thread, &job, size_t(8) << 20) != 0)
    job.error = "cannot start the overlay compile thread";
  phase.set_ok(job.error.empty());
  phase_timer_stop(&phase);
  if (!job.error.empty()) app_err(fmt::format("vantorine: overlay cache init failed: {}\n", job.error));
}

}  // namespace

int startup_info_and_config(StartupState* st) {
  // 1. The build line (and nothing else for --version).
  InfoSwitches info = cli_scan_info(st->argc, st->argv);
  std::printf("PS1_DORVASK_BUILD:%s\n", kVantorineBuildId);
  if (info.version) return 0;
  std::printf("PS1_PGXP_HOOKS:1\n");

  // 2. Where files live, the port ini into the environment.
  st->paths = &app_paths_init(st->argc > 0 ? st->argv[0] : "vantorine-game");
  std::string ini_error;
  if (!port_ini_load(&g_port_ini, st->paths->port_ini, &ini_error))
    app_err(fmt::format("vantorine: {}: {}\n", st->paths->port_ini, ini_error));
  port_ini_apply_env();
  std::printf("PS1_NATIVE_SETTINGS:1\n");
  if (info.settings_info) {
    port_ini_print_settings_info(stdout);
    return 0;
  }
  std::fflush(stdout);
  std::fflush(stderr);
  std::setvbuf(stdout, g_out_buffer, _IOLBF, sizeof g_out_buffer);
  std::setvbuf(stderr, g_err_buffer, _IOLBF, sizeof g_err_buffer);
  app_out(app_identity_line(*st->paths, kVantorineBuildId, int(getpid())));
  if (info.audit) return run_plugin_audit(info.audit_roots);

  // 3. Crash handlers, netplay options, the command line.
  psx_crash_handlers_install();
  psx_netplay_default_options(&st->netplay);
  netplay_env_options(&st->netplay);
  CommandLineResult parsed = cli_parse(st->argc, st->argv);
  for (const std::string& m : parsed.messages) app_err(m);
  if (parsed.fatal) return 1;
  st->cli = parsed.options;
  st->boxes_suppressed = st->cli.headless || st->cli.hidden_window;

  // 4. The title configuration (fatal when it cannot be read), then the
  // user settings and the layers above them.
  std::error_code ec;
  std::string cwd = std::filesystem::current_path(ec).string();
  std::string game_path =
      st->cli.game.empty() ? app_paths_default_game_toml(*st->paths, cwd) : st->cli.game;
  try {
    game_config_load(game_path, st->cli.game, &st->game);
    std::string base = st->game.project_root;
    psx_xlate_init(base.c_str(), st->game.language.c_str());
  } catch (const std::exception& e) {
    app_err(fmt::format("vantorine: failed to load --game {}: {}\n", game_path, e.what()));
    return 1;
  }
  (void)psx_gte_read_fov_scale(st->game.path.c_str());
  std::vector<std::string> messages;
  user_settings_load(st->paths->settings_toml, &st->settings, &messages);
  config_apply_layers(st->game, g_port_ini.map, st->cli, &st->settings, &messages);
  game_options_load(st->paths->game_options_toml, st->game.id, &messages);
  app_err_all(messages);
  st->boxes_suppressed = st->settings.headless.value || st->settings.hidden_window.value;
  psx_rewind_set_title_blocked(0);
  psx_precise_slice_init();

  // 5. The mods' boot selection; the overlay cache when the title asks.
  psx_mods_resolution_lines_reset();
  std::string mods_error;
  if (!mod_select_boot(app_paths_mods_root(*st->paths, st->game.project_root), st->game.id, st->game.entry_pc,
                       st->game.exe, &mods_error))
    app_err(fmt::format("vantorine: mods unavailable: {}\n", mods_error));
  if (st->game.overlay_cache) overlay_cache_setup(st->game);
  return -1;
}
