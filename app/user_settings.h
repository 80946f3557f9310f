// UserSettings: the player's settings from settings.toml (written by the
// launcher; the runtime only reads it, and moves a broken one aside).
// Every setting is an optional override: `has` says some layer above the
// built-in default gave it.  After config_apply_layers the values are final
// (environment and command line applied).
// settings.toml rules: all keys optional; a key of the wrong type or out of
// range is reported ("vantorine: settings.toml: <key> ignored (<rule>)") and
// treated as not given; a file that does not parse is renamed to
// "settings.toml.bad" (replacing an older one) and the defaults are used.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

template <typename T>
struct Setting {
  T value;
  bool has = false;  // given by settings.toml, the environment or the command line
  void set(const T& v) {
    value = v;
    has = true;
  }
};

struct UserSettings {
  // [video]
  Setting<int> renderer{1};              // 0 software, 1 opengl, 2 vulkan
  Setting<int> vsync{1};                 // 0, 1, 2 or -1          [PSX_VSYNC]
  Setting<int> fullscreen{0};            // 0..2 (the port ini's `fullscreen` wins)
  Setting<int> window_width{0};          // 0 = fit the display
  Setting<int> display_aspect_w{4}, display_aspect_h{3};  // "w:h"
  Setting<int> wide_aspect_w{16}, wide_aspect_h{9};       // "w:h"
  Setting<bool> native_wide{true};       // default: game.toml [widescreen] native_wide
  Setting<bool> present_filter{false};   // bilinear present filter
  Setting<bool> display_filter{false};
  Setting<int> fmv_filter{0};            // 0..3
  Setting<int> screen_profile{0};        // raw 0, crt 1, composite 2, trinitron 3
  Setting<int> internal_resolution{1080};  // preset lines; 0 native, -1 display [PSX_INTERNAL_RESOLUTION]
  Setting<int> reference_lines{240};
  Setting<int> supersample{1000};        // per-mille, 1000..4000   [PSX_SUPERSAMPLE]
  Setting<bool> dynres{false};
  Setting<int> dynres_min{0};            // lines; 0 native, -1 display [PSX_DYNRES_MIN]
  Setting<double> fov_scale{1.0};        // 0 < x <= 8              [PSX_GTE_FOV_SCALE]
  Setting<bool> interpolation{false};
  Setting<int> interpolation_rate{0};    // Hz, 0 = the display's rate
  Setting<int> interpolation_blend{0};   // 0 linear, 1 change-adaptive, 2 hold
  Setting<int> interpolation_source{0};  // 0 every VBlank, 1 guest flips
  Setting<bool> render_thread{false};    // [PSX_RENDER_THREAD]
  Setting<bool> present_thread{false};   // [PSX_PRESENT_THREAD]
  Setting<int> present_thread_slots{3};  // [PSX_PRESENT_THREAD_SLOTS]; < 1 -> 3
  Setting<int> render_thread_frames{2};  // [PSX_RENDER_THREAD_FRAMES]; < 1 -> 2
  Setting<bool> frame_gen{false};        // [PSX_FRAME_GEN]
  Setting<int> frame_gen_method{0};      // redraw 0, reprojection 1 [PSX_FRAME_GEN_METHOD]
  Setting<bool> headless{false};         // --headless / PSX_HEADLESS
  Setting<bool> headless_opengl{false};  // --headless-opengl: hidden GL window
  Setting<bool> hidden_window{false};    // --hidden-window
  // Environment-only switches of the frame hook (no settings.toml keys).
  Setting<bool> low_latency_input{false};    // PSX_LOW_LATENCY_INPUT
  Setting<bool> smooth_60fps{false};         // PSX_SMOOTH_60FPS
  Setting<bool> gl_force_cpu_present{false}; // PSX_GL_FORCE_CPU_PRESENT
  // The PGXP inputs, as the precise-geometry switches take them.
  Setting<int> geometry_correction{0};
  Setting<int> perspective_texturing{0};
  Setting<int> pgxp_cpu_mode{0};
  Setting<float> pgxp_tolerance{-1.0f};  // has = "tolerance given"
  Setting<int> pgxp_position_fallback{0};  // has = "position fallback given"
  Setting<int> pgxp_preserve_projection{0};
  Setting<int> pgxp_mod_only{0};
  // [audio]
  Setting<int> output_rate{48000};       // 8000..192000
  Setting<bool> spu_hq{false};
  // [controller]
  Setting<int> deadzone{0};              // 0..32767; has = given
  // [hotkeys]: gamepad hot-key binding codes
  Setting<int> hotkey_rewind{1272};
  Setting<int> hotkey_save_state_menu{2040};
  Setting<int> hotkey_turbo{1528};
  Setting<int> hotkey_turbo_toggle{0};
  Setting<uint32_t> hotkey_direct_bits{0};
  // [system]
  Setting<bool> bios_hle{false};         // [PSX_BIOS_HLE]
  Setting<bool> bios_hle_keep_intro{false};  // [PSX_BIOS_HLE_KEEP_INTRO]
  Setting<bool> fast_boot{false};
  Setting<std::string> language{"en"};   // overrides game.toml's
  Setting<bool> rewind{false};
  Setting<int> rewind_depth{50};
  Setting<int> rewind_interval{15};
  // [memcard]
  Setting<std::string> card_path[2] = {{""}, {""}};
  Setting<bool> card_enabled[2] = {{true}, {true}};
};

// Reads settings.toml into out (starting from the defaults).  A missing file
// is no message; every other problem adds a complete line to messages.
void user_settings_load(const std::string& path, UserSettings* out, std::vector<std::string>* messages);
// The same rules over text already read (no file to move aside: a parse
// failure only reports).
[[nodiscard]] bool user_settings_parse(const std::string& text, UserSettings* out,
                                       std::vector<std::string>* messages, std::string* parse_error);

// The line-count vocabulary of resolution settings: case-insensitive
// native 0, 720p, 1080p, 1440p, 4k 2160, 5k 2880, 8k 4320, display -1, or a
// decimal line count (below 2 = native).  False for any other text.
[[nodiscard]] bool config_parse_lines(const std::string& text, int* lines);
