// Shared mod text checks: ids, semantic versions, channels, web links,
// package-relative paths and strict integers.
#include "mods/mod_checks.h"

#include <charconv>
#include <filesystem>

namespace VantorineV4 {

bool is_valid_mod_id(const std::string& text) {
  if (text.empty() || text.size() > 96) return false;
  if (text.front() == '.' || text.back() == '.') return false;
  for (char c : text) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

namespace {

// One dotted number of a version: one or more digits fitting a signed 64-bit.
bool parse_version_number(const std::string& text, size_t begin, size_t end, int64_t& out) {
  if (begin >= end) return false;
  for (size_t i = begin; i < end; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  const char* first = text.data() + begin;
  const char* last = text.data() + end;
  auto [ptr, ec] = std::from_chars(first, last, out);
  return ec == std::errc() && ptr == last;
}

}  // namespace

SemanticVersion parse_semantic_version(const std::string& text) {
  SemanticVersion v;
  size_t dash = text.find('-');
  size_t core_end = text.size();
  std::string prerelease;
  if (dash != std::string::npos) {
    prerelease = text.substr(dash + 1);
    core_end = dash;
  }
  size_t dot1 = text.find('.');
  if (dot1 == std::string::npos || dot1 >= core_end) return v;
  size_t dot2 = text.find('.', dot1 + 1);
  if (dot2 == std::string::npos || dot2 >= core_end) return v;
  size_t dot3 = text.find('.', dot2 + 1);
  size_t patch_end = (dot3 == std::string::npos || dot3 >= core_end) ? core_end : dot3;
  // One '.' may close the core ("1.2.3."), nothing else may follow PATCH.
  if (patch_end != core_end && patch_end + 1 != core_end) return v;
  SemanticVersion out;
  if (!parse_version_number(text, 0, dot1, out.major) ||
      !parse_version_number(text, dot1 + 1, dot2, out.minor) ||
      !parse_version_number(text, dot2 + 1, patch_end, out.patch))
    return v;
  out.prerelease = std::move(prerelease);
  out.valid = true;
  return out;
}

const char* channel_name(ModChannel channel) {
  switch (channel) {
    case ModChannel::experimental: return "experimental";
    case ModChannel::developer: return "developer";
    default: return "stable";
  }
}

bool parse_channel(const std::string& text, ModChannel& out) {
  if (text == "stable") {
    out = ModChannel::stable;
  } else if (text == "experimental") {
    out = ModChannel::experimental;
  } else if (text == "developer") {
    out = ModChannel::developer;
  } else {
    return false;
  }
  return true;
}

bool is_web_url(const std::string& text) {
  return text.rfind("https://", 0) == 0 || text.rfind("http://", 0) == 0;
}

bool is_safe_relative_path(const std::string& text) {
  if (text.empty() || text.size() > 512) return false;
  // A NUL would cut the name short when it reaches the OS, so the file opened
  // would not be the one that was checked.
  if (text.find('\0') != std::string::npos) return false;
  if (text[0] == '/' || text[0] == '\\') return false;
  if (text.size() >= 2 && text[1] == ':' &&
      ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z')))
    return false;
  // Package files come from archives made on any system, so '\\' separates
  // elements here too; the library normalises with '/' on this host.
  std::string generic = text;
  for (char& c : generic)
    if (c == '\\') c = '/';
  std::string normal = std::filesystem::path(generic).lexically_normal().generic_string();
  size_t begin = 0;
  while (true) {
    size_t slash = normal.find('/', begin);
    size_t end = slash == std::string::npos ? normal.size() : slash;
    std::string_view element(normal.data() + begin, end - begin);
    if (element.empty() || element == "." || element == "..") return false;
    if (slash == std::string::npos) return true;
    begin = slash + 1;
  }
}

bool parse_strict_integer(const std::string& text, int64_t& value) {
  if (text.empty()) return false;
  int64_t parsed = 0;
  const char* last = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), last, parsed);
  if (ec != std::errc()) return false;
  value = parsed;
  if (ptr != last) return false;
  return std::to_string(parsed) == text;
}

}  // namespace VantorineV4
