// Small text checks shared by the whole mod package manager: the identifier
// rule, semantic versions, release-channel names, web links, package-relative
// paths and the strict decimal integer form of option values.
// None keeps state or throws; all are safe on any thread.
#pragma once
#include <cstdint>
#include <string>

#include "mods/mod_package.h"

namespace VantorineV4 {

// 1 to 96 characters of a-z, 0-9, '-', '.', '_'; neither the first nor the
// last character is '.'.
[[nodiscard]] bool is_valid_mod_id(const std::string& text);

struct SemanticVersion {
  int64_t major = 0;
  int64_t minor = 0;
  int64_t patch = 0;
  std::string prerelease;  // everything after the first '-', as written
  bool valid = false;      // only a valid record may be used
};

// MAJOR.MINOR.PATCH with an optional single trailing '.', each number one or
// more decimal digits (leading zeros allowed) that fit a signed 64-bit value,
// optionally followed by '-' and any pre-release text.
[[nodiscard]] SemanticVersion parse_semantic_version(const std::string& text);

// 1 "experimental", 2 "developer", anything else "stable".
[[nodiscard]] const char* channel_name(ModChannel channel);
// Exactly "stable", "experimental" or "developer"; otherwise false and `out`
// is left alone.
[[nodiscard]] bool parse_channel(const std::string& text, ModChannel& out);

// Begins with "http://" or "https://" (lower case); nothing has to follow.
[[nodiscard]] bool is_web_url(const std::string& text);

// A path that stays inside the package: 1 to 512 bytes, no NUL byte, not
// rooted ('/', '\\' or a drive letter), and after lexical normalisation (both
// '/' and '\\' separate) every element is a real name: no "..", no ".", no
// empty element (so no trailing separator).
[[nodiscard]] bool is_safe_relative_path(const std::string& text);

// True when the whole text is a base-10 signed 64-bit integer written the
// way it prints back: no '+', no leading zeros, no white space, no "-0".
// `value` is set whenever a number was parsed, even if the form is refused.
[[nodiscard]] bool parse_strict_integer(const std::string& text, int64_t& value);

}  // namespace VantorineV4
