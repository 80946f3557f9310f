// The one reader of TOML files that come from outside (game.toml,
// settings.toml, per-title options, mod manifests, the video settings the
// GTE reads): text is refused before parsing when it is not UTF-8, nests
// deeper than kTomlMaxNesting or has a key of more than kTomlMaxKeyParts
// parts, so no file can make the parser recurse deeply or work for seconds.
// Files are read through the host layer with a size cap.
//
// Typed reads name their place as "<label> <key>" ("[timing]
// guest_cycle_scale", "[[widescreen.cull.keep]] result"); a value of the
// wrong type or out of range makes a TomlValueError whose text is that place
// and the rule ("must be 1..64").  game.toml turns it into a failed start;
// settings.toml drops the one key.  The library (toml++) is used only
// through this header.
#pragma once
#include <toml++/toml.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

using TomlValue = toml::node;
using TomlArray = toml::array;
using TomlTable = toml::table;

// Real files nest three or four levels and use keys of a few parts.
constexpr int kTomlMaxNesting = 64;
constexpr int kTomlMaxKeyParts = 64;

struct TomlValueError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The reason text refuses before parsing ("TOML nesting deeper than 64
// levels"), or empty when it may be parsed.
[[nodiscard]] std::string toml_text_refusal(const std::string& text);

// Parses text; on a refusal or a syntax error throws std::runtime_error
// with a one-line reason ("... at line N").
[[nodiscard]] TomlTable toml_parse_text(const std::string& text, const std::string& name);

// Reads the file (at most max_bytes) and parses it; throws
// std::runtime_error with the host layer's or the parser's reason.
[[nodiscard]] TomlTable toml_read_file(const std::string& path, uint64_t max_bytes);

// Plain accessors; each assumes the value has the type (check is_* first).
[[nodiscard]] inline int64_t toml_int(const TomlValue& v) { return v.as_integer()->get(); }
[[nodiscard]] inline double toml_float(const TomlValue& v) { return v.as_floating_point()->get(); }
[[nodiscard]] inline bool toml_bool(const TomlValue& v) { return v.as_boolean()->get(); }
[[nodiscard]] inline const std::string& toml_str(const TomlValue& v) { return v.as_string()->get(); }
[[nodiscard]] inline const TomlArray& toml_arr(const TomlValue& v) { return *v.as_array(); }
// The line a value starts on (0 when unknown).
[[nodiscard]] inline uint32_t toml_line(const TomlValue& v) { return v.source().begin.line; }

// The key's value in a table, or null when the table is null or lacks it.
[[nodiscard]] const TomlValue* toml_child(const TomlValue* table, const char* key);
// A sub-table; null when absent; TomlValueError when present but not a table.
[[nodiscard]] const TomlValue* toml_table(const TomlValue* table, const char* key, const std::string& label);

[[noreturn]] void toml_fail(const std::string& label, const char* key, const std::string& rule);

// Each returns false when the key is absent (out untouched) and throws
// TomlValueError when it is present but unusable.
bool toml_read_bool(const TomlValue* t, const std::string& label, const char* key, bool* out);
bool toml_read_int(const TomlValue* t, const std::string& label, const char* key, int64_t lo, int64_t hi,
                   int64_t* out);
bool toml_read_u32(const TomlValue* t, const std::string& label, const char* key, uint32_t* out);
// Integer in lo..hi stored as u32 (lo >= 0).
bool toml_read_range(const TomlValue* t, const std::string& label, const char* key, uint32_t lo, uint32_t hi,
                     uint32_t* out);
bool toml_read_string(const TomlValue* t, const std::string& label, const char* key, std::string* out);
// Integer or float.
bool toml_read_number(const TomlValue* t, const std::string& label, const char* key, double* out);
bool toml_read_u32_list(const TomlValue* t, const std::string& label, const char* key,
                        std::vector<uint32_t>* out);
bool toml_read_string_list(const TomlValue* t, const std::string& label, const char* key,
                           std::vector<std::string>* out);
// An array of tables; null when absent.
[[nodiscard]] const TomlArray* toml_table_array(const TomlValue* t, const char* key, const std::string& label);
