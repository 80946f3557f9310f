// The configuration layers, lowest first: built-in defaults, game.toml,
// settings.toml, the process environment (into which the port ini was
// exported first, so for its keys the ini replaces what was inherited), and
// the command line.  Mods come later and set their policies on top; they
// are not applied here.
// Also the start-up globals that other subsystems read from configuration:
// RunVideoState's configured fields, local_player_count, the netplay split
// layout and aspect type, and the environment values the main routine owns.
#pragma once
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/game_config.h"
#include "app/port_ini.h"
#include "app/user_settings.h"

struct RunVideoState {
  bool opengl_active;        // the OpenGL renderer runs (false after a software fallback)
  bool vulkan_active;        // false in this build
  bool headless;             // no window, no event pump
  int internal_scale;        // internal resolution as an integer multiple (set by presentation)
  int last_fullscreen_mode;  // 0..2; from the port ini's `fullscreen`; the menus update it
};
extern RunVideoState g_run_video_state;

extern int local_player_count;             // 2 when the title allows more than one player, else 1
extern int psx_netplay_split_layout;       // 1 for "vertical_split", else 0
extern int psx_netplay_split_aspect_type;  // 16:9 1, 21:9 2, adaptive 3, fixed 4, else 0
extern int psx_netplay_present_mode;       // set when main arms the netplay lockstep

// Applies the layers above settings.toml's onto s (already read), fills the
// globals above.  Lines for standard error are appended to messages.
void config_apply_layers(const GameConfig& game, const PortIniMap& ini, const CommandLine& cli, UserSettings* s,
                         std::vector<std::string>* messages);

// The idle-skip switch: PSX_IDLE_SKIP when set (first character '1' = on,
// *from_env set), else game.toml's [timing] idle_skip; -1 when neither gives it.
int config_idle_skip(const GameConfig& game, bool* from_env);
// PSX_GUEST_CYCLE_SCALE when its integer value is positive, else 0.
uint32_t config_env_cycle_scale();
// PSX_LOAD_SLOT as a decimal slot 0..11, else -1.
int config_env_load_slot();

// The OpenGL values start-up hands to the renderer's entry points, from the
// environment (which the port ini filled).  -1 / false = not given: the
// renderer keeps its own default.
struct GlEnvValues {
  int aa_mode = -1;         // PSX_AA_MODE: off/fxaa/fxaa_hq or 0/1/2
  int texture_filter = -1;  // PSX_TEXTURE_FILTER: 0..3
  int texture_lod = -1;     // PSX_TEXTURE_LOD: flag
  int aniso = -1;           // PSX_ANISO: integer (the renderer clamps it)
  int fmv_chroma = -1;      // PSX_FMV_CHROMA: flag
  int pgxp_color = -1;      // PSX_PGXP_COLOR: flag
  bool bloom_given = false; // PSX_BLOOM: float
  float bloom = 0.0f;
};
GlEnvValues config_gl_env_values();

void config_layers_reset_for_tests();
