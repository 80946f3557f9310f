// settings.toml: defaults, a good file, each wrong-type/out-of-range key with
// its exact message (and the key treated as not given), the ".bad" rule for
// a malformed file (replacing an older one), a missing file, and the
// line-count vocabulary.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/user_settings.h"
#include "platform/host_fs.h"
#include "tests/support/machine.h"

namespace {

UserSettings parse_ok(const std::string& text, std::vector<std::string>* messages) {
  UserSettings s;
  std::string err;
  EXPECT_TRUE(user_settings_parse(text, &s, messages, &err)) << err;
  return s;
}

TEST(UserSettings, DefaultsHaveNoFlags) {
  UserSettings s;
  EXPECT_EQ(s.renderer.value, 1);
  EXPECT_FALSE(s.renderer.has);
  EXPECT_EQ(s.vsync.value, 1);
  EXPECT_EQ(s.internal_resolution.value, 1080);
  EXPECT_EQ(s.output_rate.value, 48000);
  EXPECT_EQ(s.hotkey_rewind.value, 1272);
  EXPECT_EQ(s.hotkey_save_state_menu.value, 2040);
  EXPECT_EQ(s.hotkey_turbo.value, 1528);
  EXPECT_EQ(s.rewind_depth.value, 50);
  EXPECT_EQ(s.rewind_interval.value, 15);
  EXPECT_EQ(s.pgxp_tolerance.value, -1.0f);
  EXPECT_TRUE(s.card_enabled[0].value && s.card_enabled[1].value);
}

TEST(UserSettings, GoodFile) {
  std::vector<std::string> msgs;
  UserSettings s = parse_ok(R"(
[video]
renderer = "Software"
vsync = -1
display_aspect = "16:10"
screen_profile = "trinitron"
internal_resolution = "4K"
dynres_min = "display"
supersample = 2000
fov_scale = 1.5
frame_gen_method = "reprojection"
geometry_correction = true
pgxp_cpu_mode = 2
pgxp_tolerance = 0.75
pgxp_position_fallback = 0
[audio]
output_rate = 44100
spu_hq = true
[controller]
deadzone = 3276
[hotkeys]
direct_bits = 0x8000
[system]
language = "de"
rewind = true
[memcard]
card2_path = "/cards/b.mcd"
card2_enabled = false
)",
                            &msgs);
  EXPECT_TRUE(msgs.empty());
  EXPECT_EQ(s.renderer.value, 0);
  EXPECT_TRUE(s.renderer.has);
  EXPECT_EQ(s.vsync.value, -1);
  EXPECT_EQ(s.display_aspect_w.value, 16);
  EXPECT_EQ(s.display_aspect_h.value, 10);
  EXPECT_EQ(s.screen_profile.value, 3);
  EXPECT_EQ(s.internal_resolution.value, 2160);
  EXPECT_EQ(s.dynres_min.value, -1);
  EXPECT_EQ(s.supersample.value, 2000);
  EXPECT_EQ(s.fov_scale.value, 1.5);
  EXPECT_EQ(s.frame_gen_method.value, 1);
  EXPECT_EQ(s.geometry_correction.value, 1);
  EXPECT_EQ(s.pgxp_cpu_mode.value, 1);
  EXPECT_TRUE(s.pgxp_tolerance.has);
  EXPECT_EQ(s.pgxp_tolerance.value, 0.75f);
  EXPECT_TRUE(s.pgxp_position_fallback.has);
  EXPECT_FALSE(s.perspective_texturing.has);
  EXPECT_EQ(s.output_rate.value, 44100);
  EXPECT_TRUE(s.deadzone.has);
  EXPECT_EQ(s.hotkey_direct_bits.value, 0x8000u);
  EXPECT_EQ(s.language.value, "de");
  EXPECT_EQ(s.card_path[1].value, "/cards/b.mcd");
  EXPECT_FALSE(s.card_enabled[1].value);
}

TEST(UserSettings, BadKeysAreIgnoredWithAMessage) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"[video]\nvsync = 3", "vantorine: settings.toml: [video] vsync ignored (must be 0, 1, 2 or -1)\n"},
      {"[video]\nvsync = \"on\"", "vantorine: settings.toml: [video] vsync ignored (must be 0, 1, 2 or -1)\n"},
      {"[video]\nrenderer = \"gl\"",
       "vantorine: settings.toml: [video] renderer ignored (must be \"software\", \"opengl\" or \"vulkan\")\n"},
      {"[video]\nfullscreen = 3", "vantorine: settings.toml: [video] fullscreen ignored (must be 0..2)\n"},
      {"[video]\ndisplay_aspect = \"wide\"",
       "vantorine: settings.toml: [video] display_aspect ignored (must be \"w:h\" with w and h in 1..1000)\n"},
      {"[video]\nscreen_profile = \"lcd\"",
       "vantorine: settings.toml: [video] screen_profile ignored (must be \"raw\", \"crt\", \"composite\" or "
       "\"trinitron\")\n"},
      {"[video]\ninternal_resolution = \"huge\"",
       "vantorine: settings.toml: [video] internal_resolution ignored (must be native, 720p, 1080p, 1440p, 4k, "
       "5k, 8k, display or a line count)\n"},
      {"[video]\nsupersample = 999", "vantorine: settings.toml: [video] supersample ignored (must be 1000..4000)\n"},
      {"[video]\nfov_scale = 9", "vantorine: settings.toml: [video] fov_scale ignored (must be a number above 0 and at most 8)\n"},
      {"[video]\nnative_wide = 1", "vantorine: settings.toml: [video] native_wide ignored (must be true or false)\n"},
      {"[video]\ngeometry_correction = \"yes\"",
       "vantorine: settings.toml: [video] geometry_correction ignored (must be true, false or an integer)\n"},
      {"[video]\npgxp_tolerance = \"x\"", "vantorine: settings.toml: [video] pgxp_tolerance ignored (must be a number)\n"},
      {"[audio]\noutput_rate = 4000", "vantorine: settings.toml: [audio] output_rate ignored (must be 8000..192000)\n"},
      {"[controller]\ndeadzone = -1", "vantorine: settings.toml: [controller] deadzone ignored (must be 0..32767)\n"},
      {"[hotkeys]\ndirect_bits = -1", "vantorine: settings.toml: [hotkeys] direct_bits ignored (must be 0..0xFFFFFFFF)\n"},
      {"[system]\nlanguage = 5", "vantorine: settings.toml: [system] language ignored (must be a string)\n"},
      {"[system]\nrewind_depth = 0", "vantorine: settings.toml: [system] rewind_depth ignored (must be 1..2147483647)\n"},
      {"[memcard]\ncard1_enabled = \"no\"", "vantorine: settings.toml: [memcard] card1_enabled ignored (must be true or false)\n"},
      {"video = 1", "vantorine: settings.toml: [video] ignored (must be a table)\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> msgs;
    UserSettings s = parse_ok(c.text, &msgs);
    ASSERT_EQ(msgs.size(), 1u) << c.text;
    EXPECT_EQ(msgs[0], c.message);
    EXPECT_FALSE(s.vsync.has || s.renderer.has || s.fullscreen.has || s.display_aspect_w.has ||
                 s.supersample.has || s.fov_scale.has || s.output_rate.has || s.deadzone.has ||
                 s.language.has || s.card_enabled[0].has)
        << c.text;
  }
}

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

TEST(UserSettings, MalformedFileMovesToBad) {
  // A syntax error, nesting that once crashed the parser before the move
  // could run, and a literal string holding a byte that is no UTF-8.
  struct Case {
    const char* what;
    std::string text;
    const char* reason;  // what the message says after "unreadable ("
  };
  const Case cases[] = {
      {"syntax", "[video\nvsync = 1\n", nullptr},
      {"nesting", "a = " + std::string(10000, '[') + std::string(10000, ']') + "\n",
       "TOML nesting deeper than 64 levels); moved to "},
      {"utf8", "a = '\xff'\n", "invalid UTF-8 at line 1); moved to "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_reset_machine();
    std::string dir = test_temp_dir();
    std::string path = dir + "/settings.toml";
    test_write_file(path + ".bad", "old", 3);
    test_write_file(path, c.text.data(), c.text.size());
    UserSettings s;
    s.vsync.set(2);
    std::vector<std::string> msgs;
    user_settings_load(path, &s, &msgs);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].rfind("vantorine: settings.toml unreadable (", 0), 0u) << msgs[0];
    const std::string tail = std::string(c.reason != nullptr ? c.reason : "at line 1); moved to ") + path +
                             ".bad, using defaults\n";
    EXPECT_NE(msgs[0].find(tail), std::string::npos) << msgs[0];
    EXPECT_FALSE(host_file_exists(path.c_str()));
    EXPECT_EQ(slurp(path + ".bad"), c.text);
    EXPECT_FALSE(s.vsync.has);
    EXPECT_EQ(s.vsync.value, 1);
  }
}

TEST(UserSettings, MissingAndUnreadableFiles) {
  test_reset_machine();
  std::string dir = test_temp_dir();
  std::string path = dir + "/settings.toml";
  UserSettings s;
  std::vector<std::string> msgs;
  user_settings_load(path, &s, &msgs);
  EXPECT_TRUE(msgs.empty());
  test_write_file(path, "[audio]\nspu_hq = true\n", 22);
  user_settings_load(path, &s, &msgs);
  EXPECT_TRUE(msgs.empty());
  EXPECT_TRUE(s.spu_hq.value);
  host_fs_inject_fault({HostFsFault::kOpenFails, "settings.toml", 0});
  user_settings_load(path, &s, &msgs);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0], "vantorine: settings.toml unreadable (" + path + ": Input/output error); using defaults\n");
  EXPECT_TRUE(host_file_exists(path.c_str()));  // not moved: it may be fine
  EXPECT_FALSE(s.spu_hq.has);
}

TEST(UserSettings, LineVocabulary) {
  struct Case {
    const char* text;
    bool ok;
    int lines;
  };
  const Case cases[] = {{"native", true, 0},  {"720P", true, 720},    {"1080p", true, 1080}, {"1440p", true, 1440},
                        {"4k", true, 2160},   {"5K", true, 2880},     {"8k", true, 4320},    {"Display", true, -1},
                        {"900", true, 900},   {"1", true, 0},         {"0", true, 0},        {"-5", false, 0},
                        {"12x", false, 0},    {"", false, 0},         {"1234567", false, 0}};
  for (const Case& c : cases) {
    int n = 77;
    EXPECT_EQ(config_parse_lines(c.text, &n), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(n, c.lines) << c.text;
    }
  }
}

}  // namespace
