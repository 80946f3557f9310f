// Typed TOML reads with uniform messages.
#include "app/toml_read.h"

#include <fmt/format.h>

#include <sstream>

toml::value toml_parse_text(const std::string& text, const std::string& name) {
  std::istringstream in(text);
  try {
    return toml::parse(in, name);
  } catch (const toml::exception& e) {
    std::string what = e.what();
    size_t nl = what.find('\n');
    if (nl != std::string::npos) what.resize(nl);
    if (what.rfind("[error] ", 0) == 0) what.erase(0, 8);
    throw std::runtime_error(fmt::format("{} at line {}", what, e.location().line()));
  }
}

const toml::value* toml_child(const toml::value* table, const char* key) {
  if (table == nullptr || !table->is_table()) return nullptr;
  const toml::table& t = table->as_table();
  auto it = t.find(key);
  return it == t.end() ? nullptr : &it->second;
}

void toml_fail(const std::string& label, const char* key, const std::string& rule) {
  throw TomlValueError(key != nullptr && key[0] != '\0' ? fmt::format("{} {} must be {}", label, key, rule)
                                                          : fmt::format("{} must be {}", label, rule));
}

const toml::value* toml_table(const toml::value* table, const char* key, const std::string& label) {
  const toml::value* v = toml_child(table, key);
  if (v != nullptr && !v->is_table()) toml_fail(label, "", "a table");
  return v;
}

bool toml_read_bool(const toml::value* t, const std::string& label, const char* key, bool* out) {
  const toml::value* v = toml_child(t, key);
  if (v == nullptr) return false;
  if (!v->is_boolean()) toml_fail(label, key, "true or false");
  *out = v->as_boolean();
  return true;
}

bool toml_read_int(const toml::value* t, const std::string& label, const char* key, int64_t lo, int64_t hi,
                   int64_t* out) {
  const toml::value* v = toml_child(t, key);
  if (v == nullptr) return false;
  if (!v->is_integer() || v->as_integer() < lo || v->as_integer() > hi)
    toml_fail(label, key, fmt::format("{}..{}", lo, hi));
  *out = v->as_integer();
  return true;
}

bool toml_read_u32(const toml::value* t, const std::string& label, const char* key, uint32_t* out) {
  const toml::value* v = toml_child(t, key);
  if (v == nullptr) return false;
  if (!v->is_integer() || v->as_integer() < 0 || v->as_integer() > 0xFFFFFFFFll)
    toml_fail(label, key, "0..0xFFFFFFFF");
  *out = uint32_t(v->as_integer());
  return true;
}

bool toml_read_range(const toml::value* t, const std::string& label, const char* key, uint32_t lo, uint32_t hi,
                     uint32_t* out) {
  int64_t v;
  if (!toml_read_int(t, label, key, lo, hi, &v)) return false;
  *out = uint32_t(v);
  return true;
}

bool toml_read_string(const toml::value* t, const std::string& label, const char* key, std::string* out) {
  const toml::value* v = toml_child(t, key);
  if (v == nullptr) return false;
  if (!v->is_string()) toml_fail(label, key, "a string");
  *out = v->as_string().str;
  return true;
}

bool toml_read_number(const toml::value* t, const std::string& label, const char* key, double* out) {
  const toml::value* v = toml_child(t, key);
  if (v == nullptr) return false;
  if (v->is_integer()) *out = double(v->as_integer());
  else if (v->is_floating()) *out = v->as_floating();
  else toml_fail(label, key, "a number");
  return true;
}

bool toml_read_u32_list(const toml::value* t, const std::string& label, const char* key,
                        std::vector<uint32_t>* out) {
  const toml::value* v = toml_child(t, key);
  if (v == nullptr) return false;
  const char* rule = "an array of integers in 0..0xFFFFFFFF";
  if (!v->is_array()) toml_fail(label, key, rule);
  std::vector<uint32_t> list;
  for (const toml::value& e : v->as_array()) {
    if (!e.is_integer() || e.as_integer() < 0 || e.as_integer() > 0xFFFFFFFFll) toml_fail(label, key, rule);
    list.push_back(uint32_t(e.as_integer()));
  }
  *out = std::move(list);
  return true;
}

bool toml_read_string_list(const toml::value* t, const std::string& label, const char* key,
                           std::vector<std::string>* out) {
  const toml::value* v = toml_child(t, key);
  if (v == nullptr) return false;
  if (!v->is_array()) toml_fail(label, key, "an array of strings");
  std::vector<std::string> list;
  for (const toml::value& e : v->as_array()) {
    if (!e.is_string()) toml_fail(label, key, "an array of strings");
    list.push_back(e.as_string().str);
  }
  *out = std::move(list);
  return true;
}

const toml::array* toml_table_array(const toml::value* t, const char* key, const std::string& label) {
  const toml::value* v = toml_child(t, key);
  if (v == nullptr) return nullptr;
  if (!v->is_array()) toml_fail(label, "", "an array of tables");
  for (const toml::value& e : v->as_array())
    if (!e.is_table()) toml_fail(label, "", "an array of tables");
  return &v->as_array();
}
