// Command-line parsing: the switch table, the grammar and its messages.
#include "app/command_line.h"

#include <fmt/format.h>

#include <cstring>

#include "mods/mod_checks.h"

namespace {

enum class Arg : unsigned char { kNone, kValue, kAuditRoots };

struct SwitchRow {
  const char* name;
  Arg arg;
};

constexpr SwitchRow kSwitches[] = {
    {"--version", Arg::kNone},          {"--settings-info", Arg::kNone},
    {"--audit-mod-plugins", Arg::kAuditRoots}, {"--game", Arg::kValue},
    {"--disc", Arg::kValue},            {"--bios", Arg::kValue},
    {"--memcard-dir", Arg::kValue},     {"--renderer", Arg::kValue},
    {"--window-title", Arg::kValue},    {"--headless", Arg::kNone},
    {"--headless-opengl", Arg::kNone},  {"--hidden-window", Arg::kNone},
    {"--debug-port", Arg::kValue},
};

const SwitchRow* find_switch(const std::string& name) {
  for (const SwitchRow& row : kSwitches)
    if (name == row.name) return &row;
  return nullptr;
}

bool starts_with_dashes(const char* s) { return s[0] == '-' && s[1] == '-'; }

// Applies one switch that has its value (or none) to the options.
void apply(CommandLineResult* r, const std::string& name, const std::string& value) {
  CommandLine& o = r->options;
  if (name == "--game") o.game = value;
  else if (name == "--disc") o.disc = value;
  else if (name == "--bios") o.bios = value;
  else if (name == "--memcard-dir") o.memcard_dir = value;
  else if (name == "--window-title") o.window_title = value.empty() ? kDefaultWindowTitle : value;
  else if (name == "--renderer") {
    if (value.empty()) {
      o.renderer = -1;
    } else {
      int n = cli_renderer_from_name(value);
      if (n < 0) r->messages.push_back(fmt::format("vantorine: --renderer {} unknown; ignored\n", value));
      else o.renderer = n;
    }
  } else if (name == "--headless") o.headless = true;
  else if (name == "--headless-opengl") o.headless = o.headless_opengl = true;
  else if (name == "--hidden-window") o.hidden_window = true;
  else if (name == "--debug-port") {
    int64_t port = -1;
    if (value.empty()) {
      o.debug_port = -1;
    } else if (VantorineV4::parse_strict_integer(value, port) && port >= 0 && port <= 65535) {
      o.debug_port = int(port);
    } else {
      r->messages.push_back(fmt::format("vantorine: --debug-port {} invalid (0..65535); ignored\n", value));
    }
  }
}

}  // namespace

int cli_renderer_from_name(const std::string& name) {
  static const char* const kNames[] = {"software", "opengl", "vulkan"};
  for (int i = 0; i < 3; i++)
    if (strcasecmp(name.c_str(), kNames[i]) == 0) return i;
  return -1;
}

InfoSwitches cli_scan_info(int argc, const char* const* argv) {
  InfoSwitches s;
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    if (a == "--version") s.version = true;
    else if (a == "--settings-info") s.settings_info = true;
    else if (a == "--audit-mod-plugins") {
      s.audit = true;
      s.audit_roots.clear();  // the last occurrence wins
      while (i + 1 < argc && !starts_with_dashes(argv[i + 1])) s.audit_roots.push_back(argv[++i]);
    }
  }
  return s;
}

CommandLineResult cli_parse(int argc, const char* const* argv) {
  CommandLineResult r;
  for (int i = 1; i < argc; i++) {
    const char* raw = argv[i];
    if (!starts_with_dashes(raw) || raw[2] == '\0') {
      r.messages.push_back(fmt::format("vantorine: unexpected argument {} ignored\n", raw));
      continue;
    }
    std::string arg = raw;
    size_t eq = arg.find('=');
    std::string name = eq == std::string::npos ? arg : arg.substr(0, eq);
    const SwitchRow* row = find_switch(name);
    if (row == nullptr) {
      r.messages.push_back(fmt::format("vantorine: unknown option {} ignored\n", name));
      continue;
    }
    if (row->arg == Arg::kAuditRoots) {
      while (i + 1 < argc && !starts_with_dashes(argv[i + 1])) i++;
      continue;
    }
    if (row->arg == Arg::kNone) {
      if (eq != std::string::npos) {
        r.messages.push_back(fmt::format("vantorine: option {} takes no value; ignored\n", name));
        continue;
      }
      apply(&r, name, std::string());
      continue;
    }
    std::string value;
    if (eq != std::string::npos) {
      value = arg.substr(eq + 1);
    } else if (i + 1 < argc && !starts_with_dashes(argv[i + 1])) {
      value = argv[++i];
    } else {
      r.messages.push_back(fmt::format("vantorine: option {} needs a value\n", name));
      r.fatal = true;
      return r;
    }
    apply(&r, name, value);
  }
  return r;
}
