// Remembered disc and BIOS paths.
#include "app/remembered_paths.h"

#include <fmt/format.h>

#include "platform/host_fs.h"
#include "platform/host_paths.h"

namespace {
constexpr uint64_t kMaxCfgBytes = 64u << 10;

std::string base_name(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

std::string remembered_path_read(const std::string& cfg_file) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!host_file_exists(cfg_file.c_str()) || !host_file_read_all(cfg_file.c_str(), &bytes, kMaxCfgBytes, &error))
    return std::string();
  std::string text(bytes.begin(), bytes.end());
  size_t nl = text.find('\n');
  if (nl != std::string::npos) text.resize(nl);
  while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

bool remembered_path_write(const std::string& cfg_file, const std::string& image_path, std::string* error) {
  std::string line = host_path_absolute(image_path) + "\n";
  if (line.find('\n') != line.size() - 1) {  // a line break inside would not read back
    if (error != nullptr) *error = "path holds a line break";
    return false;
  }
  return host_file_replace_atomic(cfg_file, line.data(), line.size(), error);
}

std::string remembered_path_choose(const std::string& from_switch_value, const std::string& cfg_file,
                                   const char* kind, bool* from_switch, std::vector<std::string>* messages) {
  *from_switch = !from_switch_value.empty();
  if (*from_switch) return from_switch_value;
  std::string remembered = remembered_path_read(cfg_file);
  if (remembered.empty()) return std::string();
  if (!host_file_exists(remembered.c_str())) {
    messages->push_back(fmt::format("vantorine: remembered {} {} not found; ignoring {}\n", kind, remembered,
                                    base_name(cfg_file)));
    return std::string();
  }
  return remembered;
}
