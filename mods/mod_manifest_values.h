// Value routines that the manifest reader shares with the rest of the mod
// package manager: hex byte strings, value-encoding names and widths, option
// value tests, the ordered-integer check, feature/option lookups, the bounded
// whole-file read and lower-case SHA-256 text.  Stateless, any thread.
// The TOML-side condition reader lives in mod_manifest_internal.h.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "mods/mod_package.h"

namespace VantorineV4 {

// Largest file read_file_bytes accepts (and so the largest overlay payload).
constexpr uint64_t kModMaxFileBytes = 268435456;  // 256 MiB

// Hex digits of either case, high digit first; '_' and white space anywhere
// are ignored.  An odd digit count or a non-digit gives false.  An empty
// text gives true with no bytes (callers refuse that themselves).
[[nodiscard]] bool parse_hex_bytes(const std::string& text, std::vector<uint8_t>& out);

// Exactly "u8", "u16le", "u32le" or "mips_lui_ori_u32".
[[nodiscard]] bool parse_value_encoding(const std::string& text, ModValueEncoding& out);
// Bytes of the guard an encoding writes across (8 for the LUI/ORI pair).
[[nodiscard]] int64_t value_encoding_bytes(ModValueEncoding encoding);
// Largest value the encoding can store.
[[nodiscard]] uint64_t value_encoding_max(ModValueEncoding encoding);

// Whether `value` is a selectable value of the option (boolean "true"/"false",
// a declared choice, or a strict integer on the option's step grid).
[[nodiscard]] bool option_value_valid(const ModOption& option, const std::string& value);

// First feature with that id, or null.
[[nodiscard]] const ModFeature* find_feature(const std::vector<ModFeature>& features,
                                             const std::string& id);
// First option with that owning feature and id, or null.
[[nodiscard]] const ModOption* find_option(const std::vector<ModOption>& options,
                                           const std::string& feature, const std::string& id);

// Gives the value text of an option id.
using ModValueSource = std::function<std::string(const std::string& option_id)>;

// Checks an ordered_integer constraint against the values from `values`.
// False with no message for another kind; on a break `*error` (when not null)
// names the pair: "<a> must be less than or equal to <b>" (or "greater").
[[nodiscard]] bool ordered_values_valid(const ModPackage& package, const ModConstraint& constraint,
                                        const ModValueSource& values, std::string* error);

// Reads a whole file of at most kModMaxFileBytes.  Errors: "cannot open
// <path>", "archive is too large", "cannot read <path>".
[[nodiscard]] bool read_file_bytes(const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                                   std::string* error);

// SHA-256 of the bytes as 64 lower-case hex digits.
[[nodiscard]] std::string sha256_hex(const std::vector<uint8_t>& bytes);

}  // namespace VantorineV4
