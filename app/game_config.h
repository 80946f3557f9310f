// GameConfig: the title configuration read from game.toml.
// The reader is strict: a key of the wrong type or out of range throws
// std::runtime_error with a message "<path>: [section] key ..." and the start
// fails; unknown keys are ignored (several sections carry keys that only the
// translation tools read).  Values are stored as given; the subsystems that
// consume them apply their own capacities (the site tables warn and cut).
// Sections: [game] [timing] [load_accel.vsync_query] [controller] [video]
// [widescreen] (+ .cull, .cull.aspect_cone, .backdrop, .bg2d, .dome)
// [[draw_distance.clamp]] [runtime] [audio] [netplay] [fmv].
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct CycleScaleGate {
  uint32_t addr;   // aligned main-RAM address
  uint32_t size;   // 1, 2 or 4
  uint32_t mask;   // default 0xFFFFFFFF
  uint32_t value;  // default 0
};

struct WsSignedXBound { uint32_t address, expected; };
struct WsMaskedReject { uint32_t address, expected, reject_mask; };
struct WsKeepSite { uint32_t address, expected, result; };
struct WsScaleSite { uint32_t address, expected, operand /*0 rs, 1 rt*/, half_extent; };
struct WsAngleSite { uint32_t address, expected; };
struct DrawDistanceClamp { uint32_t address, expected, reg; int32_t max; };

struct AspectConeSite {
  uint32_t address;
  uint32_t expected;          // SLT or SLTI word
  uint32_t cosine_threshold;  // 1..1023; the SLTI immediate when not given
  uint8_t object_reg, x_reg, z_reg, y_reg;  // section registers when not given
  uint8_t queue_guard;        // default 1
};

struct AspectConeConfig {
  bool present = false;  // the section exists
  uint32_t forward_addr = 0;
  uint32_t object_type_offset = 0;
  uint32_t hysteresis_pixels = 0;  // 0..256
  uint32_t queue_reserve = 0;      // 0..256
  bool queues_given = false;       // the three queue arrays were given
  uint32_t queue_count_addrs[3] = {};
  uint32_t queue_capacities[3] = {};  // 1..32767
  uint32_t queue_type_masks[3] = {};
  uint8_t object_reg = 0, x_reg = 0, z_reg = 0, y_reg = 0;
  std::vector<AspectConeSite> sites;  // at most 256
};

struct WarmRoute {
  uint32_t arm_lba;
  std::vector<uint32_t> entries;  // 1..64 LBAs
  uint32_t rate;                  // sectors per frame, 1..4096
};

struct GameConfig {
  // Where it came from.
  std::string game_toml_arg;   // path as passed with --game; empty = the default was used
  std::string path;            // the file that was read
  std::string project_root;    // absolute folder of that file: the title's project root
  uint32_t file_crc32 = 0;     // CRC-32 of the file's exact bytes (the fingerprint)

  // [game]
  std::string id;              // title id = expected disc serial
  std::string exe;             // game executable path
  uint32_t entry_pc = 0;       // game entry address; 0 = unknown
  std::string language = "en";
  std::vector<std::string> discs;  // the title's disc images, at most 8
  uint32_t max_players = 1;    // 1..2

  // [timing]
  uint32_t guest_cycle_scale = 1;  // 1..64
  bool guest_cycle_scale_gated = false;
  std::vector<CycleScaleGate> guest_cycle_scale_gate;  // at most 8
  std::optional<bool> idle_skip;   // unset: the environment decides

  // [load_accel.vsync_query]: parsed, not installed by start-up.
  bool vsync_query_set = false;
  uint32_t vsync_func = 0, vsync_counter_addr = 0, vsync_gpustat_ptr_addr = 0, vsync_timer1_ptr_addr = 0,
           vsync_timer1_cache_addr = 0;
  std::vector<uint32_t> event_horizon_sites, event_horizon_extra_sites;

  // [controller]
  bool legacy_pad_config = false;
  std::optional<bool> multitap_analog;
  std::optional<int64_t> multitap_port;   // the flag is "value == 2"
  std::optional<uint32_t> deadzone;       // 0..32767
  std::optional<uint32_t> anti_deadzone;  // 0..32767
  std::string player_device[2] = {"auto", "none"};
  std::string player_mode[2] = {"analog", "analog"};  // analog | digital | digital_fixed

  // [video]
  double fov_scale = 1.0;  // 0 < x <= 8

  // [widescreen]
  uint32_t sprite_anchor_addr = 0;
  bool hud_sprt_squash = false, auto_ui_squash = false;
  uint32_t auto_ui_anchor = 0;  // edges 0, in_place 1
  uint32_t auto_ui_size = 0;    // original 0, proportional 1
  bool full_2d = false, gte_game_mode = false, precise_nclip = false;
  bool gameplay_state_set = false;
  uint32_t gameplay_state_addr = 0;
  std::vector<uint32_t> gameplay_state_values;
  bool native_wide = true, nw_hud_corners = false;
  bool nw_left_hud_packets_set = false;
  uint32_t nw_left_hud_packet_lo = 0, nw_left_hud_packet_hi = 0;
  bool nw_backdrop = false, clear_reveal = false, nw_flat_backdrop = false, nw_phase_backdrop = false;
  bool nw_textured_edges = false;
  uint32_t nw_textured_edge_scale = 0;  // 0 or 100..400
  bool edge_stretch = false;
  uint32_t edge_stretch_percent = 0;    // 0..100
  std::vector<WsSignedXBound> signed_x_bounds;

  // [widescreen.cull]
  std::vector<uint32_t> bias_sites, slti_sites, range_sites, slti_lower_sites, bias_lower_sites, negsub_sites,
      vxrange_sites, depth_sites, plane_nx_sites, xclip_load_sites, bltz_sites, bgez_sites, branch_keep_sites,
      clip_edge_x_load_sites;
  uint32_t clip_edge_width = 0;  // 0 = default, else 1..1024
  std::optional<uint32_t> guard_pixels, activation_guard_pixels;  // 0..256
  std::vector<uint32_t> screen_w_imms, screen_h_imms;             // at most 8 each; empty = keep
  bool auto_screen_x = false, auto_backdrop = false;
  std::vector<WsMaskedReject> masked_reject;  // at most 256
  std::vector<WsKeepSite> keep_sites;
  std::vector<WsScaleSite> scale_sites;
  std::vector<WsAngleSite> angle_sites;
  AspectConeConfig aspect_cone;

  // [widescreen.backdrop], [widescreen.bg2d], [widescreen.dome]
  std::vector<uint32_t> backdrop_x_sites;
  uint32_t bg2d_layer_base = 0x800971F8, bg2d_ring_base = 0x800A21B8, bg2d_map_size_addr = 0x800CD338,
           bg2d_layer_stride_addr = 0x8008EC10, bg2d_ring_cols = 64, bg2d_layer_count = 3,
           bg2d_layer_struct_stride = 84, bg2d_packet_cap = 1000;
  std::vector<uint32_t> dome_call_sites;

  // [[draw_distance.clamp]]
  std::vector<DrawDistanceClamp> draw_distance_clamps;

  // [runtime]
  uint32_t disc_speed_divisor = 1;      // "instant" 0, "4x" 4, "2x" 2, else 1
  uint32_t instant_max_per_frame = 0;   // 0 = unset, else 1..4096
  bool overlay_cache = false;
  bool overlay_capture_history = false;
  std::string overlay_capture_persist_dir;
  std::vector<uint32_t> overlay_native_block;
  std::string overlay_backend;
  bool has_overlay_autocompile_cmd = false;
  std::string overlay_autocompile_cmd;
  bool has_overlay_autocompile_cmd_tcc = false;
  std::string overlay_autocompile_cmd_tcc;
  uint32_t debug_port = 0;              // the debug port when no --debug-port is given; 0 = closed
  std::optional<uint32_t> overlay_region_floor;
  bool hle_scheduler = true;
  bool render_thread = false;           // the title's request
  std::vector<WarmRoute> warm_routes;   // at most 16

  // [audio]
  uint32_t buffer_ms = 180;  // 30..500

  // [netplay]
  std::string local_viewport, local_viewport_renderer, local_viewport_aspect;
  std::vector<uint32_t> local_viewport_width_sites;
  bool local_viewport_state_set = false;
  uint32_t local_viewport_state_addr = 0;
  std::vector<uint32_t> local_viewport_state_values;
  bool require_cue = false;
  int32_t required_tracks = 0;
  bool has_required_leadout = false;
  uint32_t required_leadout_lba = 0;
  std::string required_disc_fp;  // 64 hex digits or empty

  // [fmv]
  bool has_fmv_section = false;
  bool auto_skip_fmv = false;
  uint32_t fmv_skip_no_xa_hold = 0;  // VBlanks, 4..3600; 0 = unset
  std::optional<uint32_t> fmv_skip_total_table, fmv_skip_movie_id;
};

// Reads and validates the file at path.  Throws std::runtime_error with the
// message on any failure (unreadable, malformed TOML, invalid value).
// game_toml_arg is the --game value (empty when the default is used).
void game_config_load(const std::string& path, const std::string& game_toml_arg, GameConfig* out);

// Same rules over text already in memory (path names it in messages).
void game_config_parse(const std::string& text, const std::string& path, GameConfig* out);

// Stable fingerprint for cache folder names ("gc%08x"): CRC-32 of the exact
// bytes of the file that was loaded.
uint32_t game_config_fingerprint(const GameConfig& config);

// 2 when the title allows more than one player, else 1.
int game_config_local_players(const GameConfig& config);
// Netplay split layout (1 = "vertical_split") and aspect type
// ("16:9" 1, "21:9" 2, "adaptive" 3, "fixed" 4, else 0).
int game_config_split_layout(const GameConfig& config);
int game_config_split_aspect_type(const GameConfig& config);
