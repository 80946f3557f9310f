// Key-reading modes, the allowed-keys check and the condition reader of the
// manifest reader (see mod_manifest_internal.h).
#include <stdexcept>
#include <utility>

#include "mods/mod_manifest_internal.h"
#include "mods/mod_manifest_values.h"

namespace VantorineV4 {

void manifest_fail(const std::string& message) { throw std::runtime_error(message); }

namespace {

[[noreturn]] void type_fail(const TomlValue& value, const char* expected) {
  manifest_fail("line " + std::to_string(toml_line(value)) + ": expected " + expected);
}

const TomlValue& required(const TomlValue& table, const std::string& key) {
  const TomlValue* value = toml_key(table, key);
  if (value == nullptr)
    manifest_fail("line " + std::to_string(toml_line(table)) + ": key \"" + key + "\" not found");
  return *value;
}

}  // namespace

const TomlTable& toml_as_table(const TomlValue& value) {
  if (!value.is_table()) type_fail(value, "a table");
  return *value.as_table();
}

const TomlArray& toml_as_array(const TomlValue& value) {
  if (!value.is_array()) type_fail(value, "an array");
  return *value.as_array();
}

std::string toml_get_string(const TomlValue& value) {
  if (!value.is_string()) type_fail(value, "a string");
  return toml_str(value);
}

int64_t toml_get_integer(const TomlValue& value) {
  if (!value.is_integer()) type_fail(value, "an integer");
  return toml_int(value);
}

const TomlValue* toml_key(const TomlValue& table, const std::string& key) {
  return toml_as_table(table).get(key);
}

const TomlArray& toml_required_array(const TomlValue& table, const std::string& key) {
  return toml_as_array(required(table, key));
}

std::string toml_required_string(const TomlValue& table, const std::string& key) {
  return toml_get_string(required(table, key));
}

int64_t toml_required_integer(const TomlValue& table, const std::string& key) {
  return toml_get_integer(required(table, key));
}

bool toml_required_bool(const TomlValue& table, const std::string& key) {
  const TomlValue& value = required(table, key);
  if (!value.is_boolean()) type_fail(value, "true or false");
  return toml_bool(value);
}

std::string toml_optional_string(const TomlValue& table, const std::string& key,
                                 const std::string& fallback) {
  const TomlValue* value = toml_key(table, key);
  return value == nullptr ? fallback : toml_get_string(*value);
}

std::string toml_lenient_string(const TomlValue& table, const std::string& key,
                                const std::string& fallback) {
  const TomlValue* value = toml_key(table, key);
  return value != nullptr && value->is_string() ? toml_str(*value) : fallback;
}

int64_t toml_lenient_integer(const TomlValue& table, const std::string& key, int64_t fallback) {
  const TomlValue* value = toml_key(table, key);
  return value != nullptr && value->is_integer() ? toml_int(*value) : fallback;
}

bool toml_lenient_bool(const TomlValue& table, const std::string& key, bool fallback) {
  const TomlValue* value = toml_key(table, key);
  return value != nullptr && value->is_boolean() ? toml_bool(*value) : fallback;
}

void toml_check_keys(const TomlValue& table, std::initializer_list<const char*> allowed,
                     const std::string& message_prefix) {
  // The table is held in key order; the message names the unknown key that
  // comes first in the file, which is what its author will look for.
  const toml::key* first = nullptr;
  std::pair<uint32_t, uint32_t> first_at{};
  for (const auto& [key, value] : toml_as_table(table)) {
    bool known = false;
    for (const char* name : allowed) known = known || key.str() == name;
    if (known) continue;
    std::pair<uint32_t, uint32_t> here{key.source().begin.line, key.source().begin.column};
    if (first == nullptr || here < first_at) {
      first = &key;
      first_at = here;
    }
  }
  if (first != nullptr) manifest_fail(message_prefix + std::string(first->str()));
}

void read_conditions(const TomlValue& table, const std::vector<ModOption>& options,
                     const std::string& owner_feature, ModConditions& conditions,
                     const std::string& context) {
  std::string when_option = toml_optional_string(table, "when_option", "");
  std::string when_value = toml_optional_string(table, "when_value", "");
  if (when_option.empty() != when_value.empty())
    manifest_fail(context + " condition requires both when_option and when_value");
  if (!when_option.empty()) conditions[when_option] = when_value;
  if (const TomlValue* when = toml_key(table, "when")) {
    for (const auto& [name, entry] : toml_as_table(*when)) {
      const std::string key(name.str());
      std::string value = toml_get_string(entry);
      auto it = conditions.find(key);
      if (it != conditions.end() && it->second != value)
        manifest_fail(context + " has conflicting conditions for " + key);
      conditions[key] = value;
    }
  }
  for (const auto& [key, value] : conditions) {
    const ModOption* option = find_option(options, owner_feature, key);
    if (option == nullptr) manifest_fail(context + " references unknown option");
    if (!option_value_valid(*option, value)) manifest_fail(context + " condition has invalid option value");
  }
}

bool manifest_is_feature_style(const TomlValue& root) { return toml_key(root, "feature") != nullptr; }

bool is_lower_sha256_text(const std::string& text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace VantorineV4
