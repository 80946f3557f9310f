// Port ini: reader, writer through a temporary with backup, environment
// export and getters.
#include "app/port_ini.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/host_env.h"
#include "platform/host_fs.h"
#include "platform/host_paths.h"

PortIni g_port_ini;

namespace {

constexpr uint64_t kMaxIniBytes = 1u << 20;

// Keys exported as they are, in the order of the launcher's table.
struct EnvExport {
  const char* key;
  const char* variable;
};
constexpr EnvExport kExports[] = {
    {"fill", "PS1_DORVASK_FILL_SCREEN"},   {"aspect", "PS1_DORVASK_OUTPUT_ASPECT"},
    {"width", "PS1_DORVASK_WINDOW_WIDTH"}, {"height", "PS1_DORVASK_WINDOW_HEIGHT"},
    {"refresh", "PS1_DORVASK_REFRESH_HZ"}, {"resolution", "PSX_INTERNAL_RESOLUTION"},
    {"aa", "PSX_AA_MODE"},                 {"filter", "PSX_TEXTURE_FILTER"},
    {"geometry", "PSX_GEOMETRY_CORRECTION"}, {"perspective", "PSX_PERSPECTIVE_TEXTURING"},
    {"cpu", "PSX_PGXP_CPU_MODE"},          {"color", "PSX_PGXP_COLOR"},
    {"lod", "PSX_TEXTURE_LOD"},            {"aniso", "PSX_ANISO"},
    {"fmv", "PSX_FMV_CHROMA"},             {"vsync", "PSX_VSYNC"},
    {"bloom", "PSX_BLOOM"},
};

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) b++;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) e--;
  return s.substr(b, e - b);
}

// A preset name must stay a file name inside the presets folder.
bool plain_preset_name(const std::string& v) {
  if (v.empty() || v[0] == '.') return false;
  for (char c : v)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return true;
}

bool savable(const PortIniMap& map) {
  for (const auto& [k, v] : map) {
    if (k.empty() || k.find_first_of("=\r\n") != std::string::npos) return false;
    if (v.find_first_of("\r\n") != std::string::npos) return false;
  }
  return true;
}

}  // namespace

PortIniMap port_ini_parse(const std::string& text) {
  PortIniMap map;
  size_t pos = 0;
  // A byte-order mark written by Windows editors is not part of the first key.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::string line = trim(text.substr(pos, nl - pos));
    pos = nl + 1;
    if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = trim(line.substr(0, eq));
    if (key.empty()) continue;
    map[key] = trim(line.substr(eq + 1));
  }
  return map;
}

bool port_ini_load(PortIni* ini, const std::string& path, std::string* error) {
  ini->map.clear();
  ini->path = path;
  if (!host_file_exists(path.c_str())) return true;
  std::vector<uint8_t> bytes;
  if (!host_file_read_all(path.c_str(), &bytes, kMaxIniBytes, error)) return false;
  ini->map = port_ini_parse(std::string(bytes.begin(), bytes.end()));
  return true;
}

bool port_ini_save(const PortIni& ini) {
  if (ini.path.empty() || !savable(ini.map)) return false;
  std::string text = kPortIniHeader;
  for (const auto& [k, v] : ini.map) text += k + "=" + v + "\n";

  const std::string tmp = ini.path + ".tmp";
  const std::string bak = ini.path + ".bak";
  HostFile* f = host_file_open(tmp.c_str(), HostOpenMode::kWrite);
  if (f == nullptr) return false;
  bool ok = host_file_write(f, text.data(), text.size()) == text.size();
  ok = host_file_sync(f) && ok;
  ok = host_file_close(f) && ok;
  if (!ok) {
    host_file_remove(tmp.c_str());
    return false;
  }
  bool had_old = host_file_exists(ini.path.c_str());
  if (had_old && !host_file_rename(ini.path.c_str(), bak.c_str())) {
    host_file_remove(tmp.c_str());
    return false;
  }
  if (!host_file_rename(tmp.c_str(), ini.path.c_str())) {
    if (had_old) host_file_rename(bak.c_str(), ini.path.c_str());
    host_file_remove(tmp.c_str());
    return false;
  }
  return true;
}

void port_ini_apply_env() {
  const PortIniMap& map = g_port_ini.map;
  for (const EnvExport& e : kExports) {
    auto it = map.find(e.key);
    if (it != map.end()) host_env_set(e.variable, it->second.c_str());
  }
  auto style = map.find("style");
  if (style != map.end() && plain_preset_name(style->second)) {
    std::string folder = host_path_join(host_path_dirname(g_port_ini.path), "dorvask-postfx");
    host_env_set("PSX_POST_SHADER", host_path_join(folder, style->second + ".pfx").c_str());
  }
  if (host_env_get("PS1_DORVASK_FILL_SCREEN") == nullptr) host_env_set("PS1_DORVASK_FILL_SCREEN", "0");
}

std::string port_ini_get_string(const PortIniMap& map, const std::string& key, const std::string& fallback) {
  auto it = map.find(key);
  return it != map.end() ? it->second : fallback;
}

int port_ini_get_int(const PortIniMap& map, const std::string& key, int fallback) {
  auto it = map.find(key);
  if (it == map.end()) return fallback;
  const std::string& v = it->second;
  size_t i = (!v.empty() && v[0] == '-') ? 1 : 0;
  if (i == v.size() || v.size() - i > 6) return fallback;
  long n = 0;
  for (; i < v.size(); i++) {
    if (v[i] < '0' || v[i] > '9') return fallback;
    n = n * 10 + (v[i] - '0');
  }
  if (v[0] == '-') n = -n;
  return (n >= -1 && n <= 32767) ? int(n) : fallback;
}

void port_ini_print_settings_info(FILE* out) {
  std::fprintf(out, "port_ini=%s\n", g_port_ini.path.c_str());
  for (const auto& [k, v] : g_port_ini.map) std::fprintf(out, "%s=%s\n", k.c_str(), v.c_str());
  const char* fill = host_env_get("PS1_DORVASK_FILL_SCREEN");
  std::fprintf(out, "PS1_DORVASK_FILL_SCREEN=%s\n", fill != nullptr ? fill : "");
}

void port_ini_reset_for_tests() { g_port_ini = PortIni{}; }
