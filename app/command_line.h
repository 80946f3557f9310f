// The command line: GNU-style long options.
//   "--name value" and "--name=value"; the last occurrence wins; an empty
//   value means "not given".  A value is missing when argv ends or the next
//   argument begins with "--": that is fatal (the next switch would be
//   eaten).  Unknown switches, bare arguments and flags written with
//   "=value" are reported and ignored, so older launchers keep working.
// The information switches (--version, --settings-info, --audit-mod-plugins)
// are found by a scan before the full parse; the full parse skips the
// audit's roots.  No netplay switches: netplay comes from the environment.
#pragma once
#include <string>
#include <vector>

constexpr const char* kDefaultWindowTitle = "Hollowbright";

struct CommandLine {
  std::string game;          // --game (relative to cwd); empty = not given
  std::string disc;          // --disc image path; empty = not given
  std::string bios;          // --bios image path; empty = not given
  std::string memcard_dir;   // --memcard-dir; empty = the default folder
  std::string window_title = kDefaultWindowTitle;  // --window-title
  int renderer = -1;         // --renderer: 0 software, 1 opengl, 2 vulkan; -1 not given
  bool headless = false;         // --headless (also set by --headless-opengl)
  bool headless_opengl = false;  // --headless-opengl: headless with a hidden GL window
  bool hidden_window = false;    // --hidden-window
  int debug_port = -1;           // --debug-port 0..65535; -1 not given
};

struct CommandLineResult {
  CommandLine options;
  std::vector<std::string> messages;  // complete lines for standard error, in order
  bool fatal = false;                 // exit with code 1 after printing the messages
};

// The full parse (start-up step 3).
[[nodiscard]] CommandLineResult cli_parse(int argc, const char* const* argv);

// The information switches, found before anything else.
struct InfoSwitches {
  bool version = false;        // --version
  bool settings_info = false;  // --settings-info
  bool audit = false;          // --audit-mod-plugins
  std::vector<std::string> audit_roots;  // the arguments after it up to the next "--" one
};
[[nodiscard]] InfoSwitches cli_scan_info(int argc, const char* const* argv);

// "software", "opengl", "vulkan" in any case -> 0, 1, 2; else -1.
int cli_renderer_from_name(const std::string& name);
