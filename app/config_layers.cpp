// Configuration layers and the start-up globals taken from configuration.
#include "app/config_layers.h"

#include <fmt/format.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/host_env.h"

RunVideoState g_run_video_state = {false, false, false, 1, 0};
int local_player_count = 1;
int psx_netplay_split_layout = 0;
int psx_netplay_split_aspect_type = 0;
int psx_netplay_present_mode = 0;

namespace {

// A decimal integer, the whole text.
bool parse_int(const char* v, long* out) {
  if (v == nullptr || v[0] == '\0') return false;
  errno = 0;
  char* end = nullptr;
  long n = std::strtol(v, &end, 10);
  if (errno != 0 || *end != '\0') return false;
  *out = n;
  return true;
}

// Environment flags are overrides only when set; the rule decides on/off.
void env_flag(const char* name, EnvRule rule, Setting<bool>* s) {
  const char* v = host_env_get(name);
  if (v != nullptr) s->set(host_env_rule_on(rule, v, false));
}

void env_count(const char* name, int fallback, Setting<int>* s) {
  long n;
  if (parse_int(host_env_get(name), &n)) s->set(n < 1 || n > 0x7FFFFFFF ? fallback : int(n));
}

void apply_game_layer(const GameConfig& g, UserSettings* s) {
  // Settings that the title configuration also gives: the user's wins.
  if (!s->native_wide.has) s->native_wide.value = g.native_wide;
  if (!s->language.has) s->language.value = g.language;
  if (!s->fov_scale.has) s->fov_scale.value = g.fov_scale;
  if (!s->render_thread.has) s->render_thread.value = g.render_thread;
}

void apply_env_layer(UserSettings* s, std::vector<std::string>* messages) {
  long n;
  if (parse_int(host_env_get("PSX_VSYNC"), &n) && (n == 0 || n == 1 || n == 2 || n == -1)) s->vsync.set(int(n));
  int lines;
  const char* v = host_env_get("PSX_INTERNAL_RESOLUTION");
  if (v != nullptr && config_parse_lines(v, &lines)) s->internal_resolution.set(lines);
  v = host_env_get("PSX_DYNRES_MIN");
  if (v != nullptr && config_parse_lines(v, &lines)) s->dynres_min.set(lines);
  if (parse_int(host_env_get("PSX_SUPERSAMPLE"), &n) && n >= 1000 && n <= 4000) s->supersample.set(int(n));
  v = host_env_get("PSX_GTE_FOV_SCALE");
  if (v != nullptr && v[0] != '\0') {
    char* end = nullptr;
    double f = std::strtod(v, &end);
    if (*end == '\0' && std::isfinite(f) && f > 0.0 && f <= 8.0) s->fov_scale.set(f);
  }
  env_flag("PSX_RENDER_THREAD", EnvRule::kNonEmptyNotZero, &s->render_thread);
  env_flag("PSX_PRESENT_THREAD", EnvRule::kNonEmptyNotZero, &s->present_thread);
  env_count("PSX_PRESENT_THREAD_SLOTS", 3, &s->present_thread_slots);
  env_count("PSX_RENDER_THREAD_FRAMES", 2, &s->render_thread_frames);
  env_flag("PSX_FRAME_GEN", EnvRule::kNonEmptyNotZero, &s->frame_gen);
  v = host_env_get("PSX_FRAME_GEN_METHOD");
  if (v != nullptr) {
    if (std::strcmp(v, "redraw") == 0) s->frame_gen_method.set(0);
    else if (std::strcmp(v, "reprojection") == 0) s->frame_gen_method.set(1);
    else messages->push_back(fmt::format("vantorine: PSX_FRAME_GEN_METHOD {} unknown; ignored\n", v));
  }
  env_flag("PSX_HEADLESS", EnvRule::kNonEmptyNotZero, &s->headless);
  env_flag("PSX_LOW_LATENCY_INPUT", EnvRule::kNonEmptyNotZero, &s->low_latency_input);
  env_flag("PSX_SMOOTH_60FPS", EnvRule::kNonEmptyNotZero, &s->smooth_60fps);
  env_flag("PSX_GL_FORCE_CPU_PRESENT", EnvRule::kNonEmptyNotZero, &s->gl_force_cpu_present);
  env_flag("PSX_BIOS_HLE", EnvRule::kNonEmptyNotZero, &s->bios_hle);
  env_flag("PSX_BIOS_HLE_KEEP_INTRO", EnvRule::kNonEmptyNotZero, &s->bios_hle_keep_intro);
}

void apply_cli_layer(const CommandLine& cli, UserSettings* s) {
  if (cli.renderer >= 0) s->renderer.set(cli.renderer);
  if (cli.headless) s->headless.set(true);
  if (cli.headless_opengl) s->headless_opengl.set(true);
  if (cli.hidden_window) s->hidden_window.set(true);
  // Headless runs without a window: software, unless the hidden GL window
  // was asked for.
  if (s->headless_opengl.value) s->renderer.set(1);
  else if (s->headless.value) s->renderer.set(0);
}

}  // namespace

void config_apply_layers(const GameConfig& game, const PortIniMap& ini, const CommandLine& cli, UserSettings* s,
                         std::vector<std::string>* messages) {
  apply_game_layer(game, s);
  apply_env_layer(s, messages);
  apply_cli_layer(cli, s);

  int mode = port_ini_get_int(ini, "fullscreen", -1);
  g_run_video_state.last_fullscreen_mode = (mode >= 0 && mode <= 2) ? mode : s->fullscreen.value;
  g_run_video_state.headless = s->headless.value;
  g_run_video_state.opengl_active = false;
  g_run_video_state.vulkan_active = false;
  g_run_video_state.internal_scale = 1;

  local_player_count = game_config_local_players(game);
  psx_netplay_split_layout = game_config_split_layout(game);
  psx_netplay_split_aspect_type = game_config_split_aspect_type(game);
}

int config_idle_skip(const GameConfig& game, bool* from_env) {
  const char* v = host_env_get("PSX_IDLE_SKIP");
  *from_env = v != nullptr;
  if (v != nullptr) return v[0] == '1' ? 1 : 0;
  if (game.idle_skip) return *game.idle_skip ? 1 : 0;
  return -1;
}

uint32_t config_env_cycle_scale() {
  const char* v = host_env_get("PSX_GUEST_CYCLE_SCALE");
  if (v == nullptr) return 0;
  int n = std::atoi(v);
  return n > 0 ? uint32_t(n) : 0;
}

int config_env_load_slot() {
  long n;
  const char* v = host_env_get("PSX_LOAD_SLOT");
  if (!parse_int(v, &n) || v[0] == '-' || v[0] == '+' || n > 11) return -1;
  return int(n);
}

GlEnvValues config_gl_env_values() {
  GlEnvValues g;
  const char* v = host_env_get("PSX_AA_MODE");
  if (v != nullptr) {
    static const char* const kWords[] = {"off", "fxaa", "fxaa_hq"};
    for (int i = 0; i < 3; i++)
      if (strcasecmp(v, kWords[i]) == 0 || (v[0] == char('0' + i) && v[1] == '\0')) g.aa_mode = i;
  }
  long n;
  if (parse_int(host_env_get("PSX_TEXTURE_FILTER"), &n) && n >= 0 && n <= 3) g.texture_filter = int(n);
  auto flag = [](const char* name) {
    const char* f = host_env_get(name);
    return f == nullptr ? -1 : host_env_rule_on(EnvRule::kNonEmptyNotZero, f, false) ? 1 : 0;
  };
  g.texture_lod = flag("PSX_TEXTURE_LOD");
  g.fmv_chroma = flag("PSX_FMV_CHROMA");
  g.pgxp_color = flag("PSX_PGXP_COLOR");
  if (parse_int(host_env_get("PSX_ANISO"), &n) && n >= 0 && n <= 64) g.aniso = int(n);
  v = host_env_get("PSX_BLOOM");
  if (v != nullptr && v[0] != '\0') {
    char* end = nullptr;
    double b = std::strtod(v, &end);
    if (*end == '\0' && std::isfinite(b) && b >= 0.0) {
      g.bloom_given = true;
      g.bloom = float(b);
    }
  }
  return g;
}

void config_layers_reset_for_tests() {
  g_run_video_state = {false, false, false, 1, 0};
  local_player_count = 1;
  psx_netplay_split_layout = 0;
  psx_netplay_split_aspect_type = 0;
  psx_netplay_present_mode = 0;
}
