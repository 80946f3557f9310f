// Configuration layers: the same keys set at each layer (defaults, game.toml,
// settings.toml, port ini through the environment, environment, command
// line) and which one wins; the start-up globals taken from configuration;
// the environment values the main routine reads.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/config_layers.h"
#include "tests/support/machine.h"

namespace {

const char* kLayerVars[] = {"PSX_GTE_FOV_SCALE", "PSX_VSYNC",     "PSX_RENDER_THREAD", "PSX_HEADLESS",
                            "PSX_INTERNAL_RESOLUTION", "PSX_SUPERSAMPLE", "PSX_FRAME_GEN_METHOD",
                            "PSX_PRESENT_THREAD_SLOTS", "PS1_DORVASK_FILL_SCREEN"};

struct Layers {
  bool game, settings, ini, env, cli;
};

// Runs the whole chain with the chosen layers giving a value.
UserSettings run(const Layers& on, std::vector<std::string>* msgs) {
  for (const char* v : kLayerVars) unsetenv(v);
  GameConfig g;
  game_config_parse(on.game ? "[video]\nfov_scale = 2\n[runtime]\nrender_thread = true\n[game]\nlanguage = \"fr\"\n"
                            : "",
                    "/t/game.toml", &g);
  UserSettings s;
  std::string err;
  EXPECT_TRUE(user_settings_parse(on.settings ? "[video]\nfov_scale = 3\nvsync = 2\nrenderer = \"software\"\n"
                                                "render_thread = false\n[system]\nlanguage = \"de\"\n"
                                              : "",
                                  &s, msgs, &err));
  if (on.env) {
    setenv("PSX_VSYNC", "0", 1);  // inherited; the port ini replaces it when it has the key
    setenv("PSX_GTE_FOV_SCALE", "4", 1);
    setenv("PSX_RENDER_THREAD", "1", 1);
  }
  g_port_ini.map = on.ini ? port_ini_parse("vsync=-1\n") : PortIniMap{};
  port_ini_apply_env();
  CommandLine cli;
  if (on.cli) cli.renderer = 2;
  config_apply_layers(g, g_port_ini.map, cli, &s, msgs);
  return s;
}

TEST(ConfigLayers, EachLayerOverridesTheOneBelow) {
  struct Case {
    const char* what;
    Layers on;
    double fov;
    int vsync;
    int renderer;
    bool render_thread;
    const char* language;
  };
  const Case cases[] = {
      {"defaults", {false, false, false, false, false}, 1.0, 1, 1, false, "en"},
      {"game.toml", {true, false, false, false, false}, 2.0, 1, 1, true, "fr"},
      {"settings.toml", {true, true, false, false, false}, 3.0, 2, 0, false, "de"},
      {"environment", {true, true, false, true, false}, 4.0, 0, 0, true, "de"},
      {"port ini over the inherited environment", {true, true, true, true, false}, 4.0, -1, 0, true, "de"},
      {"command line", {true, true, true, true, true}, 4.0, -1, 2, true, "de"},
  };
  for (const Case& c : cases) {
    test_reset_machine();
    std::vector<std::string> msgs;
    UserSettings s = run(c.on, &msgs);
    EXPECT_TRUE(msgs.empty()) << c.what;
    EXPECT_EQ(s.fov_scale.value, c.fov) << c.what;
    EXPECT_EQ(s.vsync.value, c.vsync) << c.what;
    EXPECT_EQ(s.renderer.value, c.renderer) << c.what;
    EXPECT_EQ(s.render_thread.value, c.render_thread) << c.what;
    EXPECT_EQ(s.language.value, c.language) << c.what;
  }
}

TEST(ConfigLayers, HeadlessForcesTheRenderer) {
  struct Case {
    bool cli_headless, cli_headless_gl;
    const char* env_headless;
    int renderer;
    bool headless;
  };
  const Case cases[] = {{true, false, nullptr, 0, true},   {true, true, nullptr, 1, true},
                        {false, false, "1", 0, true},      {false, false, "0", 2, false},
                        {false, false, "", 2, false}};
  for (const Case& c : cases) {
    test_reset_machine();
    unsetenv("PSX_HEADLESS");
    if (c.env_headless != nullptr) setenv("PSX_HEADLESS", c.env_headless, 1);
    GameConfig g;
    UserSettings s;
    CommandLine cli;
    cli.renderer = 2;
    cli.headless = c.cli_headless;
    cli.headless_opengl = c.cli_headless_gl;
    std::vector<std::string> msgs;
    config_apply_layers(g, {}, cli, &s, &msgs);
    EXPECT_EQ(s.renderer.value, c.renderer);
    EXPECT_EQ(s.headless.value, c.headless);
    EXPECT_EQ(g_run_video_state.headless, c.headless);
  }
}

TEST(ConfigLayers, EnvironmentValuesAndTheirRules) {
  test_reset_machine();
  setenv("PSX_INTERNAL_RESOLUTION", "1440p", 1);
  setenv("PSX_SUPERSAMPLE", "5000", 1);  // out of range: the setting stays
  setenv("PSX_PRESENT_THREAD_SLOTS", "0", 1);
  setenv("PSX_RENDER_THREAD_FRAMES", "4", 1);
  setenv("PSX_FRAME_GEN", "0", 1);
  setenv("PSX_FRAME_GEN_METHOD", "warp", 1);
  setenv("PSX_BIOS_HLE", "yes", 1);
  setenv("PSX_BIOS_HLE_KEEP_INTRO", "0", 1);
  setenv("PSX_DYNRES_MIN", "720p", 1);
  GameConfig g;
  UserSettings s;
  std::vector<std::string> msgs;
  config_apply_layers(g, {}, CommandLine{}, &s, &msgs);
  EXPECT_EQ(s.internal_resolution.value, 1440);
  EXPECT_FALSE(s.supersample.has);
  EXPECT_EQ(s.present_thread_slots.value, 3);
  EXPECT_EQ(s.render_thread_frames.value, 4);
  EXPECT_TRUE(s.frame_gen.has);
  EXPECT_FALSE(s.frame_gen.value);
  EXPECT_FALSE(s.frame_gen_method.has);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0], "vantorine: PSX_FRAME_GEN_METHOD warp unknown; ignored\n");
  EXPECT_TRUE(s.bios_hle.value);
  EXPECT_FALSE(s.bios_hle_keep_intro.value);
  EXPECT_EQ(s.dynres_min.value, 720);
}

TEST(ConfigLayers, GlobalsFromConfiguration) {
  test_reset_machine();
  GameConfig g;
  game_config_parse("[game]\nmax_players = 2\n[netplay]\nlocal_viewport = \"vertical_split\"\n"
                    "local_viewport_aspect = \"21:9\"\n",
                    "/t/game.toml", &g);
  UserSettings s;
  std::string err;
  std::vector<std::string> msgs;
  ASSERT_TRUE(user_settings_parse("[video]\nfullscreen = 1\n", &s, &msgs, &err));
  config_apply_layers(g, port_ini_parse("fullscreen=2\n"), CommandLine{}, &s, &msgs);
  EXPECT_EQ(local_player_count, 2);
  EXPECT_EQ(psx_netplay_split_layout, 1);
  EXPECT_EQ(psx_netplay_split_aspect_type, 2);
  EXPECT_EQ(g_run_video_state.last_fullscreen_mode, 2);  // the port ini wins
  config_apply_layers(g, port_ini_parse("fullscreen=7\n"), CommandLine{}, &s, &msgs);
  EXPECT_EQ(g_run_video_state.last_fullscreen_mode, 1);  // invalid ini value: the setting
}

TEST(ConfigLayers, MainRoutineEnvironmentValues) {
  test_reset_machine();
  GameConfig g;
  bool from_env = false;
  unsetenv("PSX_IDLE_SKIP");
  EXPECT_EQ(config_idle_skip(g, &from_env), -1);
  g.idle_skip = true;
  EXPECT_EQ(config_idle_skip(g, &from_env), 1);
  EXPECT_FALSE(from_env);
  setenv("PSX_IDLE_SKIP", "yes", 1);
  EXPECT_EQ(config_idle_skip(g, &from_env), 0);
  EXPECT_TRUE(from_env);

  struct Case {
    const char* value;
    uint32_t scale;
    int slot;
  };
  const Case cases[] = {{nullptr, 0, -1}, {"3", 3, 3}, {"0", 0, 0}, {"-2", 0, -1},
                        {"11", 11, 11},   {"12", 12, -1}, {"4x", 4, -1}};
  for (const Case& c : cases) {
    if (c.value == nullptr) {
      unsetenv("PSX_GUEST_CYCLE_SCALE");
      unsetenv("PSX_LOAD_SLOT");
    } else {
      setenv("PSX_GUEST_CYCLE_SCALE", c.value, 1);
      setenv("PSX_LOAD_SLOT", c.value, 1);
    }
    EXPECT_EQ(config_env_cycle_scale(), c.scale) << (c.value ? c.value : "unset");
    EXPECT_EQ(config_env_load_slot(), c.slot) << (c.value ? c.value : "unset");
  }
}

TEST(ConfigLayers, GlValuesFromThePortIni) {
  test_reset_machine();
  const char* vars[] = {"PSX_AA_MODE", "PSX_TEXTURE_FILTER", "PSX_TEXTURE_LOD", "PSX_ANISO",
                        "PSX_FMV_CHROMA", "PSX_PGXP_COLOR", "PSX_BLOOM"};
  for (const char* v : vars) unsetenv(v);
  GlEnvValues none = config_gl_env_values();
  EXPECT_EQ(none.aa_mode, -1);
  EXPECT_EQ(none.texture_filter, -1);
  EXPECT_EQ(none.texture_lod, -1);
  EXPECT_FALSE(none.bloom_given);
  g_port_ini.map = port_ini_parse("aa=FXAA_HQ\nfilter=3\nlod=1\naniso=8\nfmv=0\ncolor=1\nbloom=0.25\n");
  port_ini_apply_env();
  GlEnvValues g = config_gl_env_values();
  EXPECT_EQ(g.aa_mode, 2);
  EXPECT_EQ(g.texture_filter, 3);
  EXPECT_EQ(g.texture_lod, 1);
  EXPECT_EQ(g.aniso, 8);
  EXPECT_EQ(g.fmv_chroma, 0);
  EXPECT_EQ(g.pgxp_color, 1);
  EXPECT_TRUE(g.bloom_given);
  EXPECT_EQ(g.bloom, 0.25f);
  setenv("PSX_AA_MODE", "1", 1);
  setenv("PSX_TEXTURE_FILTER", "4", 1);
  setenv("PSX_BLOOM", "lots", 1);
  g = config_gl_env_values();
  EXPECT_EQ(g.aa_mode, 1);
  EXPECT_EQ(g.texture_filter, -1);
  EXPECT_FALSE(g.bloom_given);
}

}  // namespace
