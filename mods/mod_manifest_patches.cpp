// The manifest reader's byte work: [[patch]] (literal, replace_from and sparse
// fields, with the MIPS LUI/ORI pair rule and the address/sector limits),
// [[overlay]] with its payload verified in full, [[plugin]] and the legacy
// [[derived_disc]].
// Sections: encodings and guards; patches; overlays; plugins; derived discs.
#include <filesystem>
#include <limits>
#include <system_error>

#include "mods/mod_checks.h"
#include "mods/mod_manifest_internal.h"
#include "mods/mod_manifest_values.h"

namespace VantorineV4 {

namespace {

// ---- encodings and guards ---------------------------------------------------------

constexpr int64_t kRawSectorBytes = 2352;
constexpr int64_t kUserSectorBytes = 2048;
constexpr uint64_t kGuestSpace = uint64_t(1) << 32;

// An option's whole range shifted by `addend` fits the encoding.
bool range_fits(const ModOption& option, int64_t addend, ModValueEncoding encoding) {
  int64_t low = 0;
  int64_t high = 0;
  if (__builtin_add_overflow(option.min, addend, &low) || __builtin_add_overflow(option.max, addend, &high))
    return false;
  return low >= 0 && uint64_t(high) <= value_encoding_max(encoding);
}

// Guard bytes g[0..7]: LUI r (top byte 0x3C, so rs = 0; third byte below 32
// with r in its low five bits, r != 0), then ORI r, r (top byte 0x34..0x37;
// rs from the top byte's low two bits and the third byte's top three bits).
// Only then does the pair load exactly one constant into r.
bool is_linked_lui_ori(const uint8_t* g) {
  if (g[3] != 0x3C || g[2] >= 32 || g[2] == 0) return false;
  unsigned reg = g[2];
  if (g[7] < 0x34 || g[7] > 0x37) return false;
  unsigned ori_rs = unsigned(g[7] & 3) << 3 | unsigned(g[6] >> 5);
  unsigned ori_rt = g[6] & 31u;
  return ori_rs == reg && ori_rt == reg;
}

const ModOption* find_integer_option(const ModPackage& package, const std::string& feature,
                                     const std::string& id) {
  const ModOption* option = find_option(package.options, feature, id);
  return option != nullptr && option->type == ModOptionType::integer ? option : nullptr;
}

struct ByteRange {
  int64_t begin;
  int64_t end;  // exclusive
};

// ---- patches ----------------------------------------------------------------------

void read_replace_from(const TomlValue& value, const ModPackage& package, ModPatch& patch) {
  if (package.format_version < 2) manifest_fail("replace_from requires format_version 2");
  toml_check_keys(value, {"option", "offset", "addend", "encoding", "omit_when_default"},
                  "replace_from has unknown field: ");
  patch.option = toml_required_string(value, "option");
  std::string encoding = toml_required_string(value, "encoding");
  patch.value_offset = toml_lenient_integer(value, "offset", 0);
  if (patch.value_offset < 0) manifest_fail("replace_from offset must not be negative");
  patch.addend = toml_lenient_integer(value, "addend", 0);
  patch.omit_when_default = toml_lenient_bool(value, "omit_when_default", false);
  if (!parse_value_encoding(encoding, patch.encoding)) manifest_fail("replace_from encoding is unsupported");
  bool mips = patch.encoding == ModValueEncoding::mips_lui_ori_u32;
  if ((mips || patch.omit_when_default) && package.format_version < 3)
    manifest_fail("typed MIPS encodings and omit_when_default require format_version 3");
  const ModOption* option = find_integer_option(package, patch.feature, patch.option);
  if (option == nullptr) manifest_fail("replace_from must reference a same-feature integer option");
  int64_t length = int64_t(patch.expected.size());
  if (patch.value_offset > length - value_encoding_bytes(patch.encoding))
    manifest_fail("replace_from value exceeds expected byte range");
  if (!range_fits(*option, patch.addend, patch.encoding))
    manifest_fail("replace_from option range/addend does not fit encoding");
  if (mips) {
    if (patch.target != ModPatchTarget::main_exe || length != 8 || patch.value_offset != 0 ||
        patch.addend != 0 || patch.offset % 4 != 0)
      manifest_fail(
          "typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at "
          "offset zero without an addend");
    if (!is_linked_lui_ori(patch.expected.data()))
      manifest_fail("typed MIPS encoding guard is not a linked LUI/ORI register pair");
  }
}

ModPatchField read_sparse_field(const TomlValue& table, const ModPackage& package, const ModPatch& patch,
                                std::vector<ByteRange>& covered) {
  toml_check_keys(table, {"encoding", "replace", "offset", "option", "addend"},
                  "sparse patch field has unknown field: ");
  ModPatchField field;
  if (const TomlValue* offset = toml_key(table, "offset")) field.offset = toml_get_integer(*offset);
  if (field.offset < 0) manifest_fail("sparse patch field offset must not be negative");

  bool has_replace = toml_key(table, "replace") != nullptr;
  bool has_option = toml_key(table, "option") != nullptr;
  bool has_encoding = toml_key(table, "encoding") != nullptr;
  bool has_addend = toml_key(table, "addend") != nullptr;
  const char* kExactlyOne = "sparse patch field requires exactly one of literal replace or option encoding";
  const char* kDynamic = "sparse dynamic field requires option and encoding";
  if (has_replace && has_option) manifest_fail(kExactlyOne);
  if (!has_option) {
    if (has_replace && (has_encoding || has_addend)) manifest_fail(kExactlyOne);
    if (!has_replace && !has_encoding && !has_addend) manifest_fail(kExactlyOne);
    if (!has_replace) manifest_fail(kDynamic);
  } else if (!has_encoding) {
    manifest_fail(kDynamic);
  }

  int64_t length = int64_t(patch.expected.size());
  int64_t width = 0;
  if (has_replace) {
    if (!parse_hex_bytes(toml_required_string(table, "replace"), field.replace) || field.replace.empty())
      manifest_fail("sparse patch literal field must be non-empty hex");
    width = int64_t(field.replace.size());
  } else {
    field.option = toml_required_string(table, "option");
    std::string encoding = toml_required_string(table, "encoding");
    field.addend = toml_lenient_integer(table, "addend", 0);
    if (!parse_value_encoding(encoding, field.encoding)) manifest_fail("sparse dynamic field encoding is unsupported");
    const ModOption* option = find_integer_option(package, patch.feature, field.option);
    if (option == nullptr) manifest_fail("sparse dynamic field must reference a same-feature integer option");
    if (!range_fits(*option, field.addend, field.encoding))
      manifest_fail("sparse dynamic field option range/addend does not fit encoding");
    if (field.encoding == ModValueEncoding::mips_lui_ori_u32) {
      // The patch address is below 2^63 and the field offset too, so the sum
      // is taken unsigned; only its low two bits matter.
      bool ok = field.addend == 0 && patch.target == ModPatchTarget::main_exe &&
                (uint64_t(patch.offset) + uint64_t(field.offset)) % 4 == 0 && length >= 8 &&
                field.offset <= length - 8 && is_linked_lui_ori(patch.expected.data() + field.offset);
      if (!ok)
        manifest_fail("sparse typed MIPS field requires an aligned linked main_exe LUI/ORI guard without an addend");
    }
    width = value_encoding_bytes(field.encoding);
  }
  if (field.offset > length - width) manifest_fail("sparse patch field exceeds expected guard");

  // The LUI/ORI pair changes only the two immediates; its opcode and
  // register bytes stay free for other fields.
  std::vector<ByteRange> mine;
  if (field.option.empty()) {
    mine.push_back({field.offset, field.offset + width});
  } else if (field.encoding == ModValueEncoding::mips_lui_ori_u32) {
    mine.push_back({field.offset, field.offset + 2});
    mine.push_back({field.offset + 4, field.offset + 6});
  } else {
    mine.push_back({field.offset, field.offset + width});
  }
  for (const ByteRange& range : mine)
    for (const ByteRange& earlier : covered)
      if (range.begin < earlier.end && earlier.begin < range.end) manifest_fail("sparse patch fields overlap");
  covered.insert(covered.end(), mine.begin(), mine.end());
  return field;
}

void read_sparse_fields(const TomlValue& value, const ModPackage& package, ModPatch& patch) {
  if (package.format_version < 4) manifest_fail("sparse patch fields require format_version 4");
  const auto& entries = toml_as_array(value);
  if (entries.empty()) manifest_fail("sparse patch fields must not be empty");
  std::vector<ByteRange> covered;
  for (const TomlValue& entry : entries) patch.fields.push_back(read_sparse_field(entry, package, patch, covered));
}

void check_patch_limits(const ModPatch& patch) {
  uint64_t length = patch.expected.size();
  uint64_t offset = uint64_t(patch.offset);  // never negative here
  if (patch.target == ModPatchTarget::main_exe) {
    if (offset >= kGuestSpace || offset + length > kGuestSpace)
      manifest_fail("main_exe patch exceeds 32-bit guest address space");
    return;
  }
  uint64_t sector = uint64_t(patch.target == ModPatchTarget::disc_raw ? kRawSectorBytes : kUserSectorBytes);
  if (offset % sector + length > sector) manifest_fail("disc patch may not cross a sector boundary");
  if (offset / sector >= kGuestSpace) manifest_fail("disc patch LBA exceeds runtime index range");
}

void read_when_integer(const TomlValue& value, const ModPackage& package, ModPatch& patch) {
  if (package.format_version < 4) manifest_fail("when_integer requires format_version 4");
  toml_check_keys(value, {"option", "op", "value"}, "when_integer has unknown field: ");
  patch.when_integer_option = toml_required_string(value, "option");
  std::string op = toml_required_string(value, "op");
  static const char* const kOps[] = {"eq", "ne", "lt", "le", "gt", "ge"};
  int found = -1;
  for (int i = 0; i < 6; ++i)
    if (op == kOps[i]) found = i;
  if (found < 0) manifest_fail("when_integer op must be eq, ne, lt, le, gt, or ge");
  patch.when_integer_op = ModIntegerOp(found);
  patch.when_integer_value = toml_required_integer(value, "value");
  const ModOption* option = find_integer_option(package, patch.feature, patch.when_integer_option);
  if (option == nullptr) manifest_fail("when_integer must reference a same-feature integer option");
  int64_t v = patch.when_integer_value;
  if (v < option->min || v > option->max) manifest_fail("when_integer value is outside option bounds");
  if (patch.when_integer_op == ModIntegerOp::eq || patch.when_integer_op == ModIntegerOp::ne) {
    bool selectable = option->step >= 1 && (uint64_t(v) - uint64_t(option->min)) % uint64_t(option->step) == 0;
    if (!selectable) manifest_fail("when_integer equality value is not selectable");
  }
  patch.has_when_integer = true;
}

ModPatch read_patch(const TomlValue& table, const ModPackage& package, bool feature_style, int64_t index) {
  ModPatch patch;
  patch.feature = feature_style ? toml_required_string(table, "feature") : "legacy";
  if (find_feature(package.features, patch.feature) == nullptr) manifest_fail("patch references unknown feature");

  std::string target = toml_required_string(table, "target");
  if (target == "main_exe") {
    patch.target = ModPatchTarget::main_exe;
    patch.offset = toml_required_integer(table, "address");
    if (patch.offset < 0) manifest_fail("patch address is negative");
  } else if (target == "disc_raw" || target == "disc" || target == "disc_user") {
    patch.target = target == "disc_user" ? ModPatchTarget::disc_user : ModPatchTarget::disc_raw;
    patch.offset = toml_required_integer(table, "offset");
    if (patch.offset < 0) manifest_fail("patch offset is negative");
  } else {
    manifest_fail("patch target must be main_exe, disc_raw, or disc_user");
  }

  if (!parse_hex_bytes(toml_required_string(table, "expected"), patch.expected) || patch.expected.empty())
    manifest_fail("patch expected must be non-empty hex");

  const TomlValue* replace = toml_key(table, "replace");
  const TomlValue* replace_from = toml_key(table, "replace_from");
  const TomlValue* fields = toml_key(table, "fields");
  if (int(replace != nullptr) + int(replace_from != nullptr) + int(fields != nullptr) != 1)
    manifest_fail("patch requires exactly one of replace, replace_from, or fields");
  if (replace != nullptr) {
    bool ok = parse_hex_bytes(toml_required_string(table, "replace"), patch.replace) &&
              patch.replace.size() == patch.expected.size();
    if (!ok) manifest_fail("patch expected/replace must be equal-length non-empty hex");
  } else if (replace_from != nullptr) {
    read_replace_from(*replace_from, package, patch);
  } else {
    read_sparse_fields(*fields, package, patch);
  }

  check_patch_limits(patch);
  patch.order = toml_lenient_integer(table, "order", index);
  read_conditions(table, package.options, patch.feature, patch.conditions, "patch");
  if (!patch.conditions.empty()) {
    patch.when_option = patch.conditions.begin()->first;
    patch.when_value = patch.conditions.begin()->second;
  }
  if (const TomlValue* when_integer = toml_key(table, "when_integer"))
    read_when_integer(*when_integer, package, patch);
  return patch;
}

}  // namespace

void read_manifest_patches(const TomlValue& root, ModPackage& package) {
  const TomlValue* patches = toml_key(root, "patch");
  if (patches == nullptr) return;
  bool feature_style = manifest_is_feature_style(root);
  int64_t index = 0;
  for (const TomlValue& table : toml_as_array(*patches)) {
    package.patches.push_back(read_patch(table, package, feature_style, index));
    ++index;
  }
}

// ---- overlays ---------------------------------------------------------------------

namespace {

void read_when_feature(const TomlValue& value, const ModPackage& package, ModOverlay& overlay) {
  if (package.format_version < 4) manifest_fail("overlay when_feature requires format_version 4");
  toml_check_keys(value, {"package", "feature", "enabled"}, "overlay when_feature has unknown field: ");
  overlay.when_feature_package = toml_required_string(value, "package");
  overlay.when_feature_feature = toml_required_string(value, "feature");
  overlay.when_feature_enabled = toml_required_bool(value, "enabled");
  if (!is_valid_mod_id(overlay.when_feature_package) || !is_valid_mod_id(overlay.when_feature_feature))
    manifest_fail("overlay when_feature references an invalid id");
  overlay.has_when_feature = true;
}

ModOverlay read_overlay(const TomlValue& table, const ModPackage& package, int64_t index) {
  ModOverlay overlay;
  overlay.feature = toml_required_string(table, "feature");
  if (find_feature(package.features, overlay.feature) == nullptr)
    manifest_fail("overlay references unknown feature");
  std::string target = toml_required_string(table, "target");
  if (target == "disc_raw") {
    overlay.target = ModPatchTarget::disc_raw;
  } else if (target == "disc_user") {
    overlay.target = ModPatchTarget::disc_user;
  } else {
    manifest_fail("overlay target must be disc_raw or disc_user");
  }
  overlay.offset = toml_required_integer(table, "offset");
  if (overlay.offset < 0) manifest_fail("overlay offset is negative");
  std::string file = toml_required_string(table, "file");
  if (!is_safe_relative_path(file)) manifest_fail("overlay file path is unsafe");
  overlay.path = package.root / file;
  overlay.sha256 = toml_required_string(table, "sha256");
  overlay.expected_sha256 = toml_optional_string(table, "expected_sha256", "");
  if (!is_lower_sha256_text(overlay.sha256) ||
      (!overlay.expected_sha256.empty() && !is_lower_sha256_text(overlay.expected_sha256)))
    manifest_fail("overlay hashes must be lowercase SHA-256");

  std::vector<uint8_t> payload;
  std::string read_error;
  if (!read_file_bytes(overlay.path, payload, &read_error)) manifest_fail(read_error);
  if (payload.empty()) manifest_fail("overlay payload is empty");
  if (sha256_hex(payload) != overlay.sha256) manifest_fail("overlay payload checksum failed");
  overlay.size = payload.size();
  if (uint64_t(overlay.offset) > std::numeric_limits<uint64_t>::max() - overlay.size)
    manifest_fail("overlay range overflows");

  overlay.order = toml_lenient_integer(table, "order", index);
  read_conditions(table, package.options, overlay.feature, overlay.conditions, "overlay");
  if (const TomlValue* when_feature = toml_key(table, "when_feature"))
    read_when_feature(*when_feature, package, overlay);
  return overlay;
}

void read_overlays(const TomlValue& root, ModPackage& package) {
  const TomlValue* overlays = toml_key(root, "overlay");
  if (overlays == nullptr) return;
  if (!manifest_is_feature_style(root)) manifest_fail("disc overlays require explicit [[feature]] ownership");
  int64_t index = 0;
  for (const TomlValue& table : toml_as_array(*overlays)) {
    package.overlays.push_back(read_overlay(table, package, index));
    ++index;
  }
  if (package.overlays.empty()) return;
  for (const ModTarget& target : package.targets)
    if (!is_lower_sha256_text(target.disc_sha256))
      manifest_fail("feature disc overlays require an exact disc_sha256 on every [[target]]");
}

// ---- plugins ----------------------------------------------------------------------

void read_plugins(const TomlValue& root, ModPackage& package) {
  const TomlValue* plugins = toml_key(root, "plugin");
  if (plugins == nullptr) return;
  if (!manifest_is_feature_style(root)) manifest_fail("plugins require explicit [[feature]] ownership");
  if (package.format_version < 5) manifest_fail("plugins require format_version 5");
  int64_t index = 0;
  for (const TomlValue& table : toml_as_array(*plugins)) {
    ModPlugin plugin;
    plugin.feature = toml_required_string(table, "feature");
    if (find_feature(package.features, plugin.feature) == nullptr)
      manifest_fail("plugin references unknown feature");
    plugin.id = toml_required_string(table, "id");
    if (!is_valid_mod_id(plugin.id)) manifest_fail("invalid plugin id");
    plugin.order = toml_lenient_integer(table, "order", index);
    std::string netplay = toml_lenient_string(table, "netplay", "");
    if (netplay == "local_view") {
      plugin.netplay_local_view = true;
    } else if (netplay == "input") {
      plugin.netplay_input = true;
    } else if (netplay == "host_output") {
      plugin.netplay_host_output = true;
    } else if (!netplay.empty()) {
      manifest_fail("plugin netplay must be \"local_view\", \"input\" or \"host_output\"");
    }
    read_conditions(table, package.options, plugin.feature, plugin.conditions, "plugin");
    package.plugins.push_back(std::move(plugin));
    ++index;
  }
}

// ---- derived discs ------------------------------------------------------------------

void read_derived_discs(const TomlValue& root, ModPackage& package) {
  const TomlValue* discs = toml_key(root, "derived_disc");
  if (discs == nullptr) return;
  if (manifest_is_feature_style(root))
    manifest_fail(
        "derived_disc is a legacy conversion artifact and may not be used by feature-style packages");
  for (const TomlValue& table : toml_as_array(*discs)) {
    ModDerivedDisc disc;
    disc.kind = toml_lenient_string(table, "kind", "vcdiff");
    std::string patch = toml_required_string(table, "patch");
    disc.patch_sha256 = toml_required_string(table, "patch_sha256");
    disc.output_size = toml_required_integer(table, "output_size");
    disc.output_sha256 = toml_required_string(table, "output_sha256");
    if (disc.kind != "vcdiff") manifest_fail("derived_disc kind must be vcdiff");
    if (!is_safe_relative_path(patch)) manifest_fail("derived_disc patch path is unsafe");
    if (!is_lower_sha256_text(disc.patch_sha256) || !is_lower_sha256_text(disc.output_sha256))
      manifest_fail("derived_disc hashes must be lowercase SHA-256");
    if (disc.output_size < 1) manifest_fail("derived_disc output_size must be positive");
    read_conditions(table, package.options, "legacy", disc.conditions, "derived_disc");
    if (!disc.conditions.empty()) {
      disc.when_option = disc.conditions.begin()->first;
      disc.when_value = disc.conditions.begin()->second;
    }
    disc.path = package.root / patch;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(disc.path, ec))
      manifest_fail("derived_disc patch asset is missing: " + patch);
    package.derived_discs.push_back(std::move(disc));
  }
}

}  // namespace

void read_manifest_overlays_plugins_discs(const TomlValue& root, ModPackage& package) {
  read_overlays(root, package);
  read_plugins(root, package);
  read_derived_discs(root, package);
}

}  // namespace VantorineV4
