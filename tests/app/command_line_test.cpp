// Command line: every switch with its value forms, the grammar's errors
// (missing value, unknown switch, bare argument, flag with a value), the
// last-wins rule and the information-switch scan.
#include <gtest/gtest.h>

#include <vector>

#include "app/command_line.h"

namespace {

CommandLineResult parse(std::vector<const char*> args) {
  args.insert(args.begin(), "vantorine-game");
  return cli_parse(int(args.size()), args.data());
}

TEST(CommandLine, Defaults) {
  CommandLineResult r = parse({});
  EXPECT_FALSE(r.fatal);
  EXPECT_TRUE(r.messages.empty());
  EXPECT_EQ(r.options.game, "");
  EXPECT_EQ(r.options.window_title, "Hollowbright");
  EXPECT_EQ(r.options.renderer, -1);
  EXPECT_FALSE(r.options.headless);
}

TEST(CommandLine, ValueSwitchesBothForms) {
  CommandLineResult r = parse({"--game", "t/game.toml", "--disc=a.cue", "--bios", "b.bin", "--memcard-dir=cards",
                               "--window-title", "My Title", "--renderer=SOFTWARE", "--debug-port", "4370"});
  EXPECT_FALSE(r.fatal);
  EXPECT_TRUE(r.messages.empty());
  EXPECT_EQ(r.options.game, "t/game.toml");
  EXPECT_EQ(r.options.disc, "a.cue");
  EXPECT_EQ(r.options.bios, "b.bin");
  EXPECT_EQ(r.options.memcard_dir, "cards");
  EXPECT_EQ(r.options.window_title, "My Title");
  EXPECT_EQ(r.options.renderer, 0);
  EXPECT_EQ(r.options.debug_port, 4370);
}

TEST(CommandLine, FlagsAndRendererWords) {
  struct Case {
    std::vector<const char*> args;
    int renderer;
    bool headless, headless_gl, hidden;
  };
  const Case cases[] = {
      {{"--headless"}, -1, true, false, false},
      {{"--headless-opengl"}, -1, true, true, false},
      {{"--hidden-window"}, -1, false, false, true},
      {{"--renderer", "opengl"}, 1, false, false, false},
      {{"--renderer", "Vulkan"}, 2, false, false, false},
      {{"--renderer", "opengl", "--renderer=software"}, 0, false, false, false},  // last wins
      {{"--renderer", "opengl", "--renderer="}, -1, false, false, false},         // empty = not given
  };
  for (const Case& c : cases) {
    CommandLineResult r = parse(c.args);
    EXPECT_FALSE(r.fatal) << c.args[0];
    EXPECT_TRUE(r.messages.empty()) << c.args[0];
    EXPECT_EQ(r.options.renderer, c.renderer) << c.args[0];
    EXPECT_EQ(r.options.headless, c.headless) << c.args[0];
    EXPECT_EQ(r.options.headless_opengl, c.headless_gl) << c.args[0];
    EXPECT_EQ(r.options.hidden_window, c.hidden) << c.args[0];
  }
}

TEST(CommandLine, ErrorsTable) {
  struct Case {
    std::vector<const char*> args;
    const char* message;
    bool fatal;
  };
  const Case cases[] = {
      {{"--game"}, "vantorine: option --game needs a value\n", true},
      {{"--disc", "--headless"}, "vantorine: option --disc needs a value\n", true},
      {{"--bios"}, "vantorine: option --bios needs a value\n", true},
      {{"--memcard-dir"}, "vantorine: option --memcard-dir needs a value\n", true},
      {{"--window-title"}, "vantorine: option --window-title needs a value\n", true},
      {{"--renderer"}, "vantorine: option --renderer needs a value\n", true},
      {{"--debug-port"}, "vantorine: option --debug-port needs a value\n", true},
      {{"--renderer", "gl"}, "vantorine: --renderer gl unknown; ignored\n", false},
      {{"--renderer", "1"}, "vantorine: --renderer 1 unknown; ignored\n", false},
      {{"--debug-port", "70000"}, "vantorine: --debug-port 70000 invalid (0..65535); ignored\n", false},
      {{"--debug-port", "43x"}, "vantorine: --debug-port 43x invalid (0..65535); ignored\n", false},
      {{"--fast"}, "vantorine: unknown option --fast ignored\n", false},
      {{"--fast=1"}, "vantorine: unknown option --fast ignored\n", false},
      {{"disc.cue"}, "vantorine: unexpected argument disc.cue ignored\n", false},
      {{"-h"}, "vantorine: unexpected argument -h ignored\n", false},
      {{"--headless=1"}, "vantorine: option --headless takes no value; ignored\n", false},
      {{"--hidden-window=0"}, "vantorine: option --hidden-window takes no value; ignored\n", false},
  };
  for (const Case& c : cases) {
    CommandLineResult r = parse(c.args);
    ASSERT_EQ(r.messages.size(), 1u) << c.args[0];
    EXPECT_EQ(r.messages[0], c.message);
    EXPECT_EQ(r.fatal, c.fatal) << c.args[0];
  }
  // A flag with a value is not applied, nor is a refused port.
  EXPECT_FALSE(parse({"--headless=1"}).options.headless);
  EXPECT_EQ(parse({"--debug-port", "-1"}).options.debug_port, -1);
}

TEST(CommandLine, LenientErrorsKeepParsing) {
  CommandLineResult r = parse({"--old-switch", "stray", "--game", "g.toml", "--game=h.toml"});
  EXPECT_FALSE(r.fatal);
  ASSERT_EQ(r.messages.size(), 2u);
  EXPECT_EQ(r.messages[1], "vantorine: unexpected argument stray ignored\n");
  EXPECT_EQ(r.options.game, "h.toml");
}

TEST(CommandLine, InformationSwitchScan) {
  const char* argv[] = {"g", "--disc", "x.cue", "--audit-mod-plugins", "mods", "more", "--settings-info", "--version"};
  InfoSwitches s = cli_scan_info(8, argv);
  EXPECT_TRUE(s.version);
  EXPECT_TRUE(s.settings_info);
  EXPECT_TRUE(s.audit);
  EXPECT_EQ(s.audit_roots, (std::vector<std::string>{"mods", "more"}));
  // The full parse skips the audit's roots instead of calling them stray.
  CommandLineResult r = cli_parse(8, argv);
  EXPECT_FALSE(r.fatal);
  EXPECT_TRUE(r.messages.empty());
  EXPECT_EQ(r.options.disc, "x.cue");
  InfoSwitches none = cli_scan_info(3, argv);
  EXPECT_FALSE(none.version || none.settings_info || none.audit);
}

}  // namespace
