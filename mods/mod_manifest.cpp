// The manifest reader: parses "manifest.toml" and validates it, key by key in
// a fixed order (the order decides which message a faulty manifest gets),
// into one ModPackage.  The first fault ends the read.
// Sections: entry point; top-level keys, targets, dependencies, conflicts;
// features and options; resources; constraints and requirements.
// Patches, overlays, plugins and derived discs are in mod_manifest_patches.cpp.
#include <algorithm>
#include <exception>
#include <sstream>

#include "mods/mod_checks.h"
#include "mods/mod_manifest_internal.h"
#include "mods/mod_manifest_values.h"

namespace VantorineV4 {

namespace {

void read_top_level(const TomlValue& root, const std::filesystem::path& path, ModPackage& package);

}  // namespace

// ---- entry point ---------------------------------------------------------------

bool ModPackageManager::read_manifest(const std::filesystem::path& manifest_file,
                                      ModPackage& package, std::string* error) {
  try {
    std::vector<uint8_t> bytes;
    std::string read_error;
    if (!read_file_bytes(manifest_file, bytes, &read_error)) manifest_fail(read_error);
    std::string text(bytes.begin(), bytes.end());
    TomlTable root = toml_parse_text(text, manifest_file.string());

    package = ModPackage{};
    read_top_level(root, manifest_file, package);
    read_manifest_features_options(root, package);
    read_manifest_resources(root, package);
    read_manifest_constraints_requirements(root, package);
    read_manifest_patches(root, package);
    read_manifest_overlays_plugins_discs(root, package);
    return true;
  } catch (const std::exception& e) {
    if (error != nullptr) *error = manifest_file.string() + ": " + e.what();
    return false;
  }
}

// ---- top-level keys, targets, dependencies, conflicts --------------------------

namespace {

void read_author_links(const TomlValue& root, ModPackage& package) {
  const TomlValue* links = toml_key(root, "author_link");
  if (links == nullptr) return;
  for (const TomlValue& table : toml_as_array(*links)) {
    ModAuthorLink link;
    link.name = toml_required_string(table, "name");
    link.url = toml_required_string(table, "url");
    bool duplicate = false;
    for (const ModAuthorLink& earlier : package.author_links) duplicate = duplicate || earlier.name == link.name;
    if (link.name.empty() || duplicate) manifest_fail("empty or duplicate author link name");
    if (!is_web_url(link.url)) manifest_fail("author link URL must use http or https");
    package.author_links.push_back(std::move(link));
  }
}

void read_top_level(const TomlValue& root, const std::filesystem::path& path, ModPackage& package) {
  int64_t format_version = toml_required_integer(root, "format_version");
  package.format_version = int32_t(format_version);
  package.id = toml_required_string(root, "id");
  package.version = toml_required_string(root, "version");
  package.name = toml_required_string(root, "name");
  package.author = toml_optional_string(root, "author", "");
  read_author_links(root, package);

  package.description = toml_optional_string(root, "description", "");
  package.license = toml_optional_string(root, "license", "");
  package.source_name = toml_optional_string(root, "source_name", "");
  package.source_url = toml_optional_string(root, "source_url", "");
  if (!package.source_url.empty()) {
    if (!is_web_url(package.source_url)) manifest_fail("source URL must use http or https");
    if (package.source_name.empty()) package.source_name = "Project page";
  }
  package.resolver = toml_optional_string(root, "resolver", "declarative");
  package.save_compatibility = toml_optional_string(root, "save_compatibility", "shared");
  if (const TomlValue* channel = toml_key(root, "channel")) {
    if (!parse_channel(toml_get_string(*channel), package.channel))
      manifest_fail("channel must be stable, experimental or developer");
  }
  package.root = path.parent_path();

  if (format_version < 1 || format_version > 9) manifest_fail("unsupported format_version");
  if (!is_valid_mod_id(package.id)) manifest_fail("invalid package id");
  if (!parse_semantic_version(package.version).valid) manifest_fail("invalid semantic version");
  if (package.name.empty()) manifest_fail("package name is empty");
  if (package.resolver != "declarative" && package.resolver.rfind("builtin:", 0) != 0)
    manifest_fail("resolver must be declarative or builtin:<id>");
  if (package.save_compatibility != "shared" && package.save_compatibility != "isolated")
    manifest_fail("save_compatibility must be shared or isolated");

  package.prepare = toml_lenient_string(root, "prepare", "");
  if (!package.prepare.empty() && (format_version < 9 || !is_valid_mod_id(package.prepare)))
    manifest_fail("media preparation requires format_version 9 and a valid provider id");

  if (const TomlValue* targets = toml_key(root, "target")) {
    for (const TomlValue& table : toml_as_array(*targets)) {
      ModTarget target;
      target.game_id = toml_required_string(table, "game_id");
      target.exe_sha256 = toml_optional_string(table, "exe_sha256", "");
      target.disc_sha256 = toml_optional_string(table, "disc_sha256", "");
      if (target.game_id.empty()) manifest_fail("target game_id is empty");
      package.targets.push_back(std::move(target));
    }
  }
  if (package.targets.empty()) manifest_fail("package has no [[target]] entries");

  if (const TomlValue* dependencies = toml_key(root, "dependency")) {
    for (const TomlValue& table : toml_as_array(*dependencies)) {
      ModDependency dependency;
      dependency.id = toml_required_string(table, "id");
      dependency.version = toml_optional_string(table, "version", "*");
      if (!is_valid_mod_id(dependency.id)) manifest_fail("invalid dependency id");
      package.dependencies.push_back(std::move(dependency));
    }
  }

  if (const TomlValue* conflicts = toml_key(root, "conflicts")) {
    for (const TomlValue& entry : toml_as_array(*conflicts)) {
      std::string id = toml_get_string(entry);
      if (!is_valid_mod_id(id)) manifest_fail("invalid conflict id");
      package.conflicts.push_back(std::move(id));
    }
  }
}

// ---- features and options --------------------------------------------------------

void read_features(const TomlValue& root, ModPackage& package) {
  const TomlValue* features = toml_key(root, "feature");
  if (features == nullptr) {
    ModFeature legacy;
    legacy.id = "legacy";
    legacy.name = package.name;
    legacy.author = package.author;
    legacy.description = package.description;
    legacy.group = "General";
    legacy.channel = package.channel;
    legacy.implicit = true;
    package.features.push_back(std::move(legacy));
    return;
  }
  const auto& tables = toml_as_array(*features);
  if (tables.empty()) manifest_fail("package has no [[feature]] entries");
  for (const TomlValue& table : tables) {
    ModFeature feature;
    feature.id = toml_required_string(table, "id");
    feature.name = toml_required_string(table, "name");
    feature.author = toml_optional_string(table, "author", "");
    feature.description = toml_optional_string(table, "description", "");
    feature.group = toml_optional_string(table, "group", "General");
    feature.default_enabled = toml_lenient_bool(table, "default_enabled", false);
    feature.hidden = toml_lenient_bool(table, "hidden", false);
    feature.channel = package.channel;
    if (const TomlValue* channel = toml_key(table, "channel")) {
      std::string text = toml_get_string(*channel);
      if (package.format_version < 6) manifest_fail("per-feature channel requires format_version 6");
      if (!parse_channel(text, feature.channel))
        manifest_fail("channel must be stable, experimental or developer");
    }
    if (!is_valid_mod_id(feature.id) || find_feature(package.features, feature.id) != nullptr)
      manifest_fail("invalid or duplicate feature id");
    if (feature.name.empty()) manifest_fail("feature name is empty");
    package.features.push_back(std::move(feature));
  }
}

void read_integer_option(const TomlValue& table, ModOption& option) {
  option.min = toml_required_integer(table, "min");
  option.max = toml_required_integer(table, "max");
  int64_t value = toml_required_integer(table, "default");
  option.step = toml_lenient_integer(table, "step", 1);
  // Differences are taken unsigned: min <= value is checked first, so the
  // distance is exact even across the whole signed range.
  bool ok = option.max >= option.min && option.step >= 1 && option.min <= value &&
            value <= option.max &&
            (uint64_t(value) - uint64_t(option.min)) % uint64_t(option.step) == 0;
  if (!ok) manifest_fail("invalid integer bounds/default");
  option.default_value = std::to_string(value);
}

void read_options(const TomlValue& root, ModPackage& package) {
  const TomlValue* options = toml_key(root, "option");
  bool feature_style = manifest_is_feature_style(root);
  if (options != nullptr) {
    for (const TomlValue& table : toml_as_array(*options)) {
      ModOption option;
      option.feature = feature_style ? toml_required_string(table, "feature") : "legacy";
      option.id = toml_required_string(table, "id");
      option.label = toml_required_string(table, "label");
      option.description = toml_optional_string(table, "description", "");
      option.group = toml_optional_string(table, "group", "General");
      option.disabled_by = toml_optional_string(table, "disabled_by", "");
      std::string type = toml_required_string(table, "type");
      if (find_feature(package.features, option.feature) == nullptr)
        manifest_fail("option references unknown feature");
      if (!is_valid_mod_id(option.id) || find_option(package.options, option.feature, option.id) != nullptr)
        manifest_fail("invalid or duplicate option id");
      if (type == "choice") {
        option.type = ModOptionType::choice;
        option.default_value = toml_required_string(table, "default");
        for (const TomlValue& entry : toml_required_array(table, "choice")) {
          ModOptionChoice choice;
          choice.value = toml_required_string(entry, "value");
          choice.label = toml_required_string(entry, "label");
          option.choices.push_back(std::move(choice));
        }
        bool declared = false;
        for (const ModOptionChoice& choice : option.choices)
          declared = declared || choice.value == option.default_value;
        if (!declared) manifest_fail("choice default is not declared");
      } else if (type == "boolean") {
        option.type = ModOptionType::boolean;
        option.default_value = toml_lenient_string(table, "default", "false");
        if (option.default_value != "true" && option.default_value != "false")
          manifest_fail("boolean default must be true or false");
      } else if (type == "integer") {
        option.type = ModOptionType::integer;
        read_integer_option(table, option);
      } else {
        manifest_fail("unknown option type");
      }
      package.options.push_back(std::move(option));
    }
  }
  for (const ModOption& option : package.options) {
    if (option.disabled_by.empty()) continue;
    if (option.disabled_by == option.id) manifest_fail("option disabled_by references itself");
    const ModOption* target = find_option(package.options, option.feature, option.disabled_by);
    if (target == nullptr || target->type != ModOptionType::boolean)
      manifest_fail("option disabled_by must name a boolean option in the same feature");
  }
}

}  // namespace

void read_manifest_features_options(const TomlValue& root, ModPackage& package) {
  read_features(root, package);
  read_options(root, package);
}

// ---- resources --------------------------------------------------------------------

void read_manifest_resources(const TomlValue& root, ModPackage& package) {
  const TomlValue* resources = toml_key(root, "resource");
  if (resources == nullptr) return;
  if (package.format_version < 5) manifest_fail("resources require format_version 5");
  bool feature_style = manifest_is_feature_style(root);
  for (const TomlValue& table : toml_as_array(*resources)) {
    ModResource resource;
    resource.feature = feature_style ? toml_required_string(table, "feature") : "legacy";
    resource.id = toml_required_string(table, "id");
    resource.label = toml_required_string(table, "label");
    resource.description = toml_lenient_string(table, "description", "");
    resource.file_patterns = toml_lenient_string(table, "file_patterns", "");
    resource.file_description = toml_lenient_string(table, "file_description", "");
    resource.format = toml_lenient_string(table, "format", "file");
    resource.required = toml_lenient_bool(table, "required", false);

    bool verified = toml_key(table, "size") != nullptr || toml_key(table, "sha256") != nullptr ||
                    resource.format == "psx-disc" || resource.format == "n64-rom";
    if (verified) {
      if (package.format_version < 8) manifest_fail("verified media requires format_version 8");
      resource.size = toml_required_integer(table, "size");
      resource.sha256 = toml_required_string(table, "sha256");
      bool format_ok = resource.format == "psx-disc" || resource.format == "n64-rom" || resource.format == "file";
      if (resource.size < 1 || resource.size > 536870912 || !is_lower_sha256_text(resource.sha256) || !format_ok)
        manifest_fail("invalid verified media identity or format");
    }

    resource.shared_source = toml_lenient_string(table, "shared_source", "");
    resource.input_only = toml_lenient_bool(table, "input_only", false);
    resource.hidden = toml_lenient_bool(table, "hidden", false);
    resource.default_path = toml_lenient_string(table, "default", "");
    if (!resource.default_path.empty()) {
      bool ok = is_safe_relative_path(resource.default_path) && resource.sha256.empty() &&
                !resource.input_only && resource.shared_source.empty() &&
                (resource.format == "file" || resource.format == "folder" || resource.format == "directory");
      if (!ok) manifest_fail("resource default must be a safe package-relative file or folder");
    }
    if ((resource.input_only || resource.hidden || !resource.shared_source.empty()) &&
        package.format_version < 9)
      manifest_fail("source bindings require format_version 9");
    if (!resource.shared_source.empty() && (!resource.input_only || !is_valid_mod_id(resource.shared_source)))
      manifest_fail("shared_source requires an input resource and valid id");
    if (resource.input_only && package.prepare.empty()) manifest_fail("source inputs require a trusted preparer");
    if (find_feature(package.features, resource.feature) == nullptr)
      manifest_fail("resource references unknown feature");
    bool duplicate = false;
    for (const ModResource& earlier : package.resources)
      duplicate = duplicate || (earlier.feature == resource.feature && earlier.id == resource.id);
    if (!is_valid_mod_id(resource.id) || duplicate) manifest_fail("invalid or duplicate resource id");
    if (resource.label.empty()) manifest_fail("resource label is empty");
    const std::string& f = resource.format;
    if (f != "file" && f != "folder" && f != "directory" && f != "psx-disc" && f != "n64-rom")
      manifest_fail("unsupported resource format");
    package.resources.push_back(std::move(resource));
  }
}

// ---- constraints and requirements ---------------------------------------------------

namespace {

void read_requires_feature(const TomlValue& table, const ModPackage& package, ModConstraint& constraint) {
  constraint.kind = ModConstraintKind::requires_feature;
  if (package.format_version < 4) manifest_fail("requires_feature constraints require format_version 4");
  constraint.requires_feature = toml_required_string(table, "requires_feature");
  if (find_feature(package.features, constraint.requires_feature) == nullptr)
    manifest_fail("requires_feature references unknown feature");
  constraint.requires_option = toml_lenient_string(table, "requires_option", "");
  constraint.requires_value = toml_lenient_string(table, "requires_value", "");
  if (constraint.requires_option.empty() != constraint.requires_value.empty())
    manifest_fail("requires_feature option constraint requires both requires_option and requires_value");
  if (constraint.requires_option.empty()) return;
  const ModOption* option =
      find_option(package.options, constraint.requires_feature, constraint.requires_option);
  if (option == nullptr) manifest_fail("requires_feature references unknown option");
  if (!option_value_valid(*option, constraint.requires_value))
    manifest_fail("requires_feature references invalid option value");
}

void read_ordered_integer(const TomlValue& table, const ModPackage& package, ModConstraint& constraint) {
  constraint.kind = ModConstraintKind::ordered_integer;
  std::string direction = toml_required_string(table, "direction");
  const auto& entries = toml_required_array(table, "options");
  std::vector<std::string> ids;
  for (const TomlValue& entry : entries) ids.push_back(toml_get_string(entry));
  if (direction == "nondecreasing") {
    constraint.direction = ModOrderDirection::nondecreasing;
  } else if (direction == "nonincreasing") {
    constraint.direction = ModOrderDirection::nonincreasing;
  } else {
    manifest_fail("ordered_integer direction must be nondecreasing or nonincreasing");
  }
  if (ids.size() < 2) manifest_fail("ordered_integer requires at least two options");
  for (size_t i = 0; i < ids.size(); ++i) {
    const ModOption* option = find_option(package.options, constraint.feature, ids[i]);
    if (option == nullptr || option->type != ModOptionType::integer)
      manifest_fail("ordered_integer must reference same-feature integer options");
    for (size_t j = 0; j < i; ++j)
      if (ids[j] == ids[i]) manifest_fail("ordered_integer contains a duplicate option");
  }
  constraint.options = std::move(ids);
  std::string problem;
  auto defaults = [&](const std::string& id) {
    const ModOption* option = find_option(package.options, constraint.feature, id);
    return option != nullptr ? option->default_value : std::string();
  };
  if (!ordered_values_valid(package, constraint, defaults, &problem))
    manifest_fail("constraint defaults are invalid: " + problem);
}

void read_constraints(const TomlValue& root, ModPackage& package) {
  const TomlValue* constraints = toml_key(root, "constraint");
  if (constraints == nullptr) return;
  if (package.format_version < 3) manifest_fail("constraints require format_version 3");
  for (const TomlValue& table : toml_as_array(*constraints)) {
    ModConstraint constraint;
    constraint.feature = toml_required_string(table, "feature");
    std::string kind = toml_required_string(table, "kind");
    if (find_feature(package.features, constraint.feature) == nullptr)
      manifest_fail("constraint references unknown feature");
    if (kind == "requires_feature") {
      read_requires_feature(table, package, constraint);
    } else if (kind == "ordered_integer") {
      read_ordered_integer(table, package, constraint);
    } else {
      manifest_fail("unknown constraint kind");
    }
    package.constraints.push_back(std::move(constraint));
  }
}

void read_requirements(const TomlValue& root, ModPackage& package) {
  const TomlValue* requirements = toml_key(root, "requirement");
  if (requirements == nullptr) return;
  if (!manifest_is_feature_style(root)) manifest_fail("requirements require explicit [[feature]] ownership");
  if (package.format_version < 7) manifest_fail("requirements require format_version 7");
  for (const TomlValue& table : toml_as_array(*requirements)) {
    toml_check_keys(table,
                    {"feature", "package", "version", "requires_feature", "when", "when_option", "when_value"},
                    "requirement has unknown field: ");
    ModRequirement requirement;
    requirement.feature = toml_required_string(table, "feature");
    if (find_feature(package.features, requirement.feature) == nullptr)
      manifest_fail("requirement references unknown feature");
    requirement.package = toml_required_string(table, "package");
    requirement.requires_feature = toml_required_string(table, "requires_feature");
    requirement.version = toml_lenient_string(table, "version", "*");
    if (!is_valid_mod_id(requirement.package) || !is_valid_mod_id(requirement.requires_feature))
      manifest_fail("requirement references an invalid id");
    if (requirement.package == package.id)
      manifest_fail("requirement names its own package; use a requires_feature [[constraint]] instead");
    if (requirement.version.empty()) manifest_fail("requirement version is empty");
    read_conditions(table, package.options, requirement.feature, requirement.conditions, "requirement");
    package.requirements.push_back(std::move(requirement));
  }
}

}  // namespace

void read_manifest_constraints_requirements(const TomlValue& root, ModPackage& package) {
  read_constraints(root, package);
  read_requirements(root, package);
}

}  // namespace VantorineV4
