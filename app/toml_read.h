// Typed reads from a parsed TOML document, shared by the start-up readers.
// Every read names its place as "<label> <key>" ("[timing] guest_cycle_scale",
// "[[widescreen.cull.keep]] result"); a value of the wrong type or out of
// range makes a TomlValueError whose text is that place and the rule
// ("must be 1..64").  game.toml turns it into a failed start; settings.toml
// drops the one key.  toml11 is used only inside these helpers and the readers.
#pragma once
#include <toml.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct TomlValueError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Parses text; on a syntax error throws std::runtime_error with a one-line
// reason ("... at line N").
toml::value toml_parse_text(const std::string& text, const std::string& name);

// The key's value in a table, or null when the table is null or lacks it.
const toml::value* toml_child(const toml::value* table, const char* key);
// A sub-table; null when absent; TomlValueError when present but not a table.
const toml::value* toml_table(const toml::value* table, const char* key, const std::string& label);

[[noreturn]] void toml_fail(const std::string& label, const char* key, const std::string& rule);

// Each returns false when the key is absent (out untouched) and throws
// TomlValueError when it is present but unusable.
bool toml_read_bool(const toml::value* t, const std::string& label, const char* key, bool* out);
bool toml_read_int(const toml::value* t, const std::string& label, const char* key, int64_t lo, int64_t hi,
                   int64_t* out);
bool toml_read_u32(const toml::value* t, const std::string& label, const char* key, uint32_t* out);
// Integer in lo..hi stored as u32 (lo >= 0).
bool toml_read_range(const toml::value* t, const std::string& label, const char* key, uint32_t lo, uint32_t hi,
                     uint32_t* out);
bool toml_read_string(const toml::value* t, const std::string& label, const char* key, std::string* out);
// Integer or float.
bool toml_read_number(const toml::value* t, const std::string& label, const char* key, double* out);
bool toml_read_u32_list(const toml::value* t, const std::string& label, const char* key,
                        std::vector<uint32_t>* out);
bool toml_read_string_list(const toml::value* t, const std::string& label, const char* key,
                           std::vector<std::string>* out);
// An array of tables; null when absent.
const toml::array* toml_table_array(const toml::value* t, const char* key, const std::string& label);
