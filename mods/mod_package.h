// The validated form of one mod package's "manifest.toml" (ModPackage and its
// element records) and the manager class that reads it.  Everything in the
// mod code past the manifest reader works on these records, never on TOML.
// Sections: enums; element records; ModPackage; ModPackageManager.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace VantorineV4 {

// ---- enums (numbering is part of the format) --------------------------------

enum class ModChannel : int32_t { stable = 0, experimental = 1, developer = 2 };
enum class ModPackageSource : int32_t { bundled = 0, installed = 1 };
enum class ModOptionType : int32_t { boolean = 0, choice = 1, integer = 2 };
// main_exe is addressed by guest address, the disc targets by byte offset in
// raw 2,352-byte sectors or in 2,048-byte user-data sectors.
enum class ModPatchTarget : int32_t { main_exe = 0, disc_raw = 1, disc_user = 2 };
enum class ModValueEncoding : int32_t { u8 = 0, u16le = 1, u32le = 2, mips_lui_ori_u32 = 3 };
enum class ModIntegerOp : int32_t { eq = 0, ne = 1, lt = 2, le = 3, gt = 4, ge = 5 };
enum class ModConstraintKind : int32_t { ordered_integer = 0, requires_feature = 1 };
enum class ModOrderDirection : int32_t { nondecreasing = 0, nonincreasing = 1 };

// Option id -> value text, ordered by byte comparison of the ids.
using ModConditions = std::map<std::string, std::string>;

// ---- element records ---------------------------------------------------------

struct ModAuthorLink {
  std::string name;  // non-empty, unique within the package
  std::string url;   // http:// or https://
};

struct ModTarget {
  std::string game_id;      // non-empty
  std::string exe_sha256;   // as written; may be empty
  std::string disc_sha256;  // as written; 64 lower-case hex digits when the package has overlays
};

struct ModDependency {
  std::string id;       // identifier rule
  std::string version;  // requirement as written; "*" when absent
};

struct ModFeature {
  std::string id;           // identifier rule; unique among the package's features
  std::string name;         // display name, never empty
  std::string author;
  std::string description;
  std::string group;        // "General" when not given
  ModChannel channel = ModChannel::stable;  // the package's channel when not given
  bool default_enabled = false;
  bool hidden = false;
  bool implicit = false;    // only the "legacy" feature made up for a legacy package
};

struct ModOptionChoice {
  std::string value;  // as written; neither emptiness nor uniqueness required
  std::string label;
};

struct ModOption {
  std::string feature;      // owning feature id
  std::string id;           // identifier rule; unique within its feature
  std::string label;        // may be empty
  std::string description;
  std::string group;        // "General" when not given
  ModOptionType type = ModOptionType::boolean;
  std::string default_value;  // "true"/"false", decimal integer, or a choice value
  int64_t min = 0;          // integer options only
  int64_t max = 0;          // integer options only
  int64_t step = 1;         // integer options: spacing of selectable values from min
  std::vector<ModOptionChoice> choices;  // choice options, file order
  std::string disabled_by;  // boolean option of the same feature; empty for none
};

struct ModResource {
  std::string feature;           // owning feature ("legacy" in a legacy package)
  std::string id;                // identifier rule; unique within its feature
  std::string label;             // never empty
  std::string description;
  std::string file_patterns;     // as written
  std::string file_description;
  std::string format = "file";   // "file", "folder", "directory", "psx-disc", "n64-rom"
  bool required = false;
  int64_t size = 0;              // verified media: 1 .. 512 MiB; 0 otherwise
  std::string sha256;            // verified media: 64 lower-case hex digits
  std::string shared_source;     // shared source binding name; empty for none
  bool input_only = false;       // input of the package's media provider
  bool hidden = false;           // left out of the user's list
  std::string default_path;      // package-relative file or folder; empty for none
};

struct ModConstraint {
  std::string feature;
  ModConstraintKind kind = ModConstraintKind::ordered_integer;
  ModOrderDirection direction = ModOrderDirection::nondecreasing;  // ordered_integer
  std::vector<std::string> options;  // ordered_integer: two or more integer options of feature
  std::string requires_feature;      // requires_feature: feature of this package
  std::string requires_option;       // requires_feature: option of that feature, or empty
  std::string requires_value;        // value of requires_option; empty exactly when it is
};

struct ModRequirement {
  std::string feature;           // this package's feature that has the requirement
  std::string package;           // another package's id
  std::string version = "*";     // requirement as written, never empty
  std::string requires_feature;  // feature of the other package
  ModConditions conditions;      // empty = always
};

struct ModPatchField {
  int64_t offset = 0;            // position inside the guard
  std::vector<uint8_t> replace;  // literal bytes; empty for an option field
  std::string option;            // integer option of the patch's feature; empty for a literal
  ModValueEncoding encoding = ModValueEncoding::u8;  // u8 (0) for a literal
  int64_t addend = 0;            // 0 for a literal
};

struct ModPatch {
  std::string feature;
  ModPatchTarget target = ModPatchTarget::main_exe;
  int64_t offset = 0;             // guest address (main_exe) or image byte offset, >= 0
  std::vector<uint8_t> expected;  // the guard; never empty
  std::vector<uint8_t> replace;   // literal replacement, same length as expected
  std::string option;             // replace_from: integer option whose value is written
  ModValueEncoding encoding = ModValueEncoding::u8;  // replace_from
  int64_t value_offset = 0;       // replace_from: position of the value in the guard
  int64_t addend = 0;             // replace_from: added to the option's value
  bool omit_when_default = false; // replace_from
  std::string when_option;        // first entry of conditions, or empty
  std::string when_value;
  ModConditions conditions;
  bool has_when_integer = false;
  std::string when_integer_option;
  ModIntegerOp when_integer_op = ModIntegerOp::eq;
  int64_t when_integer_value = 0;
  std::vector<ModPatchField> fields;  // sparse fields
  int64_t order = 0;              // the patch's index among [[patch]] tables when not given
};

struct ModOverlay {
  std::string feature;
  ModPatchTarget target = ModPatchTarget::main_exe;  // disc_raw or disc_user once read
  int64_t offset = 0;              // image byte offset, >= 0
  std::filesystem::path path;      // package root / file
  std::string sha256;              // payload digest, 64 lower-case hex digits
  std::string expected_sha256;     // second digest for the resolver, or empty
  uint64_t size = 0;               // payload bytes, 1 .. 256 MiB; offset + size never wraps
  ModConditions conditions;
  bool has_when_feature = false;
  std::string when_feature_package;
  std::string when_feature_feature;
  bool when_feature_enabled = true;
  int64_t order = 0;               // the overlay's index among [[overlay]] tables when not given
};

struct ModPlugin {
  std::string feature;
  std::string id;                  // a trusted plugin id
  ModConditions conditions;
  int64_t order = 0;               // the plugin's index among [[plugin]] tables when not given
  bool netplay_local_view = false; // at most one of the three netplay flags is set
  bool netplay_input = false;
  bool netplay_host_output = false;
};

struct ModDerivedDisc {
  std::string kind;                // always "vcdiff"
  std::filesystem::path path;      // package root / patch (the VCDIFF delta)
  std::string patch_sha256;        // 64 lower-case hex digits
  int64_t output_size = 0;         // >= 1
  std::string output_sha256;       // 64 lower-case hex digits
  std::string when_option;         // first entry of conditions, or empty
  std::string when_value;
  ModConditions conditions;        // against the options of "legacy"
};

// ---- the package --------------------------------------------------------------

struct ModPackage {
  int32_t format_version = 0;  // 1 to 9
  std::string id;
  std::string version;         // semantic version as written
  std::string name;            // never empty
  std::string author;
  std::vector<ModAuthorLink> author_links;
  std::string description;
  std::string license;
  std::string source_name;     // "Project page" when source_url is given without a name
  std::string source_url;      // empty or http/https
  std::string resolver = "declarative";  // or "builtin:<id>"
  std::string prepare;         // media provider id; empty for none
  std::string save_compatibility = "shared";  // or "isolated"
  ModChannel channel = ModChannel::stable;
  ModPackageSource source = ModPackageSource::installed;  // set by the catalog scan
  bool overrides_bundled = false;                          // set by the catalog scan
  std::filesystem::path root;  // folder holding the manifest
  std::vector<ModTarget> targets;  // never empty
  std::vector<ModDependency> dependencies;
  std::vector<std::string> conflicts;
  std::vector<ModFeature> features;  // never empty
  std::vector<ModOption> options;
  std::vector<ModConstraint> constraints;
  std::vector<ModRequirement> requirements;
  std::vector<ModPatch> patches;
  std::vector<ModOverlay> overlays;
  std::vector<ModPlugin> plugins;
  std::vector<ModResource> resources;
  std::vector<ModDerivedDisc> derived_discs;
};

// ---- the manager -------------------------------------------------------------

// The catalog, selection and state members come with the catalog code; the
// manifest reader needs none of them.
class ModPackageManager {
 public:
  // Reads and validates one "manifest.toml" given by its own path.  On
  // failure `*error` (when not null) gets the path, ": " and the first fault
  // found; the record then holds a partial read and must not be used.  A file
  // that does not parse leaves `package` untouched.  Keeps no state; any thread.
  [[nodiscard]] static bool read_manifest(const std::filesystem::path& manifest_file,
                                          ModPackage& package, std::string* error);
};

}  // namespace VantorineV4
