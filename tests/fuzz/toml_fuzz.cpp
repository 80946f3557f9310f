// Fuzz target for every TOML reader: the first byte picks the reader
// (game.toml, settings.toml, per-title options, a mod manifest, the video
// settings the GTE reads), the rest is the file.  Built as
// tests/fuzz/fuzz_support.h says.
#include <exception>
#include <filesystem>

#include "app/game_config.h"
#include "app/game_options.h"
#include "app/user_settings.h"
#include "devices/gte_view.h"
#include "mods/mod_package.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

struct TomlTally {
  uint64_t accepted[5] = {};  // inputs each reader took without an error
};
TomlTally g_toml_tally;

}  // namespace

int fuzz_toml(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t reader = data[0] % 5;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (reader) {
    case 0:
      try {
        GameConfig c;
        game_config_parse(text, "game.toml", &c);
        g_toml_tally.accepted[0]++;
      } catch (const std::exception&) {
      }
      break;
    case 1: {
      UserSettings s;
      std::vector<std::string> messages;
      std::string error;
      g_toml_tally.accepted[1] += user_settings_parse(text, &s, &messages, &error);
      break;
    }
    default: {
      // These readers open a path.
      static const std::string dir = fuzz_scratch_path("toml.d");
      std::error_code ec;
      std::filesystem::create_directories(dir, ec);
      const std::string path = dir + (reader == 3 ? "/manifest.toml" : "/file.toml");
      if (!fuzz_write_file(path, reinterpret_cast<const uint8_t*>(text.data()), text.size())) return 0;
      if (reader == 2) {
        std::vector<std::string> messages;
        game_options_load(path, "SLUS-00001", &messages);
        g_toml_tally.accepted[2] += messages.empty();
      } else if (reader == 3) {
        VantorineV4::ModPackage package;
        std::string error;
        g_toml_tally.accepted[3] += VantorineV4::ModPackageManager::read_manifest(path, package, &error);
      } else {
        g_toml_tally.accepted[4] += psx_gte_read_fov_scale(path.c_str()) != 1.0;
      }
      break;
    }
  }
  return 0;
}
VT_FUZZ_ENTRY(fuzz_toml)

#ifndef VT_LIBFUZZER

#include <gtest/gtest.h>

#include "tests/support/machine.h"

namespace {

std::vector<uint8_t> seed(uint8_t reader, const std::string& text) {
  std::vector<uint8_t> v{reader};
  v.insert(v.end(), text.begin(), text.end());
  return v;
}

const char* kGameToml = R"([game]
id = "SLUS-01234"
exe = "game/SLUS_012.34"
entry_pc = 0x80010000
discs = ["d1.cue", "d2.cue"]
[timing]
guest_cycle_scale = 3
[[timing.guest_cycle_scale_gate]]
addr = 0x800A0000
size = 2
[widescreen.cull]
bias_sites = [0x80030000, 0x80030010]
[[widescreen.cull.keep]]
address = 0x80032000
expected = 0x0043082A
result = 1
[runtime]
overlay_cache = true
)";

const char* kSettings = R"([video]
renderer = "opengl"
vsync = 1
fov_scale = 1.5
internal_resolution = "1080p"
[audio]
spu_hq = true
[hotkeys]
direct_bits = 3
)";

const char* kOptions = R"(format_version = 1
[[option]]
title = "SLUS-00001"
name = "difficulty"
addr = 0x800F0000
size = 1
min = 0
max = 3
value = 2
)";

const char* kManifest = R"(format_version = 9
id = "demo.pack"
version = "1.2.3"
name = "Demo"
[[target]]
game_id = "SLUS-00001"
[[feature]]
id = "main"
name = "Main"
[[option]]
feature = "main"
id = "speed"
label = "Speed"
type = "integer"
min = 0
max = 10
default = 4
)";

TEST(TomlFuzz, MutatedFilesOfEveryReader) {
  test_reset_machine();
  const std::vector<std::vector<uint8_t>> seeds = {
      seed(0, kGameToml), seed(1, kSettings), seed(2, kOptions), seed(3, kManifest),
      seed(4, "[video]\nfov_scale = 2.5\n")};
  g_toml_tally = {};
  for (const auto& s : seeds) (void)fuzz_toml(s.data(), s.size());
  for (int r = 0; r < 5; ++r) ASSERT_EQ(g_toml_tally.accepted[r], 1u) << "seed " << r << " must be valid";
  FuzzMutator m{std::mt19937(7), {}, {"[", "]", "[[", "]]", "=", "\"", "'''", ".", ",", "{", "}", "\n", "#",
                                      "0x", "1e400", "true", "-", "\xff", "\xc3"}};
  fuzz_run_mutations(fuzz_toml, seeds, m, 15000);
  // Most mutations break a file, but each reader must still see many it takes.
  for (int r = 0; r < 5; ++r) EXPECT_GT(g_toml_tally.accepted[r], 20u) << "reader " << r;
}

}  // namespace

#endif
