// game.toml: a full good file, defaults, a missing file, malformed TOML, the
// wrong-type/out-of-range table with exact messages, the site-table word
// checks, duplicate addresses and the fingerprint.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "app/game_config.h"
#include "tests/support/machine.h"

namespace {

const char* kPath = "/t/game.toml";

std::string load_error(const std::string& text) {
  GameConfig c;
  try {
    game_config_parse(text, kPath, &c);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(accepted)";
}

TEST(GameConfig, DefaultsFromAnEmptyFile) {
  GameConfig c;
  game_config_parse("", kPath, &c);
  EXPECT_EQ(c.guest_cycle_scale, 1u);
  EXPECT_EQ(c.language, "en");
  EXPECT_EQ(c.max_players, 1u);
  EXPECT_EQ(game_config_local_players(c), 1);
  EXPECT_EQ(c.fov_scale, 1.0);
  EXPECT_TRUE(c.native_wide);
  EXPECT_EQ(c.bg2d_layer_base, 0x800971F8u);
  EXPECT_EQ(c.bg2d_ring_cols, 64u);
  EXPECT_EQ(c.bg2d_packet_cap, 1000u);
  EXPECT_EQ(c.disc_speed_divisor, 1u);
  EXPECT_EQ(c.buffer_ms, 180u);
  EXPECT_TRUE(c.hle_scheduler);
  EXPECT_FALSE(c.idle_skip.has_value());
  EXPECT_FALSE(c.has_fmv_section);
  EXPECT_EQ(c.player_device[0], "auto");
  EXPECT_EQ(c.player_device[1], "none");
}

TEST(GameConfig, GoodFile) {
  const char* text = R"(
[game]
id = "SLUS-01234"
exe = "game/SLUS_012.34"
entry_pc = 0x80010000
language = "fr"
discs = ["d1.cue", "d2.cue"]
max_players = 2
[timing]
guest_cycle_scale = 3
guest_cycle_scale_gated = true
idle_skip = false
[[timing.guest_cycle_scale_gate]]
addr = 0x800A0000
[[timing.guest_cycle_scale_gate]]
addr = 0x800A0002
size = 2
mask = 0xFF
value = 7
[load_accel.vsync_query]
func = 1
counter_addr = 2
gpustat_ptr_addr = 3
timer1_ptr_addr = 4
timer1_cache_addr = 5
event_horizon_sites = [0x80012340]
[controller]
legacy_pad_config = true
multitap_port = 2
deadzone = 4915
player2_device = "keyboard"
player2_mode = "digital_fixed"
[video]
fov_scale = 2
[widescreen]
sprite_anchor_addr = 0x80100000
auto_ui_anchor = "in_place"
auto_ui_size = "proportional"
gameplay_state_addr = 0x800F0000
gameplay_state_values = [1, 2]
native_wide = false
nw_left_hud_packet_lo = 10
nw_left_hud_packet_hi = 20
nw_textured_edge_scale = 150
[[widescreen.signed_x_bound]]
address = 0x80020000
expected = 0x3C020140
[[widescreen.signed_x_bound]]
address = 0x80020010
expected = 0x2402FF60
[widescreen.cull]
bias_sites = [0x80030000, 0x80030010]
clip_edge_width = 384
guard_pixels = 16
screen_w_imms = [320]
a1_sites = [1]
init_func = 0x80000000
[[widescreen.cull.masked_reject]]
address = 0x80031000
expected = 0x14400003
reject_mask = 0x10
[[widescreen.cull.keep]]
address = 0x80032000
expected = 0x0043082A
result = 1
[[widescreen.cull.scale]]
address = 0x80033000
expected = 0x0043082B
operand = "rt"
half_extent = 160
[[widescreen.cull.angle]]
address = 0x80034000
expected = 0x24020100
[widescreen.cull.aspect_cone]
forward_addr = 0x800B0000
queue_capacities = [100, 200, 300]
x_reg = 5
[[widescreen.cull.aspect_cone.site]]
address = 0x80035000
expected = 0x28420200
[widescreen.bg2d]
ring_cols = 128
[widescreen.dome]
call_sites = [0x80036000]
[[draw_distance.clamp]]
address = 0x80037000
expected = 0x8C820000
reg = 2
max = -5
[runtime]
disc_speed = "instant"
instant_max_per_frame = 64
overlay_cache = true
overlay_capture_persist_dir = "captures/keep"
overlay_autocompile_cmd = ""
overlay_region_floor = 0xA0000
[[runtime.warm_route]]
arm_lba = 1000
entries = [1000, 1001]
rate = 32
[audio]
buffer_ms = 60
[netplay]
local_viewport = "vertical_split"
local_viewport_aspect = "adaptive"
[fmv]
auto_skip_fmv = true
fmv_skip_no_xa_hold = 30
)";
  GameConfig c;
  game_config_parse(text, kPath, &c);
  EXPECT_EQ(c.id, "SLUS-01234");
  EXPECT_EQ(c.entry_pc, 0x80010000u);
  EXPECT_EQ(c.discs.size(), 2u);
  EXPECT_EQ(game_config_local_players(c), 2);
  EXPECT_EQ(c.guest_cycle_scale, 3u);
  ASSERT_EQ(c.guest_cycle_scale_gate.size(), 2u);
  EXPECT_EQ(c.guest_cycle_scale_gate[0].size, 4u);
  EXPECT_EQ(c.guest_cycle_scale_gate[0].mask, 0xFFFFFFFFu);
  EXPECT_EQ(c.guest_cycle_scale_gate[1].value, 7u);
  EXPECT_EQ(c.idle_skip, std::optional<bool>(false));
  EXPECT_TRUE(c.vsync_query_set);
  EXPECT_EQ(c.multitap_port, std::optional<int64_t>(2));
  EXPECT_EQ(c.deadzone, std::optional<uint32_t>(4915));
  EXPECT_EQ(c.player_mode[1], "digital_fixed");
  EXPECT_EQ(c.fov_scale, 2.0);
  EXPECT_EQ(c.auto_ui_anchor, 1u);
  EXPECT_TRUE(c.gameplay_state_set);
  EXPECT_FALSE(c.native_wide);
  EXPECT_TRUE(c.nw_left_hud_packets_set);
  EXPECT_EQ(c.signed_x_bounds.size(), 2u);
  EXPECT_EQ(c.bias_sites.size(), 2u);
  EXPECT_EQ(c.clip_edge_width, 384u);
  EXPECT_EQ(c.guard_pixels, std::optional<uint32_t>(16));
  EXPECT_EQ(c.scale_sites[0].operand, 1u);
  ASSERT_EQ(c.aspect_cone.sites.size(), 1u);
  EXPECT_EQ(c.aspect_cone.sites[0].cosine_threshold, 0x200u);  // the SLTI immediate
  EXPECT_EQ(c.aspect_cone.sites[0].x_reg, 5);                  // the section register
  EXPECT_EQ(c.aspect_cone.sites[0].queue_guard, 1);
  EXPECT_EQ(c.bg2d_ring_cols, 128u);
  EXPECT_EQ(c.draw_distance_clamps[0].max, -5);
  EXPECT_EQ(c.disc_speed_divisor, 0u);
  EXPECT_TRUE(c.has_overlay_autocompile_cmd);
  EXPECT_FALSE(c.has_overlay_autocompile_cmd_tcc);
  EXPECT_EQ(c.overlay_region_floor, std::optional<uint32_t>(0xA0000));
  EXPECT_EQ(c.warm_routes[0].entries.size(), 2u);
  EXPECT_EQ(c.buffer_ms, 60u);
  EXPECT_EQ(game_config_split_layout(c), 1);
  EXPECT_EQ(game_config_split_aspect_type(c), 3);
  EXPECT_TRUE(c.has_fmv_section);
  EXPECT_EQ(c.fmv_skip_no_xa_hold, 30u);
}

TEST(GameConfig, MessagesTable) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"[timing]\nguest_cycle_scale = 0", "/t/game.toml: [timing] guest_cycle_scale must be 1..64"},
      {"[timing]\nguest_cycle_scale = \"2\"", "/t/game.toml: [timing] guest_cycle_scale must be 1..64"},
      {"[timing]\nguest_cycle_scale_gated = 1", "/t/game.toml: [timing] guest_cycle_scale_gated must be true or false"},
      {"[[timing.guest_cycle_scale_gate]]\naddr = 0x80000001",
       "/t/game.toml: [[timing.guest_cycle_scale_gate]] addr must be an aligned main-RAM address"},
      {"[[timing.guest_cycle_scale_gate]]\naddr = 0x1F800000",
       "/t/game.toml: [[timing.guest_cycle_scale_gate]] addr must be an aligned main-RAM address"},
      {"[[timing.guest_cycle_scale_gate]]\naddr = 0\nsize = 3",
       "/t/game.toml: [[timing.guest_cycle_scale_gate]] size must be 1, 2 or 4"},
      {"[[timing.guest_cycle_scale_gate]]\nsize = 4", "/t/game.toml: [[timing.guest_cycle_scale_gate]] addr must be 0..0xFFFFFFFF"},
      {"timing = 5", "/t/game.toml: [timing] must be a table"},
      {"[game]\nentry_pc = -1", "/t/game.toml: [game] entry_pc must be 0..0xFFFFFFFF"},
      {"[game]\nid = 12", "/t/game.toml: [game] id must be a string"},
      {"[game]\nmax_players = 3", "/t/game.toml: [game] max_players must be 1..2"},
      {"[load_accel.vsync_query]\nfunc = 1",
       "/t/game.toml: [load_accel.vsync_query] func, counter_addr, gpustat_ptr_addr, timer1_ptr_addr, and "
       "timer1_cache_addr must be set together"},
      {"[controller]\ndeadzone = 40000", "/t/game.toml: [controller] deadzone must be 0..32767"},
      {"[controller]\nplayer1_mode = \"turbo\"",
       "/t/game.toml: [controller] player1_mode must be \"analog\", \"digital\" or \"digital_fixed\""},
      {"[video]\nfov_scale = 0", "/t/game.toml: [video] fov_scale must be a number above 0 and at most 8"},
      {"[video]\nfov_scale = nan", "/t/game.toml: [video] fov_scale must be a number above 0 and at most 8"},
      {"[video]\nfov_scale = 8.5", "/t/game.toml: [video] fov_scale must be a number above 0 and at most 8"},
      {"[widescreen]\nauto_ui_anchor = \"left\"", "/t/game.toml: [widescreen] auto_ui_anchor must be \"edges\" or \"in_place\""},
      {"[widescreen]\ngameplay_state_addr = 1",
       "/t/game.toml: [widescreen] gameplay_state_addr and gameplay_state_values must be set together, the values not empty"},
      {"[widescreen]\nnw_left_hud_packet_lo = 5\nnw_left_hud_packet_hi = 4",
       "/t/game.toml: [widescreen] nw_left_hud_packet_lo and nw_left_hud_packet_hi must be set together with lo <= hi"},
      {"[widescreen]\nnw_textured_edge_scale = 99", "/t/game.toml: [widescreen] nw_textured_edge_scale must be 0 or 100..400"},
      {"[widescreen.cull]\nclip_edge_width = 1025", "/t/game.toml: [widescreen.cull] clip_edge_width must be 1..1024"},
      {"[widescreen.cull]\nguard_pixels = 257", "/t/game.toml: [widescreen.cull] guard_pixels must be 0..256"},
      {"[widescreen.cull]\nbias_sites = [1, \"x\"]",
       "/t/game.toml: [widescreen.cull] bias_sites must be an array of integers in 0..0xFFFFFFFF"},
      {"[widescreen.bg2d]\nring_cols = 48", "widescreen.bg2d.ring_cols must be a power of two"},
      {"[[draw_distance.clamp]]\naddress = 0\nexpected = 0\nreg = 0\nmax = 1",
       "/t/game.toml: [[draw_distance.clamp]] reg must be 1..31"},
      {"[runtime]\noverlay_capture_persist_dir = \"../out\"",
       "/t/game.toml: [runtime] overlay_capture_persist_dir must be a relative path inside the project"},
      {"[runtime]\noverlay_capture_persist_dir = \"/abs\"",
       "/t/game.toml: [runtime] overlay_capture_persist_dir must be a relative path inside the project"},
      {"[runtime]\ninstant_max_per_frame = 5000", "/t/game.toml: [runtime] instant_max_per_frame must be 0..4096"},
      {"[runtime]\ndebug_port = 70000", "/t/game.toml: [runtime] debug_port must be 0..65535"},
      {"[[runtime.warm_route]]\narm_lba = 1\nentries = []\nrate = 1",
       "/t/game.toml: [[runtime.warm_route]] entries must be an array of 1..64 LBAs"},
      {"[audio]\nbuffer_ms = 20", "/t/game.toml: [audio] buffer_ms must be 30..500"},
      {"[netplay]\nrequired_disc_fp = \"abc\"", "/t/game.toml: [netplay] required_disc_fp must be 64 hexadecimal digits"},
      {"[fmv]\nfmv_skip_no_xa_hold = 3", "/t/game.toml: [fmv] fmv_skip_no_xa_hold must be 4..3600"},
  };
  for (const Case& c : cases) EXPECT_EQ(load_error(c.text), c.message) << c.text;
}

TEST(GameConfig, SiteWordChecks) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"[[widescreen.signed_x_bound]]\naddress = 1\nexpected = 0x8C820000",
       "/t/game.toml: [[widescreen.signed_x_bound]] expected must be LUI or ADDIU/ORI"},
      {"[[widescreen.signed_x_bound]]\naddress = 1\nexpected = 0x24620140",
       "/t/game.toml: [[widescreen.signed_x_bound]] ADDIU/ORI expected must use rs=$zero"},
      {"[[widescreen.signed_x_bound]]\naddress = 1\nexpected = 0x34000140",
       "/t/game.toml: [[widescreen.signed_x_bound]] ADDIU/ORI expected must not write $zero"},
      {"[[widescreen.signed_x_bound]]\naddress = 1\nexpected = 0x24020000",
       "/t/game.toml: [[widescreen.signed_x_bound]] ADDIU/ORI expected must have a non-zero signed screen edge"},
      {"[[widescreen.cull.keep]]\naddress = 1\nexpected = 0x00430821\nresult = 0",
       "/t/game.toml: [[widescreen.cull.keep]] expected must be SLT/SLTU/SLTI/SLTIU"},
      {"[[widescreen.cull.keep]]\naddress = 1\nexpected = 0x2C420010\nresult = 2",
       "/t/game.toml: [[widescreen.cull.keep]] result must be 0 or 1"},
      {"[[widescreen.cull.scale]]\naddress = 1\nexpected = 0x28420010\noperand = \"rs\"\nhalf_extent = 1",
       "/t/game.toml: [[widescreen.cull.scale]] expected must be SLT/SLTU"},
      {"[[widescreen.cull.scale]]\naddress = 1\nexpected = 0x0043082A\noperand = \"rd\"\nhalf_extent = 1",
       "/t/game.toml: [[widescreen.cull.scale]] operand must be rs or rt"},
      {"[[widescreen.cull.scale]]\naddress = 1\nexpected = 0x0043082A\noperand = \"rs\"\nhalf_extent = 0",
       "/t/game.toml: [[widescreen.cull.scale]] half_extent must be 1..1024"},
      {"[[widescreen.cull.angle]]\naddress = 1\nexpected = 0x24020400",
       "/t/game.toml: [[widescreen.cull.angle]] expected must be ADDI/ADDIU rt,zero,imm with imm in [1, 1023]"},
      {"[[widescreen.cull.angle]]\naddress = 1\nexpected = 0x24620010",
       "/t/game.toml: [[widescreen.cull.angle]] expected must be ADDI/ADDIU rt,zero,imm with imm in [1, 1023]"},
      {"[[widescreen.cull.masked_reject]]\naddress = 2\nexpected = 0x14400003\nreject_mask = 1",
       "masked_reject needs aligned BNE reg,zero and nonzero reject_mask"},
      {"[[widescreen.cull.masked_reject]]\naddress = 4\nexpected = 0x14400003\nreject_mask = 0",
       "masked_reject needs aligned BNE reg,zero and nonzero reject_mask"},
      {"[[widescreen.cull.aspect_cone.site]]\naddress = 4\nexpected = 0x0043082A",
       "/t/game.toml: [[widescreen.cull.aspect_cone.site]] cosine_threshold must be 1..1023 (or an SLTI "
       "immediate in 1..1023)"},
      {"[[widescreen.cull.keep]]\naddress = 0x80032000\nexpected = 0x0043082A\nresult = 1\n"
       "[[widescreen.cull.keep]]\naddress = 0xA0032000\nexpected = 0x0043082A\nresult = 0",
       "/t/game.toml: [[widescreen.cull.keep]] duplicate address 0xA0032000"},
      {"[[draw_distance.clamp]]\naddress = 8\nexpected = 0\nreg = 1\nmax = 1\n"
       "[[draw_distance.clamp]]\naddress = 8\nexpected = 0\nreg = 1\nmax = 1",
       "/t/game.toml: [[draw_distance.clamp]] duplicate address 0x00000008"},
  };
  for (const Case& c : cases) EXPECT_EQ(load_error(c.text), c.message) << c.text;
  std::string many = "[widescreen.cull]\n";
  for (int i = 0; i < 257; i++)
    many += "[[widescreen.cull.masked_reject]]\naddress = " + std::to_string(i * 4) +
            "\nexpected = 0x14400003\nreject_mask = 1\n";
  EXPECT_EQ(load_error(many), "masked_reject supports at most 256 sites");
}

TEST(GameConfig, MalformedAndMissingFiles) {
  std::string err = load_error("[game\nid = 1");
  EXPECT_EQ(err.rfind("/t/game.toml: ", 0), 0u) << err;
  EXPECT_NE(err.find("at line 1"), std::string::npos) << err;
  EXPECT_EQ(err.find('\n'), std::string::npos) << err;

  test_reset_machine();
  std::string dir = test_temp_dir();
  GameConfig c;
  try {
    game_config_load(dir + "/game.toml", "", &c);
    FAIL() << "missing file accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), dir + "/game.toml: No such file or directory");
  }
}

TEST(GameConfig, LoadKeepsPathRootAndFingerprint) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  const std::string text = "[game]\nid = \"X\"\n";
  test_write_file(dir + "/game.toml", text.data(), text.size());
  GameConfig a, b;
  game_config_load(dir + "/game.toml", "given.toml", &a);
  game_config_load(dir + "/game.toml", "", &b);
  EXPECT_EQ(a.game_toml_arg, "given.toml");
  EXPECT_EQ(a.project_root, dir);
  EXPECT_EQ(game_config_fingerprint(a), game_config_fingerprint(b));
  EXPECT_EQ(game_config_fingerprint(a), 0xD6F8012Eu);  // CRC-32 of the bytes above
  const std::string edited = "[game]\nid = \"X\" \n";
  test_write_file(dir + "/game.toml", edited.data(), edited.size());
  game_config_load(dir + "/game.toml", "", &b);
  EXPECT_NE(game_config_fingerprint(a), game_config_fingerprint(b));
}

}  // namespace
