// TOML side of the manifest reader, shared by its source files only: the
// value type, the three key-reading modes (required, optional, lenient), the
// allowed-keys check and the condition reader.  Every fault throws: either a
// fixed message through manifest_fail or the reader's key or type message;
// read_manifest turns the first one into its false result.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "mods/mod_package.h"
#include "platform/toml_read.h"

namespace VantorineV4 {

// Tables are ordered maps: the condition table is walked in key order.
using ::TomlArray;
using ::TomlTable;
using ::TomlValue;

// Ends the read with one of the manifest's fixed messages.
[[noreturn]] void manifest_fail(const std::string& message);

// Typed views of a value; a wrong type fails with the reader's type message
// ("line N: expected a string").
[[nodiscard]] const TomlTable& toml_as_table(const TomlValue& value);
[[nodiscard]] const TomlArray& toml_as_array(const TomlValue& value);
[[nodiscard]] std::string toml_get_string(const TomlValue& value);
[[nodiscard]] int64_t toml_get_integer(const TomlValue& value);
// The key's array; absent or of another type fails like a required key.
[[nodiscard]] const TomlArray& toml_required_array(const TomlValue& table, const std::string& key);

// Null when the table has no such key.  `table` must be a table (the
// library's type message otherwise).
[[nodiscard]] const TomlValue* toml_key(const TomlValue& table, const std::string& key);

// Required: an absent key or a wrong type fails with the library's message.
[[nodiscard]] std::string toml_required_string(const TomlValue& table, const std::string& key);
[[nodiscard]] int64_t toml_required_integer(const TomlValue& table, const std::string& key);
[[nodiscard]] bool toml_required_bool(const TomlValue& table, const std::string& key);
// Optional: absent gives the default, a wrong type fails.
[[nodiscard]] std::string toml_optional_string(const TomlValue& table, const std::string& key,
                                               const std::string& fallback);
// Lenient: absent or of another type gives the default, silently.
[[nodiscard]] std::string toml_lenient_string(const TomlValue& table, const std::string& key,
                                              const std::string& fallback);
[[nodiscard]] int64_t toml_lenient_integer(const TomlValue& table, const std::string& key,
                                           int64_t fallback);
[[nodiscard]] bool toml_lenient_bool(const TomlValue& table, const std::string& key, bool fallback);

// Fails with `message_prefix` followed by the first key (in file order) that
// is not in `allowed`.  `table` must be a table.
void toml_check_keys(const TomlValue& table, std::initializer_list<const char*> allowed,
                     const std::string& message_prefix);

// Reads when_option/when_value and the `when` table into `conditions` and
// checks every entry against the options of `owner_feature`.  Messages begin
// with `context` ("patch", "overlay", ...).
void read_conditions(const TomlValue& table, const std::vector<ModOption>& options,
                     const std::string& owner_feature, ModConditions& conditions,
                     const std::string& context);

// A package with a top-level "feature" key is feature-style; one without is
// a legacy package with the implicit feature "legacy".
[[nodiscard]] bool manifest_is_feature_style(const TomlValue& root);

// True for exactly 64 characters of 0-9 and a-f.
[[nodiscard]] bool is_lower_sha256_text(const std::string& text);

// The reader's sections, in reading order; each appends to `package`.
void read_manifest_features_options(const TomlValue& root, ModPackage& package);
void read_manifest_resources(const TomlValue& root, ModPackage& package);
void read_manifest_constraints_requirements(const TomlValue& root, ModPackage& package);
void read_manifest_patches(const TomlValue& root, ModPackage& package);
void read_manifest_overlays_plugins_discs(const TomlValue& root, ModPackage& package);

}  // namespace VantorineV4
