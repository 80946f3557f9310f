// The bounded TOML reader: the pre-parse limits, parsing with one message
// style, and the typed reads.  This unit also compiles the parser itself
// (toml++ built from its headers with our nesting limit), so every reader
// runs the same parser with the same limits.
#define TOML_IMPLEMENTATION
#include "platform/toml_read.h"

#include <fmt/format.h>

#include <string_view>

#include "platform/host_fs.h"

static_assert(TOML_MAX_NESTED_VALUES == kTomlMaxNesting, "the build passes the nesting limit to the parser");

// ---- limits before parsing ----------------------------------------------------

namespace {

// Scans the way the TOML lexer reads, so brackets and dots inside strings and
// comments do not count; text the parser would refuse is only measured here.
// Key parts: a dotted key of N parts has N-1 dots with no '=', ',', bracket
// or newline between them; a float or a date in a value has at most one.
// Outside strings and comments TOML is ASCII: other text there is refused
// with one message before the parser sees it.
struct TextShape {
  int deepest = 0;                        // deepest nesting of '[' / '{'
  int longest_dots = 0;                   // most dots between two separators
  size_t first_non_ascii = std::string::npos;  // outside strings and comments
};

TextShape measure(const std::string& text) {
  TextShape s;
  int depth = 0;
  int dots = 0;
  size_t i = 0;
  const size_t n = text.size();
  auto starts = [&](size_t at, const char* what) { return text.compare(at, 3, what) == 0; };
  while (i < n) {
    char c = text[i];
    if (c == '#') {
      while (i < n && text[i] != '\n') ++i;
    } else if (c == '"' && starts(i, "\"\"\"")) {
      for (i += 3; i < n && !starts(i, "\"\"\""); ++i)
        if (text[i] == '\\') ++i;
      i += 3;
    } else if (c == '\'' && starts(i, "'''")) {
      for (i += 3; i < n && !starts(i, "'''"); ++i) {
      }
      i += 3;
    } else if (c == '"') {
      for (++i; i < n && text[i] != '"' && text[i] != '\n'; ++i)
        if (text[i] == '\\') ++i;
      ++i;
    } else if (c == '\'') {
      for (++i; i < n && text[i] != '\'' && text[i] != '\n'; ++i) {
      }
      ++i;
    } else {
      if (static_cast<unsigned char>(c) >= 0x80 && s.first_non_ascii == std::string::npos) s.first_non_ascii = i;
      if (c == '[' || c == '{') s.deepest = std::max(s.deepest, ++depth);
      if ((c == ']' || c == '}') && depth > 0) --depth;
      if (c == '.') s.longest_dots = std::max(s.longest_dots, ++dots);
      if (c == '=' || c == ',' || c == '[' || c == ']' || c == '{' || c == '}' || c == '\n') dots = 0;
      ++i;
    }
  }
  return s;
}

// Invalid UTF-8 is refused before the parser sees it; the parser checks
// strings too, this covers comments and gives one message for all.
size_t first_bad_utf8(const std::string& text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    unsigned char c = p[i];
    size_t len;
    uint32_t cp;
    if (c < 0x80) { ++i; continue; }
    if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
    else return i;
    if (i + len > n) return i;
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return i;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF.
    static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return i;
    i += len;
  }
  return std::string::npos;
}

uint32_t line_of(const std::string& text, size_t at) {
  uint32_t line = 1;
  for (size_t i = 0; i < at && i < text.size(); ++i)
    if (text[i] == '\n') ++line;
  return line;
}

}  // namespace

std::string toml_text_refusal(const std::string& text) {
  size_t bad = first_bad_utf8(text);
  if (bad != std::string::npos) return fmt::format("invalid UTF-8 at line {}", line_of(text, bad));
  TextShape s = measure(text);
  if (s.first_non_ascii != std::string::npos)
    return fmt::format("non-ASCII character outside a string at line {}", line_of(text, s.first_non_ascii));
  if (s.deepest > kTomlMaxNesting) return fmt::format("TOML nesting deeper than {} levels", kTomlMaxNesting);
  if (s.longest_dots + 1 > kTomlMaxKeyParts)
    return fmt::format("TOML key with more than {} parts", kTomlMaxKeyParts);
  return {};
}

// ---- parsing --------------------------------------------------------------------

TomlTable toml_parse_text(const std::string& text, const std::string& name) {
  std::string refusal = toml_text_refusal(text);
  if (!refusal.empty()) throw std::runtime_error(refusal);
  try {
    return toml::parse(std::string_view(text), std::string_view(name));
  } catch (const toml::parse_error& e) {
    std::string what(e.description());
    size_t nl = what.find('\n');
    if (nl != std::string::npos) what.resize(nl);
    throw std::runtime_error(fmt::format("{} at line {}", what, e.source().begin.line));
  }
}

TomlTable toml_read_file(const std::string& path, uint64_t max_bytes) {
  std::vector<uint8_t> bytes;
  std::string error;
  if (!host_file_read_all(path.c_str(), &bytes, max_bytes, &error)) throw std::runtime_error(error);
  return toml_parse_text(std::string(bytes.begin(), bytes.end()), path);
}

// ---- typed reads -------------------------------------------------------------------

const TomlValue* toml_child(const TomlValue* table, const char* key) {
  if (table == nullptr || !table->is_table()) return nullptr;
  return table->as_table()->get(key);
}

void toml_fail(const std::string& label, const char* key, const std::string& rule) {
  throw TomlValueError(key != nullptr && key[0] != '\0' ? fmt::format("{} {} must be {}", label, key, rule)
                                                          : fmt::format("{} must be {}", label, rule));
}

const TomlValue* toml_table(const TomlValue* table, const char* key, const std::string& label) {
  const TomlValue* v = toml_child(table, key);
  if (v != nullptr && !v->is_table()) toml_fail(label, "", "a table");
  return v;
}

bool toml_read_bool(const TomlValue* t, const std::string& label, const char* key, bool* out) {
  const TomlValue* v = toml_child(t, key);
  if (v == nullptr) return false;
  if (!v->is_boolean()) toml_fail(label, key, "true or false");
  *out = toml_bool(*v);
  return true;
}

bool toml_read_int(const TomlValue* t, const std::string& label, const char* key, int64_t lo, int64_t hi,
                   int64_t* out) {
  const TomlValue* v = toml_child(t, key);
  if (v == nullptr) return false;
  if (!v->is_integer() || toml_int(*v) < lo || toml_int(*v) > hi)
    toml_fail(label, key, fmt::format("{}..{}", lo, hi));
  *out = toml_int(*v);
  return true;
}

bool toml_read_u32(const TomlValue* t, const std::string& label, const char* key, uint32_t* out) {
  const TomlValue* v = toml_child(t, key);
  if (v == nullptr) return false;
  if (!v->is_integer() || toml_int(*v) < 0 || toml_int(*v) > 0xFFFFFFFFll) toml_fail(label, key, "0..0xFFFFFFFF");
  *out = uint32_t(toml_int(*v));
  return true;
}

bool toml_read_range(const TomlValue* t, const std::string& label, const char* key, uint32_t lo, uint32_t hi,
                     uint32_t* out) {
  int64_t v;
  if (!toml_read_int(t, label, key, lo, hi, &v)) return false;
  *out = uint32_t(v);
  return true;
}

bool toml_read_string(const TomlValue* t, const std::string& label, const char* key, std::string* out) {
  const TomlValue* v = toml_child(t, key);
  if (v == nullptr) return false;
  if (!v->is_string()) toml_fail(label, key, "a string");
  *out = toml_str(*v);
  return true;
}

bool toml_read_number(const TomlValue* t, const std::string& label, const char* key, double* out) {
  const TomlValue* v = toml_child(t, key);
  if (v == nullptr) return false;
  if (v->is_integer()) *out = double(toml_int(*v));
  else if (v->is_floating_point()) *out = toml_float(*v);
  else toml_fail(label, key, "a number");
  return true;
}

bool toml_read_u32_list(const TomlValue* t, const std::string& label, const char* key,
                        std::vector<uint32_t>* out) {
  const TomlValue* v = toml_child(t, key);
  if (v == nullptr) return false;
  const char* rule = "an array of integers in 0..0xFFFFFFFF";
  if (!v->is_array()) toml_fail(label, key, rule);
  std::vector<uint32_t> list;
  for (const TomlValue& e : toml_arr(*v)) {
    if (!e.is_integer() || toml_int(e) < 0 || toml_int(e) > 0xFFFFFFFFll) toml_fail(label, key, rule);
    list.push_back(uint32_t(toml_int(e)));
  }
  *out = std::move(list);
  return true;
}

bool toml_read_string_list(const TomlValue* t, const std::string& label, const char* key,
                           std::vector<std::string>* out) {
  const TomlValue* v = toml_child(t, key);
  if (v == nullptr) return false;
  if (!v->is_array()) toml_fail(label, key, "an array of strings");
  std::vector<std::string> list;
  for (const TomlValue& e : toml_arr(*v)) {
    if (!e.is_string()) toml_fail(label, key, "an array of strings");
    list.push_back(toml_str(e));
  }
  *out = std::move(list);
  return true;
}

const TomlArray* toml_table_array(const TomlValue* t, const char* key, const std::string& label) {
  const TomlValue* v = toml_child(t, key);
  if (v == nullptr) return nullptr;
  if (!v->is_array()) toml_fail(label, "", "an array of tables");
  for (const TomlValue& e : toml_arr(*v))
    if (!e.is_table()) toml_fail(label, "", "an array of tables");
  return v->as_array();
}
