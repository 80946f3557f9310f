// The manifest reader, driven by tables: each row is a valid base manifest
// (feature-style or legacy) plus one mutation, and the message it must fail
// with or the record fields it must produce.  Payload files are written by
// the fixture; the SHA-256 of "abc" is the known FIPS 180-4 test value.
// Groups: top-level keys, targets, dependencies, conflicts; features and
// options; resources; constraints and requirements; patches; overlays,
// plugins and derived discs; conditions; whole-record and file-level cases.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "mods/mod_package.h"
#include "platform/host_fs.h"
#include "tests/support/machine.h"

namespace VantorineV4 {
namespace {

namespace fs = std::filesystem;

const std::string kAbcSha = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string kDisc = std::string(64, 'd');
const std::string kHash = std::string(64, 'e');

// Feature-style package, format 9: two features, options on both.
const char kFeatureBase[] = R"(format_version = 9
id = "demo.pack"
version = "1.2.3"
name = "Demo"
#TOP
[[target]]
game_id = "SLUS-00001"
disc_sha256 = "dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd"

[[feature]]
id = "main"
name = "Main"

[[feature]]
id = "extra"
name = "Extra"

[[option]]
feature = "main"
id = "speed"
label = "Speed"
type = "integer"
min = 0
max = 10
step = 2
default = 4

[[option]]
feature = "main"
id = "fast"
label = "Fast"
type = "boolean"
default = "true"

[[option]]
feature = "extra"
id = "flag"
label = "Flag"
type = "boolean"
)";

// Legacy package, format 9: no [[feature]], one option of "legacy".
const char kLegacyBase[] = R"(format_version = 9
id = "old.pack"
version = "1.0.0"
name = "Old"
description = "An old package"
#TOP
[[target]]
game_id = "SLUS-00001"

[[option]]
id = "level"
label = "Level"
type = "integer"
min = 0
max = 3
default = 1
)";

enum class Base { kFeature, kLegacy };

using Check = std::function<void(const ModPackage&)>;

struct Row {
  const char* what;
  Base base;
  std::vector<std::pair<std::string, std::string>> edits;  // first occurrence in the whole text
  std::string top;     // top-level keys, before the first table
  std::string tail;    // tables appended at the end
  std::string expect;  // the message; empty = must pass; kLibrary = the TOML library's own
  Check check = nullptr;
};

const std::string kLibrary = "<library message>";

// Writes the package files every row may use, then the manifest of the row.
fs::path write_package(const fs::path& dir, const Row& row) {
  fs::create_directories(dir / "data");
  fs::create_directories(dir / "deltadir");
  test_write_file((dir / "data/payload.bin").string(), "abc", 3);
  test_write_file((dir / "data/other.bin").string(), "abd", 3);
  test_write_file((dir / "data/empty.bin").string(), "", 0);
  test_write_file((dir / "delta.vcdiff").string(), "xyz", 3);
  std::string text = row.base == Base::kFeature ? kFeatureBase : kLegacyBase;
  text.replace(text.find("#TOP"), 4, row.top);
  text += "\n" + row.tail;
  for (const auto& [from, to] : row.edits) {
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << row.what << ": edit target missing: " << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  fs::path manifest = dir / "manifest.toml";
  test_write_file(manifest.string(), text.data(), text.size());
  return manifest;
}

void run_rows(const std::vector<Row>& rows) {
  test_reset_machine();
  fs::path base = test_temp_dir();
  int n = 0;
  for (const Row& row : rows) {
    fs::path manifest = write_package(base / std::to_string(n++), row);
    ModPackage package;
    std::string error;
    bool ok = ModPackageManager::read_manifest(manifest, package, &error);
    if (row.expect.empty()) {
      EXPECT_TRUE(ok) << row.what << ": " << error;
      if (ok && row.check) {
        SCOPED_TRACE(row.what);
        row.check(package);
      }
    } else if (row.expect == kLibrary) {
      EXPECT_FALSE(ok) << row.what;
      EXPECT_EQ(error.rfind(manifest.string() + ": ", 0), 0u) << row.what << ": " << error;
    } else {
      EXPECT_FALSE(ok) << row.what;
      EXPECT_EQ(error, manifest.string() + ": " + row.expect) << row.what;
    }
  }
}

// ---- top-level keys, targets, dependencies, conflicts -----------------------------

TEST(ModManifest, TopLevelRows) {
  const Row rows[] = {
      {"base passes", Base::kFeature, {}, "", "", "",
       [](const ModPackage& p) {
         EXPECT_EQ(p.format_version, 9);
         EXPECT_EQ(p.id, "demo.pack");
         EXPECT_EQ(p.version, "1.2.3");
         EXPECT_EQ(p.resolver, "declarative");
         EXPECT_EQ(p.save_compatibility, "shared");
         EXPECT_EQ(p.channel, ModChannel::stable);
         EXPECT_EQ(p.source, ModPackageSource::installed);
         EXPECT_FALSE(p.overrides_bundled);
         ASSERT_EQ(p.targets.size(), 1u);
         EXPECT_EQ(p.targets[0].game_id, "SLUS-00001");
         EXPECT_EQ(p.targets[0].disc_sha256, kDisc);
         EXPECT_EQ(p.targets[0].exe_sha256, "");
       }},
      {"format_version 0", Base::kFeature, {{"format_version = 9", "format_version = 0"}}, "", "",
       "unsupported format_version"},
      {"format_version 10 beats a bad id", Base::kFeature,
       {{"format_version = 9", "format_version = 10"}, {"\"demo.pack\"", "\"Demo\""}}, "", "",
       "unsupported format_version"},
      {"format_version 2^32 + 9", Base::kFeature, {{"format_version = 9", "format_version = 4294967305"}}, "", "",
       "unsupported format_version"},
      {"format_version as text", Base::kFeature, {{"format_version = 9", "format_version = \"9\""}}, "", "",
       kLibrary},
      {"id upper case", Base::kFeature, {{"\"demo.pack\"", "\"Demo.pack\""}}, "", "", "invalid package id"},
      {"id leading dot", Base::kFeature, {{"\"demo.pack\"", "\".demo\""}}, "", "", "invalid package id"},
      {"id trailing dot", Base::kFeature, {{"\"demo.pack\"", "\"demo.\""}}, "", "", "invalid package id"},
      {"id empty", Base::kFeature, {{"\"demo.pack\"", "\"\""}}, "", "", "invalid package id"},
      {"id 97 characters", Base::kFeature, {{"\"demo.pack\"", "\"" + std::string(97, 'a') + "\""}}, "", "",
       "invalid package id"},
      {"id 96 characters", Base::kFeature, {{"\"demo.pack\"", "\"" + std::string(96, 'a') + "\""}}, "", "", ""},
      {"id one letter", Base::kFeature, {{"\"demo.pack\"", "\"x\""}}, "", "", ""},
      {"id mixed", Base::kFeature, {{"\"demo.pack\"", "\"a-1_b.c9\""}}, "", "", ""},
      {"missing id", Base::kFeature, {{"id = \"demo.pack\"", ""}}, "", "", kLibrary},
      {"bad version", Base::kFeature, {{"\"1.2.3\"", "\"1.2\""}}, "", "", "invalid semantic version"},
      {"version with trailing dot", Base::kFeature, {{"\"1.2.3\"", "\"1.2.3.\""}}, "", "", ""},
      {"missing name", Base::kFeature, {{"name = \"Demo\"", ""}}, "", "", kLibrary},
      {"empty name", Base::kFeature, {{"name = \"Demo\"", "name = \"\""}}, "", "", "package name is empty"},
      {"resolver builtin:", Base::kFeature, {}, "resolver = \"builtin:\"", "", "",
       [](const ModPackage& p) { EXPECT_EQ(p.resolver, "builtin:"); }},
      {"resolver builtin", Base::kFeature, {}, "resolver = \"builtin\"", "",
       "resolver must be declarative or builtin:<id>"},
      {"resolver Declarative", Base::kFeature, {}, "resolver = \"Declarative\"", "",
       "resolver must be declarative or builtin:<id>"},
      {"save_compatibility isolated", Base::kFeature, {}, "save_compatibility = \"isolated\"", "", "",
       [](const ModPackage& p) { EXPECT_EQ(p.save_compatibility, "isolated"); }},
      {"save_compatibility Shared", Base::kFeature, {}, "save_compatibility = \"Shared\"", "",
       "save_compatibility must be shared or isolated"},
      {"source_url without name", Base::kFeature, {}, "source_url = \"https://example.org/demo\"", "", "",
       [](const ModPackage& p) {
         EXPECT_EQ(p.source_name, "Project page");
         EXPECT_EQ(p.source_url, "https://example.org/demo");
       }},
      {"source_url with name", Base::kFeature, {}, "source_name = \"Home\"\nsource_url = \"http://x\"", "", "",
       [](const ModPackage& p) { EXPECT_EQ(p.source_name, "Home"); }},
      {"source_url ftp", Base::kFeature, {}, "source_url = \"ftp://example.org\"", "",
       "source URL must use http or https"},
      {"author links", Base::kFeature, {},
       "author = \"Me\"\nauthor_link = [{name = \"Site\", url = \"https://a\"}, {name = \"Code\", url = \"http://b\"}]",
       "", "",
       [](const ModPackage& p) {
         EXPECT_EQ(p.author, "Me");
         ASSERT_EQ(p.author_links.size(), 2u);
         EXPECT_EQ(p.author_links[1].name, "Code");
         EXPECT_EQ(p.author_links[1].url, "http://b");
       }},
      {"duplicate author link", Base::kFeature, {},
       "author_link = [{name = \"Site\", url = \"https://a\"}, {name = \"Site\", url = \"https://b\"}]", "",
       "empty or duplicate author link name"},
      {"empty author link name", Base::kFeature, {}, "author_link = [{name = \"\", url = \"https://a\"}]", "",
       "empty or duplicate author link name"},
      {"author link ftp", Base::kFeature, {}, "author_link = [{name = \"S\", url = \"ftp://a\"}]", "",
       "author link URL must use http or https"},
      {"author link fault wins over bad id", Base::kFeature, {{"\"demo.pack\"", "\"BAD\""}},
       "author_link = [{name = \"S\", url = \"ftp://a\"}]", "", "author link URL must use http or https"},
      {"author link without url", Base::kFeature, {}, "author_link = [{name = \"S\"}]", "", kLibrary},
      {"channel experimental", Base::kFeature, {}, "channel = \"experimental\"", "", "",
       [](const ModPackage& p) {
         EXPECT_EQ(p.channel, ModChannel::experimental);
         EXPECT_EQ(p.features[0].channel, ModChannel::experimental);
       }},
      {"channel Stable", Base::kFeature, {}, "channel = \"Stable\"", "",
       "channel must be stable, experimental or developer"},
      {"prepare in format 8", Base::kFeature, {{"format_version = 9", "format_version = 8"}},
       "prepare = \"psx-disc\"", "", "media preparation requires format_version 9 and a valid provider id"},
      {"prepare in format 9", Base::kFeature, {}, "prepare = \"psx-disc\"", "", "",
       [](const ModPackage& p) { EXPECT_EQ(p.prepare, "psx-disc"); }},
      {"prepare bad id", Base::kFeature, {}, "prepare = \"Disc\"", "",
       "media preparation requires format_version 9 and a valid provider id"},
      {"prepare lenient", Base::kFeature, {}, "prepare = 5", "", "",
       [](const ModPackage& p) { EXPECT_EQ(p.prepare, ""); }},
      {"author optional but typed", Base::kFeature, {}, "author = 5", "", kLibrary},
      {"no targets", Base::kFeature,
       {{"[[target]]\ngame_id = \"SLUS-00001\"\ndisc_sha256 = \"" + kDisc + "\"", ""}}, "", "",
       "package has no [[target]] entries"},
      {"empty game_id comes first", Base::kFeature, {{"game_id = \"SLUS-00001\"", "game_id = \"\""}}, "", "",
       "target game_id is empty"},
      {"dependencies and conflicts", Base::kFeature, {},
       "conflicts = [\"rival\", \"other.pack\"]",
       "[[dependency]]\nid = \"base.lib\"\n[[dependency]]\nid = \"base.lib\"\nversion = \">=1.0.0\"\n", "",
       [](const ModPackage& p) {
         ASSERT_EQ(p.dependencies.size(), 2u);
         EXPECT_EQ(p.dependencies[0].version, "*");
         EXPECT_EQ(p.dependencies[1].version, ">=1.0.0");
         EXPECT_EQ(p.conflicts, (std::vector<std::string>{"rival", "other.pack"}));
       }},
      {"bad dependency id", Base::kFeature, {}, "", "[[dependency]]\nid = \"Base\"\n", "invalid dependency id"},
      {"bad conflict id", Base::kFeature, {}, "conflicts = [\"ok\", \"Not ok\"]", "", "invalid conflict id"},
      {"conflict not a string", Base::kFeature, {}, "conflicts = [1]", "", kLibrary},
      {"not TOML", Base::kFeature, {}, "this is = = not toml", "", kLibrary},
      // Deep nesting would overflow the parser's stack; 64 levels are read.
      {"nesting 64 levels", Base::kFeature, {}, "deep = " + std::string(64, '[') + std::string(64, ']'), "", ""},
      {"nesting 65 levels", Base::kFeature, {}, "deep = " + std::string(65, '[') + std::string(65, ']'), "",
       "TOML nesting deeper than 64 levels"},
      {"nesting 100,000 levels", Base::kFeature, {}, "deep = " + std::string(100000, '{'), "",
       "TOML nesting deeper than 64 levels"},
      {"brackets in strings and comments", Base::kFeature, {},
       "description = \"\\\"" + std::string(70, '[') + "\"\nlicense = '" + std::string(70, '{') + "'\n# " +
           std::string(70, '[') + "\nsource_name = \"\"\"\n\\\"\"\"" + std::string(70, '[') + "\"\"\"\n" +
           "author = '''\n" + std::string(70, '{') + "'''\nkey = [\"[\", '{', \"\\\"[\"]",
       "", "",
       [](const ModPackage& p) {
         EXPECT_EQ(p.description, "\"" + std::string(70, '['));
         EXPECT_EQ(p.source_name, "\"\"\"" + std::string(70, '['));
         EXPECT_EQ(p.author, std::string(70, '{'));
       }},
  };
  run_rows(std::vector<Row>(std::begin(rows), std::end(rows)));
}

// ---- features and options ----------------------------------------------------------

TEST(ModManifest, FeatureOptionRows) {
  const std::string int_option = "[[option]]\nfeature = \"main\"\nid = \"n\"\nlabel = \"N\"\ntype = \"integer\"\n";
  const Row rows[] = {
      {"feature records", Base::kFeature, {}, "author = \"Pkg author\"",
       "[[feature]]\nid = \"third\"\nname = \"Third\"\nauthor = \"A\"\ndescription = \"D\"\ngroup = \"G\"\n"
       "default_enabled = true\nhidden = 1\n",
       "",
       [](const ModPackage& p) {
         ASSERT_EQ(p.features.size(), 3u);
         EXPECT_EQ(p.features[0].group, "General");
         EXPECT_FALSE(p.features[0].implicit);
         EXPECT_EQ(p.features[0].author, "");
         const ModFeature& f = p.features[2];
         EXPECT_EQ(f.id, "third");
         EXPECT_EQ(f.author, "A");
         EXPECT_EQ(f.description, "D");
         EXPECT_EQ(f.group, "G");
         EXPECT_TRUE(f.default_enabled);
         EXPECT_FALSE(f.hidden);  // an integer in a lenient key reads as the default
         ASSERT_EQ(p.options.size(), 3u);
         EXPECT_EQ(p.options[0].default_value, "4");
         EXPECT_EQ(p.options[0].step, 2);
         EXPECT_EQ(p.options[1].default_value, "true");
         EXPECT_EQ(p.options[2].default_value, "false");
         EXPECT_EQ(p.options[2].group, "General");
       }},
      {"legacy gets the implicit feature", Base::kLegacy, {}, "author = \"Old author\"", "", "",
       [](const ModPackage& p) {
         ASSERT_EQ(p.features.size(), 1u);
         const ModFeature& f = p.features[0];
         EXPECT_EQ(f.id, "legacy");
         EXPECT_EQ(f.name, "Old");
         EXPECT_EQ(f.author, "Old author");
         EXPECT_EQ(f.description, "An old package");
         EXPECT_EQ(f.group, "General");
         EXPECT_TRUE(f.implicit);
         EXPECT_FALSE(f.default_enabled);
         ASSERT_EQ(p.options.size(), 1u);
         EXPECT_EQ(p.options[0].feature, "legacy");
       }},
      {"legacy option feature key ignored", Base::kLegacy, {{"id = \"level\"", "feature = \"nowhere\"\nid = \"level\""}},
       "", "", ""},
      {"empty feature array", Base::kLegacy, {}, "feature = []", "", "package has no [[feature]] entries"},
      {"feature key not an array", Base::kLegacy, {}, "feature = \"main\"", "", kLibrary},
      {"duplicate feature id", Base::kFeature, {{"id = \"extra\"\nname", "id = \"main\"\nname"}}, "", "",
       "invalid or duplicate feature id"},
      {"feature id upper case", Base::kFeature, {{"id = \"extra\"\nname", "id = \"Extra\"\nname"}}, "", "",
       "invalid or duplicate feature id"},
      {"feature name empty", Base::kFeature, {{"name = \"Extra\"", "name = \"\""}}, "", "", "feature name is empty"},
      {"feature channel in format 5", Base::kFeature,
       {{"format_version = 9", "format_version = 5"}, {"name = \"Extra\"", "name = \"Extra\"\nchannel = \"stable\""}},
       "", "", "per-feature channel requires format_version 6"},
      {"feature channel developer", Base::kFeature, {{"name = \"Extra\"", "name = \"Extra\"\nchannel = \"developer\""}},
       "", "", "",
       [](const ModPackage& p) { EXPECT_EQ(p.features[1].channel, ModChannel::developer); }},
      {"feature channel bad", Base::kFeature, {{"name = \"Extra\"", "name = \"Extra\"\nchannel = \"beta\""}}, "", "",
       "channel must be stable, experimental or developer"},
      {"option unknown feature", Base::kFeature, {{"feature = \"extra\"\nid = \"flag\"", "feature = \"x\"\nid = \"flag\""}},
       "", "", "option references unknown feature"},
      {"same option id in two features", Base::kFeature, {{"id = \"flag\"", "id = \"fast\""}}, "", "", ""},
      {"same option id twice in one feature", Base::kFeature,
       {{"feature = \"extra\"\nid = \"flag\"", "feature = \"main\"\nid = \"fast\""}}, "", "",
       "invalid or duplicate option id"},
      {"option id upper case", Base::kFeature, {{"id = \"flag\"", "id = \"Flag\""}}, "", "",
       "invalid or duplicate option id"},
      {"boolean default TOML true reads false", Base::kFeature, {{"default = \"true\"", "default = true"}}, "", "", "",
       [](const ModPackage& p) { EXPECT_EQ(p.options[1].default_value, "false"); }},
      {"boolean default yes", Base::kFeature, {{"default = \"true\"", "default = \"yes\""}}, "", "",
       "boolean default must be true or false"},
      {"integer step 3 default 9", Base::kFeature, {}, "", int_option + "min = 0\nmax = 10\nstep = 3\ndefault = 9\n", ""},
      {"integer step 3 default 10", Base::kFeature, {}, "", int_option + "min = 0\nmax = 10\nstep = 3\ndefault = 10\n",
       "invalid integer bounds/default"},
      {"integer step 0", Base::kFeature, {}, "", int_option + "min = 0\nmax = 10\nstep = 0\ndefault = 0\n",
       "invalid integer bounds/default"},
      {"integer max below min", Base::kFeature, {}, "", int_option + "min = 5\nmax = 4\ndefault = 5\n",
       "invalid integer bounds/default"},
      {"integer default below min", Base::kFeature, {}, "", int_option + "min = 5\nmax = 9\ndefault = 4\n",
       "invalid integer bounds/default"},
      {"integer full range", Base::kFeature, {},
       "", int_option + "min = -9223372036854775808\nmax = 9223372036854775807\nstep = 3\ndefault = 9223372036854775807\n",
       "",
       [](const ModPackage& p) {
         EXPECT_EQ(p.options[3].default_value, "9223372036854775807");
         EXPECT_EQ(p.options[3].min, INT64_MIN);
       }},
      {"integer negative default text", Base::kFeature, {}, "", int_option + "min = -20\nmax = 0\nstep = 5\ndefault = -5\n",
       "", [](const ModPackage& p) { EXPECT_EQ(p.options[3].default_value, "-5"); }},
      {"integer step lenient", Base::kFeature, {}, "", int_option + "min = 0\nmax = 3\nstep = \"2\"\ndefault = 3\n", "",
       [](const ModPackage& p) { EXPECT_EQ(p.options[3].step, 1); }},
      {"integer missing max", Base::kFeature, {}, "", int_option + "min = 0\ndefault = 0\n", kLibrary},
      {"choice records", Base::kFeature, {},
       "",
       "[[option]]\nfeature = \"extra\"\nid = \"mode\"\nlabel = \"\"\ntype = \"choice\"\ndefault = \"b\"\n"
       "choice = [{value = \"a\", label = \"A\"}, {value = \"b\", label = \"B\"}, {value = \"b\", label = \"B2\"}]\n",
       "",
       [](const ModPackage& p) {
         const ModOption& o = p.options[3];
         EXPECT_EQ(o.type, ModOptionType::choice);
         EXPECT_EQ(o.label, "");
         EXPECT_EQ(o.default_value, "b");
         ASSERT_EQ(o.choices.size(), 3u);
         EXPECT_EQ(o.choices[2].label, "B2");
       }},
      {"choice default not declared", Base::kFeature, {},
       "", "[[option]]\nfeature = \"extra\"\nid = \"mode\"\nlabel = \"M\"\ntype = \"choice\"\ndefault = \"c\"\n"
           "choice = [{value = \"a\", label = \"A\"}]\n",
       "choice default is not declared"},
      {"choice empty", Base::kFeature, {},
       "", "[[option]]\nfeature = \"extra\"\nid = \"mode\"\nlabel = \"M\"\ntype = \"choice\"\ndefault = \"\"\nchoice = []\n",
       "choice default is not declared"},
      {"unknown option type", Base::kFeature, {{"type = \"boolean\"\ndefault = \"true\"", "type = \"Boolean\""}}, "", "",
       "unknown option type"},
      {"disabled_by boolean", Base::kFeature, {{"label = \"Speed\"", "label = \"Speed\"\ndisabled_by = \"fast\""}}, "",
       "", "", [](const ModPackage& p) { EXPECT_EQ(p.options[0].disabled_by, "fast"); }},
      {"disabled_by itself", Base::kFeature, {{"label = \"Fast\"", "label = \"Fast\"\ndisabled_by = \"fast\""}}, "", "",
       "option disabled_by references itself"},
      {"disabled_by integer", Base::kFeature, {{"label = \"Fast\"", "label = \"Fast\"\ndisabled_by = \"speed\""}}, "",
       "", "option disabled_by must name a boolean option in the same feature"},
      {"disabled_by other feature", Base::kFeature, {{"label = \"Fast\"", "label = \"Fast\"\ndisabled_by = \"flag\""}},
       "", "", "option disabled_by must name a boolean option in the same feature"},
  };
  run_rows(std::vector<Row>(std::begin(rows), std::end(rows)));
}

// ---- resources ------------------------------------------------------------------

TEST(ModManifest, ResourceRows) {
  const std::string res = "[[resource]]\nfeature = \"main\"\nid = \"pack\"\nlabel = \"Pack\"\n";
  const std::string medium = res + "format = \"psx-disc\"\nsize = 1024\nsha256 = \"" + kHash + "\"\n";
  const Row rows[] = {
      {"plain resource", Base::kFeature, {}, "",
       res + "description = \"D\"\nfile_patterns = \"*.png\"\nfile_description = 7\nrequired = true\n"
             "default = \"data/payload.bin\"\n",
       "",
       [](const ModPackage& p) {
         ASSERT_EQ(p.resources.size(), 1u);
         const ModResource& r = p.resources[0];
         EXPECT_EQ(r.feature, "main");
         EXPECT_EQ(r.id, "pack");
         EXPECT_EQ(r.description, "D");
         EXPECT_EQ(r.file_patterns, "*.png");
         EXPECT_EQ(r.file_description, "");
         EXPECT_EQ(r.format, "file");
         EXPECT_TRUE(r.required);
         EXPECT_EQ(r.size, 0);
         EXPECT_EQ(r.default_path, "data/payload.bin");
       }},
      {"legacy resource", Base::kLegacy, {}, "", "[[resource]]\nid = \"pack\"\nlabel = \"Pack\"\nfeature = \"zzz\"\n", "",
       [](const ModPackage& p) { EXPECT_EQ(p.resources[0].feature, "legacy"); }},
      {"resources in format 4", Base::kFeature, {{"format_version = 9", "format_version = 4"}}, "",
       "[[resource]]\nbogus = 1\n", "resources require format_version 5"},
      {"psx-disc without size", Base::kFeature, {}, "", res + "format = \"psx-disc\"\n", kLibrary},
      {"psx-disc in format 7", Base::kFeature, {{"format_version = 9", "format_version = 7"}}, "",
       res + "format = \"psx-disc\"\n", "verified media requires format_version 8"},
      {"verified medium", Base::kFeature, {{"format_version = 9", "format_version = 8"}}, "", medium, "",
       [](const ModPackage& p) {
         EXPECT_EQ(p.resources[0].size, 1024);
         EXPECT_EQ(p.resources[0].sha256, kHash);
       }},
      {"verified medium upper-case hash", Base::kFeature, {}, "",
       res + "format = \"n64-rom\"\nsize = 1\nsha256 = \"" + std::string(64, 'E') + "\"\n",
       "invalid verified media identity or format"},
      {"verified medium size 0", Base::kFeature, {{"size = 1024", "size = 0"}}, "", medium,
       "invalid verified media identity or format"},
      {"verified medium size 512 MiB + 1", Base::kFeature, {}, "",
       res + "format = \"psx-disc\"\nsize = 536870913\nsha256 = \"" + kHash + "\"\n",
       "invalid verified media identity or format"},
      {"verified medium size 512 MiB", Base::kFeature, {}, "",
       res + "format = \"psx-disc\"\nsize = 536870912\nsha256 = \"" + kHash + "\"\n", ""},
      {"folder with a size", Base::kFeature, {}, "",
       res + "format = \"folder\"\nsize = 5\nsha256 = \"" + kHash + "\"\n", "invalid verified media identity or format"},
      {"verified plain file in format 8", Base::kFeature, {{"format_version = 9", "format_version = 8"}}, "",
       res + "format = \"file\"\nsize = 5\nsha256 = \"" + kHash + "\"\n", ""},
      {"default climbs out", Base::kFeature, {}, "", res + "default = \"../x\"\n",
       "resource default must be a safe package-relative file or folder"},
      {"default absolute", Base::kFeature, {}, "", res + "default = \"/etc/passwd\"\n",
       "resource default must be a safe package-relative file or folder"},
      {"default with drive", Base::kFeature, {}, "", res + "default = \"C:x\"\n",
       "resource default must be a safe package-relative file or folder"},
      {"default normalises to nothing", Base::kFeature, {}, "", res + "default = \"a/..\"\n",
       "resource default must be a safe package-relative file or folder"},
      {"default with NUL", Base::kFeature, {}, "", res + "default = \"data/payload.bin\\u0000.png\"\n",
       "resource default must be a safe package-relative file or folder"},
      {"default on verified medium", Base::kFeature, {}, "", medium + "default = \"data/payload.bin\"\n",
       "resource default must be a safe package-relative file or folder"},
      {"default on input_only", Base::kFeature, {}, "prepare = \"prov\"", res + "input_only = true\ndefault = \"a\"\n",
       "resource default must be a safe package-relative file or folder"},
      {"default folder", Base::kFeature, {}, "", res + "format = \"directory\"\ndefault = \"data\"\n", "",
       [](const ModPackage& p) { EXPECT_EQ(p.resources[0].format, "directory"); }},
      {"hidden in format 8", Base::kFeature, {{"format_version = 9", "format_version = 8"}}, "",
       res + "hidden = true\n", "source bindings require format_version 9"},
      {"shared source binding", Base::kFeature, {}, "prepare = \"prov\"",
       res + "input_only = true\nhidden = true\nshared_source = \"bios.image\"\n", "",
       [](const ModPackage& p) {
         const ModResource& r = p.resources[0];
         EXPECT_TRUE(r.input_only);
         EXPECT_TRUE(r.hidden);
         EXPECT_EQ(r.shared_source, "bios.image");
       }},
      {"shared_source without input_only", Base::kFeature, {}, "prepare = \"prov\"",
       res + "shared_source = \"bios\"\n", "shared_source requires an input resource and valid id"},
      {"shared_source upper case", Base::kFeature, {}, "prepare = \"prov\"",
       res + "input_only = true\nshared_source = \"Bios\"\n", "shared_source requires an input resource and valid id"},
      {"input_only without prepare", Base::kFeature, {}, "", res + "input_only = true\n",
       "source inputs require a trusted preparer"},
      {"unknown feature", Base::kFeature, {}, "",
       "[[resource]]\nfeature = \"nope\"\nid = \"pack\"\nlabel = \"Pack\"\n", "resource references unknown feature"},
      {"duplicate resource id", Base::kFeature, {}, "", res + res, "invalid or duplicate resource id"},
      {"same resource id in two features", Base::kFeature, {}, "",
       res + "[[resource]]\nfeature = \"extra\"\nid = \"pack\"\nlabel = \"Pack\"\n", ""},
      {"resource id upper case", Base::kFeature, {}, "",
       "[[resource]]\nfeature = \"main\"\nid = \"Pack\"\nlabel = \"Pack\"\n", "invalid or duplicate resource id"},
      {"empty label", Base::kFeature, {}, "", "[[resource]]\nfeature = \"main\"\nid = \"pack\"\nlabel = \"\"\n",
       "resource label is empty"},
      {"format archive", Base::kFeature, {}, "", res + "format = \"archive\"\n", "unsupported resource format"},
      {"format folder", Base::kFeature, {}, "", res + "format = \"folder\"\n", ""},
  };
  run_rows(std::vector<Row>(std::begin(rows), std::end(rows)));
}

// ---- constraints and requirements ---------------------------------------------------

TEST(ModManifest, ConstraintRequirementRows) {
  // Two more integer options of "main": a (default 5) and b (default 3).
  const std::string ab =
      "[[option]]\nfeature = \"main\"\nid = \"a\"\nlabel = \"Alpha\"\ntype = \"integer\"\nmin = 0\nmax = 9\ndefault = 5\n"
      "[[option]]\nfeature = \"main\"\nid = \"b\"\nlabel = \"Beta\"\ntype = \"integer\"\nmin = 0\nmax = 9\ndefault = 3\n";
  const std::string ordered = "[[constraint]]\nfeature = \"main\"\nkind = \"ordered_integer\"\n";
  const std::string needs = "[[constraint]]\nfeature = \"extra\"\nkind = \"requires_feature\"\nrequires_feature = \"main\"\n";
  const std::string req = "[[requirement]]\nfeature = \"main\"\npackage = \"other.pack\"\nrequires_feature = \"core\"\n";
  const Row rows[] = {
      {"constraints in format 2", Base::kFeature, {{"format_version = 9", "format_version = 2"}}, "",
       "[[constraint]]\n", "constraints require format_version 3"},
      {"requires_feature in format 3", Base::kFeature, {{"format_version = 9", "format_version = 3"}}, "", needs,
       "requires_feature constraints require format_version 4"},
      {"constraint unknown feature", Base::kFeature, {}, "",
       "[[constraint]]\nfeature = \"nope\"\nkind = \"ordered_integer\"\n", "constraint references unknown feature"},
      {"unknown constraint kind", Base::kFeature, {}, "", "[[constraint]]\nfeature = \"main\"\nkind = \"sum\"\n",
       "unknown constraint kind"},
      {"legacy constraint on legacy", Base::kLegacy, {}, "",
       "[[constraint]]\nfeature = \"legacy\"\nkind = \"ordered_integer\"\ndirection = \"nondecreasing\"\n"
       "options = [\"level\", \"level\"]\n",
       "ordered_integer contains a duplicate option"},
      {"ordered one option", Base::kFeature, {}, ab,
       ordered + "direction = \"nondecreasing\"\noptions = [\"a\"]\n", "ordered_integer requires at least two options"},
      {"ordered bad direction", Base::kFeature, {}, "",
       ordered + "direction = \"ascending\"\noptions = [\"speed\"]\n",
       "ordered_integer direction must be nondecreasing or nonincreasing"},
      {"ordered boolean option", Base::kFeature, {}, "",
       ordered + "direction = \"nondecreasing\"\noptions = [\"speed\", \"fast\"]\n",
       "ordered_integer must reference same-feature integer options"},
      {"ordered other feature", Base::kFeature, {}, "",
       ordered + "direction = \"nondecreasing\"\noptions = [\"speed\", \"flag\"]\n",
       "ordered_integer must reference same-feature integer options"},
      {"ordered unknown id", Base::kFeature, {}, "",
       ordered + "direction = \"nondecreasing\"\noptions = [\"speed\", \"ghost\"]\n",
       "ordered_integer must reference same-feature integer options"},
      {"ordered defaults 5 then 3 nondecreasing", Base::kFeature, {}, "",
       ab + ordered + "direction = \"nondecreasing\"\noptions = [\"a\", \"b\"]\n",
       "constraint defaults are invalid: Alpha must be less than or equal to Beta"},
      {"ordered defaults 5 then 3 nonincreasing", Base::kFeature, {}, "",
       ab + ordered + "direction = \"nonincreasing\"\noptions = [\"a\", \"b\"]\n", "",
       [](const ModPackage& p) {
         ASSERT_EQ(p.constraints.size(), 1u);
         const ModConstraint& c = p.constraints[0];
         EXPECT_EQ(c.kind, ModConstraintKind::ordered_integer);
         EXPECT_EQ(c.direction, ModOrderDirection::nonincreasing);
         EXPECT_EQ(c.options, (std::vector<std::string>{"a", "b"}));
       }},
      {"ordered equal defaults nondecreasing", Base::kFeature, {{"default = 3", "default = 5"}}, "",
       ab + ordered + "direction = \"nondecreasing\"\noptions = [\"a\", \"b\"]\n", ""},
      {"ordered equal defaults nonincreasing", Base::kFeature, {{"default = 3", "default = 5"}}, "",
       ab + ordered + "direction = \"nonincreasing\"\noptions = [\"a\", \"b\"]\n", ""},
      {"requires_feature plain", Base::kFeature, {}, "", needs, "",
       [](const ModPackage& p) {
         const ModConstraint& c = p.constraints[0];
         EXPECT_EQ(c.kind, ModConstraintKind::requires_feature);
         EXPECT_EQ(c.feature, "extra");
         EXPECT_EQ(c.requires_feature, "main");
         EXPECT_EQ(c.requires_option, "");
       }},
      {"requires_feature unknown feature", Base::kFeature, {}, "",
       "[[constraint]]\nfeature = \"extra\"\nkind = \"requires_feature\"\nrequires_feature = \"ghost\"\n",
       "requires_feature references unknown feature"},
      {"requires_option alone", Base::kFeature, {}, "", needs + "requires_option = \"speed\"\n",
       "requires_feature option constraint requires both requires_option and requires_value"},
      {"requires_value 7 off the grid", Base::kFeature, {}, "",
       needs + "requires_option = \"speed\"\nrequires_value = \"7\"\n", "requires_feature references invalid option value"},
      {"requires_value 6", Base::kFeature, {}, "", needs + "requires_option = \"speed\"\nrequires_value = \"6\"\n", "",
       [](const ModPackage& p) { EXPECT_EQ(p.constraints[0].requires_value, "6"); }},
      {"requires unknown option", Base::kFeature, {}, "",
       needs + "requires_option = \"flag\"\nrequires_value = \"true\"\n", "requires_feature references unknown option"},
      {"requirement", Base::kFeature, {}, "", req + "when_option = \"fast\"\nwhen_value = \"false\"\n", "",
       [](const ModPackage& p) {
         ASSERT_EQ(p.requirements.size(), 1u);
         const ModRequirement& r = p.requirements[0];
         EXPECT_EQ(r.package, "other.pack");
         EXPECT_EQ(r.version, "*");
         EXPECT_EQ(r.requires_feature, "core");
         EXPECT_EQ(r.conditions, (ModConditions{{"fast", "false"}}));
       }},
      {"requirement in format 6", Base::kFeature, {{"format_version = 9", "format_version = 6"}}, "", req,
       "requirements require format_version 7"},
      {"requirement in legacy package", Base::kLegacy, {}, "", req, "requirements require explicit [[feature]] ownership"},
      {"requirement unknown key", Base::kFeature, {}, "", req + "zeta = 1\nnote = \"x\"\n",
       "requirement has unknown field: zeta"},
      {"requirement unknown feature", Base::kFeature, {}, "",
       "[[requirement]]\nfeature = \"nope\"\npackage = \"p\"\nrequires_feature = \"f\"\n",
       "requirement references unknown feature"},
      {"requirement own package", Base::kFeature, {}, "",
       "[[requirement]]\nfeature = \"main\"\npackage = \"demo.pack\"\nrequires_feature = \"extra\"\n",
       "requirement names its own package; use a requires_feature [[constraint]] instead"},
      {"requirement upper-case package", Base::kFeature, {}, "",
       "[[requirement]]\nfeature = \"main\"\npackage = \"Other\"\nrequires_feature = \"core\"\n",
       "requirement references an invalid id"},
      {"requirement empty version", Base::kFeature, {}, "", req + "version = \"\"\n", "requirement version is empty"},
      {"requirement version", Base::kFeature, {}, "", req + "version = \">=2.0.0\"\n", "",
       [](const ModPackage& p) { EXPECT_EQ(p.requirements[0].version, ">=2.0.0"); }},
      {"requirement condition on other feature", Base::kFeature, {}, "",
       req + "when_option = \"flag\"\nwhen_value = \"true\"\n", "requirement references unknown option"},
  };
  run_rows(std::vector<Row>(std::begin(rows), std::end(rows)));
}

// ---- patches ----------------------------------------------------------------------

// LUI $2, 0x1234 then ORI $2, $2, 0x5678, little-endian.
const std::string kLuiOri = "34 12 02 3C 78 56 42 34";
// The same with the ORI writing register 3.
const std::string kLuiOriOther = "34 12 02 3C 78 56 43 34";

std::string exe_patch(const std::string& address, const std::string& expected) {
  return "[[patch]]\nfeature = \"main\"\ntarget = \"main_exe\"\naddress = " + address + "\nexpected = \"" + expected +
         "\"\n";
}

TEST(ModManifest, PatchRows) {
  const std::string p4 = exe_patch("0x80010000", "00000000");
  const std::string u8 =
      "[[option]]\nfeature = \"main\"\nid = \"byte\"\nlabel = \"B\"\ntype = \"integer\"\nmin = 0\nmax = 255\ndefault = 0\n";
  const Row rows[] = {
      {"literal patch", Base::kFeature, {}, "",
       exe_patch("0x80010000", "aa BB_cc\tdd") + "replace = \"01020304\"\nwhen_option = \"fast\"\nwhen_value = \"true\"\n",
       "",
       [](const ModPackage& p) {
         ASSERT_EQ(p.patches.size(), 1u);
         const ModPatch& x = p.patches[0];
         EXPECT_EQ(x.target, ModPatchTarget::main_exe);
         EXPECT_EQ(x.offset, 0x80010000);
         EXPECT_EQ(x.expected, (std::vector<uint8_t>{0xAA, 0xBB, 0xCC, 0xDD}));
         EXPECT_EQ(x.replace, (std::vector<uint8_t>{1, 2, 3, 4}));
         EXPECT_EQ(x.when_option, "fast");
         EXPECT_EQ(x.when_value, "true");
         EXPECT_EQ(x.order, 0);
       }},
      {"legacy patch", Base::kLegacy, {}, "",
       "[[patch]]\nfeature = \"ignored\"\ntarget = \"disc\"\noffset = 0\nexpected = \"00\"\nreplace = \"01\"\n", "",
       [](const ModPackage& p) {
         EXPECT_EQ(p.patches[0].feature, "legacy");
         EXPECT_EQ(p.patches[0].target, ModPatchTarget::disc_raw);
       }},
      {"three patch orders", Base::kFeature, {}, "",
       p4 + "replace = \"00000001\"\n" + p4 + "replace = \"00000002\"\norder = 70\n" + p4 + "replace = \"00000003\"\n", "",
       [](const ModPackage& p) {
         ASSERT_EQ(p.patches.size(), 3u);
         EXPECT_EQ(p.patches[0].order, 0);
         EXPECT_EQ(p.patches[1].order, 70);
         EXPECT_EQ(p.patches[2].order, 2);
       }},
      {"patch unknown feature", Base::kFeature, {}, "",
       "[[patch]]\nfeature = \"x\"\ntarget = \"main_exe\"\naddress = 0\nexpected = \"00\"\nreplace = \"01\"\n",
       "patch references unknown feature"},
      {"target DISC_RAW", Base::kFeature, {}, "",
       "[[patch]]\nfeature = \"main\"\ntarget = \"DISC_RAW\"\noffset = 0\nexpected = \"00\"\nreplace = \"01\"\n",
       "patch target must be main_exe, disc_raw, or disc_user"},
      {"negative address", Base::kFeature, {}, "", exe_patch("-4", "00") + "replace = \"01\"\n", "patch address is negative"},
      {"negative offset", Base::kFeature, {}, "",
       "[[patch]]\nfeature = \"main\"\ntarget = \"disc_user\"\noffset = -1\nexpected = \"00\"\nreplace = \"01\"\n",
       "patch offset is negative"},
      {"main_exe needs address", Base::kFeature, {}, "",
       "[[patch]]\nfeature = \"main\"\ntarget = \"main_exe\"\noffset = 0\nexpected = \"00\"\nreplace = \"01\"\n", kLibrary},
      {"odd guard", Base::kFeature, {}, "", exe_patch("0", "000") + "replace = \"0102\"\n",
       "patch expected must be non-empty hex"},
      {"empty guard", Base::kFeature, {}, "", exe_patch("0", " _ ") + "replace = \"\"\n",
       "patch expected must be non-empty hex"},
      {"replace and fields", Base::kFeature, {}, "", p4 + "replace = \"00000001\"\nfields = []\n",
       "patch requires exactly one of replace, replace_from, or fields"},
      {"no replacement", Base::kFeature, {}, "", p4, "patch requires exactly one of replace, replace_from, or fields"},
      {"replace shorter", Base::kFeature, {}, "", p4 + "replace = \"000001\"\n",
       "patch expected/replace must be equal-length non-empty hex"},
      {"replace_from in format 1", Base::kFeature, {{"format_version = 9", "format_version = 1"}}, "",
       p4 + "replace_from = {option = \"speed\", encoding = \"u8\"}\n", "replace_from requires format_version 2"},
      {"replace_from u32le offset 1", Base::kFeature, {}, "",
       p4 + "replace_from = {option = \"speed\", encoding = \"u32le\", offset = 1}\n",
       "replace_from value exceeds expected byte range"},
      {"replace_from u32le offset 0", Base::kFeature, {}, "",
       p4 + "replace_from = {option = \"speed\", encoding = \"u32le\", addend = 7, omit_when_default = true}\n", "",
       [](const ModPackage& p) {
         const ModPatch& x = p.patches[0];
         EXPECT_EQ(x.option, "speed");
         EXPECT_EQ(x.encoding, ModValueEncoding::u32le);
         EXPECT_EQ(x.value_offset, 0);
         EXPECT_EQ(x.addend, 7);
         EXPECT_TRUE(x.omit_when_default);
         EXPECT_TRUE(x.replace.empty());
       }},
      {"replace_from unknown field", Base::kFeature, {}, "",
       p4 + "replace_from = {option = \"speed\", encoding = \"u8\", width = 1}\n", "replace_from has unknown field: width"},
      {"replace_from not a table", Base::kFeature, {}, "", p4 + "replace_from = \"speed\"\n", kLibrary},
      {"replace_from negative offset", Base::kFeature, {}, "",
       p4 + "replace_from = {option = \"speed\", encoding = \"u8\", offset = -1}\n",
       "replace_from offset must not be negative"},
      {"replace_from bad encoding", Base::kFeature, {}, "", p4 + "replace_from = {option = \"speed\", encoding = \"U8\"}\n",
       "replace_from encoding is unsupported"},
      {"omit_when_default in format 2", Base::kFeature, {{"format_version = 9", "format_version = 2"}}, "",
       p4 + "replace_from = {option = \"speed\", encoding = \"u8\", omit_when_default = true}\n",
       "typed MIPS encodings and omit_when_default require format_version 3"},
      {"replace_from boolean option", Base::kFeature, {}, "", p4 + "replace_from = {option = \"fast\", encoding = \"u8\"}\n",
       "replace_from must reference a same-feature integer option"},
      {"replace_from other feature", Base::kFeature, {}, "", p4 + "replace_from = {option = \"flag\", encoding = \"u8\"}\n",
       "replace_from must reference a same-feature integer option"},
      {"u8 range 0..255 addend 1", Base::kFeature, {}, "",
       u8 + p4 + "replace_from = {option = \"byte\", encoding = \"u8\", addend = 1}\n",
       "replace_from option range/addend does not fit encoding"},
      {"u8 range -1..254 addend 1", Base::kFeature, {}, "",
       "[[option]]\nfeature = \"main\"\nid = \"byte\"\nlabel = \"B\"\ntype = \"integer\"\nmin = -1\nmax = 254\ndefault = 0\n" +
           p4 + "replace_from = {option = \"byte\", encoding = \"u8\", addend = 1}\n",
       ""},
      {"addend overflows", Base::kFeature, {}, "",
       p4 + "replace_from = {option = \"speed\", encoding = \"u32le\", addend = 9223372036854775800}\n",
       "replace_from option range/addend does not fit encoding"},
      {"mips pair", Base::kFeature, {}, "",
       exe_patch("0x80010008", kLuiOri) + "replace_from = {option = \"speed\", encoding = \"mips_lui_ori_u32\"}\n", "",
       [](const ModPackage& p) { EXPECT_EQ(p.patches[0].encoding, ModValueEncoding::mips_lui_ori_u32); }},
      {"mips in format 2", Base::kFeature, {{"format_version = 9", "format_version = 2"}}, "",
       exe_patch("0x80010008", kLuiOri) + "replace_from = {option = \"speed\", encoding = \"mips_lui_ori_u32\"}\n",
       "typed MIPS encodings and omit_when_default require format_version 3"},
      {"mips ORI into another register", Base::kFeature, {}, "",
       exe_patch("0x80010008", kLuiOriOther) + "replace_from = {option = \"speed\", encoding = \"mips_lui_ori_u32\"}\n",
       "typed MIPS encoding guard is not a linked LUI/ORI register pair"},
      {"mips LUI into register 0", Base::kFeature, {}, "",
       exe_patch("0x80010008", "34 12 00 3C 78 56 00 34") +
           "replace_from = {option = \"speed\", encoding = \"mips_lui_ori_u32\"}\n",
       "typed MIPS encoding guard is not a linked LUI/ORI register pair"},
      {"mips address 2 mod 4", Base::kFeature, {}, "",
       exe_patch("0x8001000A", kLuiOri) + "replace_from = {option = \"speed\", encoding = \"mips_lui_ori_u32\"}\n",
       "typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at offset zero without an "
       "addend"},
      {"mips on a disc", Base::kFeature, {}, "",
       "[[patch]]\nfeature = \"main\"\ntarget = \"disc_user\"\noffset = 0\nexpected = \"" + kLuiOri +
           "\"\nreplace_from = {option = \"speed\", encoding = \"mips_lui_ori_u32\"}\n",
       "typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at offset zero without an "
       "addend"},
      {"sparse fields", Base::kFeature, {}, "",
       exe_patch("0x80010008", kLuiOri + " 00 00") +
           "fields = [{option = \"speed\", encoding = \"mips_lui_ori_u32\"}, {offset = 2, replace = \"0300\"}, "
           "{offset = 8, option = \"speed\", encoding = \"u8\", addend = 3}, {offset = 9, replace = \"ff\"}]\n",
       "",
       [](const ModPackage& p) {
         const auto& f = p.patches[0].fields;
         ASSERT_EQ(f.size(), 4u);
         EXPECT_EQ(f[0].encoding, ModValueEncoding::mips_lui_ori_u32);
         EXPECT_EQ(f[1].offset, 2);
         EXPECT_EQ(f[1].replace, (std::vector<uint8_t>{3, 0}));
         EXPECT_EQ(f[2].addend, 3);
         EXPECT_EQ(f[3].replace, (std::vector<uint8_t>{0xFF}));
       }},
      {"sparse in format 3", Base::kFeature, {{"format_version = 9", "format_version = 3"}}, "",
       p4 + "fields = [{replace = \"01\"}]\n", "sparse patch fields require format_version 4"},
      {"sparse empty", Base::kFeature, {}, "", p4 + "fields = []\n", "sparse patch fields must not be empty"},
      {"sparse not an array", Base::kFeature, {}, "", p4 + "fields = \"01\"\n", kLibrary},
      {"sparse unknown field", Base::kFeature, {}, "", p4 + "fields = [{replace = \"01\", mask = \"ff\"}]\n",
       "sparse patch field has unknown field: mask"},
      {"sparse negative offset", Base::kFeature, {}, "", p4 + "fields = [{offset = -1, replace = \"01\"}]\n",
       "sparse patch field offset must not be negative"},
      {"sparse offset as text", Base::kFeature, {}, "", p4 + "fields = [{offset = \"1\", replace = \"01\"}]\n", kLibrary},
      {"sparse replace and option", Base::kFeature, {}, "",
       p4 + "fields = [{replace = \"01\", option = \"speed\", encoding = \"u8\"}]\n",
       "sparse patch field requires exactly one of literal replace or option encoding"},
      {"sparse replace and addend", Base::kFeature, {}, "", p4 + "fields = [{replace = \"01\", addend = 1}]\n",
       "sparse patch field requires exactly one of literal replace or option encoding"},
      {"sparse offset only", Base::kFeature, {}, "", p4 + "fields = [{offset = 1}]\n",
       "sparse patch field requires exactly one of literal replace or option encoding"},
      {"sparse encoding without option", Base::kFeature, {}, "", p4 + "fields = [{encoding = \"u8\"}]\n",
       "sparse dynamic field requires option and encoding"},
      {"sparse option without encoding", Base::kFeature, {}, "", p4 + "fields = [{option = \"speed\"}]\n",
       "sparse dynamic field requires option and encoding"},
      {"sparse empty literal", Base::kFeature, {}, "", p4 + "fields = [{replace = \"\"}]\n",
       "sparse patch literal field must be non-empty hex"},
      {"sparse bad encoding", Base::kFeature, {}, "", p4 + "fields = [{option = \"speed\", encoding = \"u64le\"}]\n",
       "sparse dynamic field encoding is unsupported"},
      {"sparse boolean option", Base::kFeature, {}, "", p4 + "fields = [{option = \"fast\", encoding = \"u8\"}]\n",
       "sparse dynamic field must reference a same-feature integer option"},
      {"sparse range does not fit", Base::kFeature, {}, "",
       p4 + "fields = [{option = \"speed\", encoding = \"u8\", addend = 250}]\n",
       "sparse dynamic field option range/addend does not fit encoding"},
      {"sparse mips aligned through the field offset", Base::kFeature, {}, "",
       exe_patch("0x80010006", "00 00 " + kLuiOri) +
           "fields = [{offset = 2, option = \"speed\", encoding = \"mips_lui_ori_u32\"}]\n",
       ""},
      {"sparse mips short guard", Base::kFeature, {}, "",
       exe_patch("0x80010008", "34 12 02 3C 78 56 42") +
           "fields = [{option = \"speed\", encoding = \"mips_lui_ori_u32\"}]\n",
       "sparse typed MIPS field requires an aligned linked main_exe LUI/ORI guard without an addend"},
      {"sparse mips unaligned", Base::kFeature, {}, "",
       exe_patch("0x80010008", "00 00 " + kLuiOri) +
           "fields = [{offset = 2, option = \"speed\", encoding = \"mips_lui_ori_u32\"}]\n",
       "sparse typed MIPS field requires an aligned linked main_exe LUI/ORI guard without an addend"},
      {"sparse mips unlinked", Base::kFeature, {}, "",
       exe_patch("0x80010008", kLuiOriOther) + "fields = [{option = \"speed\", encoding = \"mips_lui_ori_u32\"}]\n",
       "sparse typed MIPS field requires an aligned linked main_exe LUI/ORI guard without an addend"},
      {"sparse field past the guard", Base::kFeature, {}, "", p4 + "fields = [{offset = 3, replace = \"0102\"}]\n",
       "sparse patch field exceeds expected guard"},
      {"sparse huge offset", Base::kFeature, {}, "",
       p4 + "fields = [{offset = 9223372036854775807, option = \"speed\", encoding = \"u8\"}]\n",
       "sparse patch field exceeds expected guard"},
      {"sparse literal overlaps mips immediate", Base::kFeature, {}, "",
       exe_patch("0x80010008", kLuiOri) +
           "fields = [{option = \"speed\", encoding = \"mips_lui_ori_u32\"}, {offset = 1, replace = \"0000\"}]\n",
       "sparse patch fields overlap"},
      {"sparse touching literals", Base::kFeature, {}, "",
       p4 + "fields = [{replace = \"0102\"}, {offset = 2, option = \"speed\", encoding = \"u16le\"}]\n", ""},
      {"sparse overlapping literals", Base::kFeature, {}, "",
       p4 + "fields = [{offset = 2, replace = \"0102\"}, {offset = 1, option = \"speed\", encoding = \"u16le\"}]\n",
       "sparse patch fields overlap"},
      {"disc_user crosses a sector", Base::kFeature, {}, "",
       "[[patch]]\nfeature = \"main\"\ntarget = \"disc_user\"\noffset = 2047\nexpected = \"0000\"\nreplace = \"0101\"\n",
       "disc patch may not cross a sector boundary"},
      {"disc_user fits a sector", Base::kFeature, {}, "",
       "[[patch]]\nfeature = \"main\"\ntarget = \"disc_user\"\noffset = 2046\nexpected = \"0000\"\nreplace = \"0101\"\n",
       "", [](const ModPackage& p) { EXPECT_EQ(p.patches[0].target, ModPatchTarget::disc_user); }},
      {"disc_raw crosses a sector", Base::kFeature, {}, "",
       "[[patch]]\nfeature = \"main\"\ntarget = \"disc_raw\"\noffset = 4703\nexpected = \"0000\"\nreplace = \"0101\"\n",
       "disc patch may not cross a sector boundary"},
      {"disc LBA too large", Base::kFeature, {}, "",
       "[[patch]]\nfeature = \"main\"\ntarget = \"disc_user\"\noffset = 8796093022208\nexpected = \"00\"\nreplace = \"01\"\n",
       "disc patch LBA exceeds runtime index range"},
      {"disc LBA at the limit", Base::kFeature, {}, "",
       "[[patch]]\nfeature = \"main\"\ntarget = \"disc_user\"\noffset = 8796093020160\nexpected = \"00\"\nreplace = \"01\"\n",
       ""},
      {"main_exe at the top", Base::kFeature, {}, "", exe_patch("0xFFFFFFFC", "00000000") + "replace = \"01020304\"\n", ""},
      {"main_exe past the top", Base::kFeature, {}, "", exe_patch("0xFFFFFFFC", "0000000000") + "replace = \"0102030405\"\n",
       "main_exe patch exceeds 32-bit guest address space"},
      {"main_exe above 32 bits", Base::kFeature, {}, "", exe_patch("0x100000000", "00") + "replace = \"01\"\n",
       "main_exe patch exceeds 32-bit guest address space"},
      {"when_integer", Base::kFeature, {}, "",
       p4 + "replace = \"00000001\"\nwhen_integer = {option = \"speed\", op = \"ge\", value = 3}\n", "",
       [](const ModPackage& p) {
         const ModPatch& x = p.patches[0];
         EXPECT_TRUE(x.has_when_integer);
         EXPECT_EQ(x.when_integer_option, "speed");
         EXPECT_EQ(x.when_integer_op, ModIntegerOp::ge);
         EXPECT_EQ(x.when_integer_value, 3);
       }},
      {"when_integer eq between steps", Base::kFeature, {}, "",
       p4 + "replace = \"00000001\"\nwhen_integer = {option = \"speed\", op = \"eq\", value = 3}\n",
       "when_integer equality value is not selectable"},
      {"when_integer in format 3", Base::kFeature, {{"format_version = 9", "format_version = 3"}}, "",
       p4 + "replace = \"00000001\"\nwhen_integer = {option = \"speed\", op = \"lt\", value = 3}\n",
       "when_integer requires format_version 4"},
      {"when_integer unknown field", Base::kFeature, {}, "",
       p4 + "replace = \"00000001\"\nwhen_integer = {option = \"speed\", op = \"lt\", value = 3, not = true}\n",
       "when_integer has unknown field: not"},
      {"when_integer bad op", Base::kFeature, {}, "",
       p4 + "replace = \"00000001\"\nwhen_integer = {option = \"speed\", op = \"<\", value = 3}\n",
       "when_integer op must be eq, ne, lt, le, gt, or ge"},
      {"when_integer boolean option", Base::kFeature, {}, "",
       p4 + "replace = \"00000001\"\nwhen_integer = {option = \"fast\", op = \"lt\", value = 3}\n",
       "when_integer must reference a same-feature integer option"},
      {"when_integer out of bounds", Base::kFeature, {}, "",
       p4 + "replace = \"00000001\"\nwhen_integer = {option = \"speed\", op = \"lt\", value = 11}\n",
       "when_integer value is outside option bounds"},
  };
  run_rows(std::vector<Row>(std::begin(rows), std::end(rows)));
}

// ---- overlays, plugins and derived discs ---------------------------------------------

TEST(ModManifest, OverlayPluginDiscRows) {
  const std::string ov = "[[overlay]]\nfeature = \"main\"\ntarget = \"disc_user\"\noffset = 4096\n";
  const std::string abc = ov + "file = \"data/payload.bin\"\nsha256 = \"" + kAbcSha + "\"\n";
  const std::string plugin = "[[plugin]]\nfeature = \"main\"\nid = \"psx.bezel\"\n";
  const std::string disc = "[[derived_disc]]\npatch = \"delta.vcdiff\"\npatch_sha256 = \"" + kHash +
                           "\"\noutput_size = 1000\noutput_sha256 = \"" + kHash + "\"\n";
  const Row rows[] = {
      {"overlay", Base::kFeature, {}, "",
       abc + "expected_sha256 = \"" + kHash + "\"\nwhen_option = \"fast\"\nwhen_value = \"true\"\n"
             "when_feature = {package = \"other.pack\", feature = \"hd\", enabled = false}\n" +
           abc + "order = 9\n",
       "",
       [](const ModPackage& p) {
         ASSERT_EQ(p.overlays.size(), 2u);
         const ModOverlay& o = p.overlays[0];
         EXPECT_EQ(o.target, ModPatchTarget::disc_user);
         EXPECT_EQ(o.offset, 4096);
         EXPECT_EQ(o.path, p.root / "data/payload.bin");
         EXPECT_EQ(o.sha256, kAbcSha);
         EXPECT_EQ(o.expected_sha256, kHash);
         EXPECT_EQ(o.size, 3u);
         EXPECT_EQ(o.conditions, (ModConditions{{"fast", "true"}}));
         EXPECT_TRUE(o.has_when_feature);
         EXPECT_EQ(o.when_feature_package, "other.pack");
         EXPECT_EQ(o.when_feature_feature, "hd");
         EXPECT_FALSE(o.when_feature_enabled);
         EXPECT_EQ(o.order, 0);
         EXPECT_FALSE(p.overlays[1].has_when_feature);
         EXPECT_TRUE(p.overlays[1].when_feature_enabled);
         EXPECT_EQ(p.overlays[1].order, 9);
       }},
      {"overlay in format 1", Base::kFeature, {{"format_version = 9", "format_version = 1"}}, "", abc, ""},
      {"overlay in legacy package", Base::kLegacy, {}, "", abc, "disc overlays require explicit [[feature]] ownership"},
      {"overlay unknown feature", Base::kFeature, {}, "",
       "[[overlay]]\nfeature = \"x\"\ntarget = \"disc_raw\"\noffset = 0\n", "overlay references unknown feature"},
      {"overlay target disc", Base::kFeature, {}, "",
       "[[overlay]]\nfeature = \"main\"\ntarget = \"disc\"\noffset = 0\n", "overlay target must be disc_raw or disc_user"},
      {"overlay negative offset", Base::kFeature, {}, "",
       "[[overlay]]\nfeature = \"main\"\ntarget = \"disc_raw\"\noffset = -1\n", "overlay offset is negative"},
      {"overlay file climbs out", Base::kFeature, {}, "",
       ov + "file = \"data/../../payload.bin\"\nsha256 = \"bad\"\n", "overlay file path is unsafe"},
      {"overlay file backslash climb", Base::kFeature, {}, "", ov + "file = \"..\\\\payload.bin\"\nsha256 = \"bad\"\n",
       "overlay file path is unsafe"},
      // Without the NUL check this would open data/payload.bin and pass.
      {"overlay file with NUL", Base::kFeature, {}, "",
       ov + "file = \"data/payload.bin\\u0000/../x\"\nsha256 = \"" + kAbcSha + "\"\n", "overlay file path is unsafe"},
      {"overlay upper-case hash", Base::kFeature, {}, "",
       ov + "file = \"data/payload.bin\"\nsha256 = \"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD\"\n",
       "overlay hashes must be lowercase SHA-256"},
      {"overlay bad expected hash", Base::kFeature, {}, "", abc + "expected_sha256 = \"abc\"\n",
       "overlay hashes must be lowercase SHA-256"},
      {"overlay payload missing", Base::kFeature, {}, "",
       ov + "file = \"data/none.bin\"\nsha256 = \"" + kAbcSha + "\"\n", "cannot open <root>/data/none.bin"},
      {"overlay payload empty", Base::kFeature, {}, "",
       ov + "file = \"data/empty.bin\"\nsha256 = \"" + kAbcSha + "\"\n", "overlay payload is empty"},
      {"overlay payload changed", Base::kFeature, {}, "",
       ov + "file = \"data/other.bin\"\nsha256 = \"" + kAbcSha + "\"\n", "overlay payload checksum failed"},
      {"overlay when_feature in format 3", Base::kFeature, {{"format_version = 9", "format_version = 3"}}, "",
       abc + "when_feature = {package = \"p\", feature = \"f\", enabled = true}\n",
       "overlay when_feature requires format_version 4"},
      {"overlay when_feature enabled as text", Base::kFeature, {}, "",
       abc + "when_feature = {package = \"p\", feature = \"f\", enabled = \"yes\"}\n", kLibrary},
      {"overlay when_feature unknown field", Base::kFeature, {}, "",
       abc + "when_feature = {package = \"p\", feature = \"f\", enabled = true, version = \"1\"}\n",
       "overlay when_feature has unknown field: version"},
      {"overlay when_feature bad id", Base::kFeature, {}, "",
       abc + "when_feature = {package = \"P\", feature = \"f\", enabled = true}\n",
       "overlay when_feature references an invalid id"},
      {"overlay needs disc hash on every target", Base::kFeature, {}, "",
       "[[target]]\ngame_id = \"SLUS-00002\"\n" + abc,
       "feature disc overlays require an exact disc_sha256 on every [[target]]"},
      {"targets without overlays", Base::kFeature, {}, "", "[[target]]\ngame_id = \"SLUS-00002\"\nexe_sha256 = \"X\"\n", "",
       [](const ModPackage& p) {
         ASSERT_EQ(p.targets.size(), 2u);
         EXPECT_EQ(p.targets[1].exe_sha256, "X");
       }},
      {"plugins", Base::kFeature, {}, "",
       plugin + "netplay = \"input\"\nwhen = {fast = \"true\"}\n" + plugin + "order = -3\nnetplay = 4\n", "",
       [](const ModPackage& p) {
         ASSERT_EQ(p.plugins.size(), 2u);
         EXPECT_EQ(p.plugins[0].id, "psx.bezel");
         EXPECT_TRUE(p.plugins[0].netplay_input);
         EXPECT_FALSE(p.plugins[0].netplay_local_view);
         EXPECT_EQ(p.plugins[0].conditions, (ModConditions{{"fast", "true"}}));
         EXPECT_EQ(p.plugins[0].order, 0);
         EXPECT_EQ(p.plugins[1].order, -3);
         EXPECT_FALSE(p.plugins[1].netplay_input || p.plugins[1].netplay_local_view || p.plugins[1].netplay_host_output);
       }},
      {"plugin netplay Input", Base::kFeature, {}, "", plugin + "netplay = \"Input\"\n",
       "plugin netplay must be \"local_view\", \"input\" or \"host_output\""},
      {"plugin in legacy package", Base::kLegacy, {}, "", plugin, "plugins require explicit [[feature]] ownership"},
      {"plugin in format 4", Base::kFeature, {{"format_version = 9", "format_version = 4"}}, "", plugin,
       "plugins require format_version 5"},
      {"plugin unknown feature", Base::kFeature, {}, "", "[[plugin]]\nfeature = \"x\"\nid = \"p\"\n",
       "plugin references unknown feature"},
      {"plugin bad id", Base::kFeature, {}, "", "[[plugin]]\nfeature = \"main\"\nid = \"Psx\"\n", "invalid plugin id"},
      {"derived disc", Base::kLegacy, {}, "", disc + "when_option = \"level\"\nwhen_value = \"2\"\n", "",
       [](const ModPackage& p) {
         ASSERT_EQ(p.derived_discs.size(), 1u);
         const ModDerivedDisc& d = p.derived_discs[0];
         EXPECT_EQ(d.kind, "vcdiff");
         EXPECT_EQ(d.path, p.root / "delta.vcdiff");
         EXPECT_EQ(d.output_size, 1000);
         EXPECT_EQ(d.when_option, "level");
         EXPECT_EQ(d.when_value, "2");
       }},
      {"derived disc beside a feature", Base::kFeature, {}, "", disc,
       "derived_disc is a legacy conversion artifact and may not be used by feature-style packages"},
      {"derived disc kind", Base::kLegacy, {}, "", disc + "kind = \"bsdiff\"\n", "derived_disc kind must be vcdiff"},
      {"derived disc unsafe patch", Base::kLegacy, {}, "",
       "[[derived_disc]]\npatch = \"/tmp/delta\"\npatch_sha256 = \"\"\noutput_size = 0\noutput_sha256 = \"\"\n",
       "derived_disc patch path is unsafe"},
      {"derived disc upper-case hash", Base::kLegacy, {}, "",
       "[[derived_disc]]\npatch = \"delta.vcdiff\"\npatch_sha256 = \"" + std::string(64, 'E') +
           "\"\noutput_size = 1\noutput_sha256 = \"" + kHash + "\"\n",
       "derived_disc hashes must be lowercase SHA-256"},
      {"derived disc size 0", Base::kLegacy, {}, "",
       "[[derived_disc]]\npatch = \"delta.vcdiff\"\npatch_sha256 = \"" + kHash + "\"\noutput_size = 0\noutput_sha256 = \"" +
           kHash + "\"\n",
       "derived_disc output_size must be positive"},
      {"derived disc missing delta", Base::kLegacy, {}, "",
       "[[derived_disc]]\npatch = \"./gone.vcdiff\"\npatch_sha256 = \"" + kHash + "\"\noutput_size = 1\noutput_sha256 = \"" +
           kHash + "\"\n",
       "derived_disc patch asset is missing: ./gone.vcdiff"},
      {"derived disc delta is a folder", Base::kLegacy, {}, "",
       "[[derived_disc]]\npatch = \"deltadir\"\npatch_sha256 = \"" + kHash + "\"\noutput_size = 1\noutput_sha256 = \"" +
           kHash + "\"\n",
       "derived_disc patch asset is missing: deltadir"},
      {"derived disc condition", Base::kLegacy, {}, "", disc + "when = {level = \"4\"}\n",
       "derived_disc condition has invalid option value"},
  };
  // The missing-payload message carries the joined path, known only per row.
  std::vector<Row> list(std::begin(rows), std::end(rows));
  test_reset_machine();
  fs::path base = test_temp_dir();
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string marker = "<root>";
    size_t at = list[i].expect.find(marker);
    if (at != std::string::npos) list[i].expect.replace(at, marker.size(), (base / std::to_string(i)).string());
  }
  run_rows(list);
}

// ---- conditions -------------------------------------------------------------------

TEST(ModManifest, ConditionRows) {
  const std::string p = exe_patch("0", "00") + "replace = \"01\"\n";
  const Row rows[] = {
      {"when and when_option agree", Base::kFeature, {}, "",
       p + "when_option = \"fast\"\nwhen_value = \"true\"\nwhen = {fast = \"true\", speed = \"8\"}\n", "",
       [](const ModPackage& pk) {
         EXPECT_EQ(pk.patches[0].conditions, (ModConditions{{"fast", "true"}, {"speed", "8"}}));
         EXPECT_EQ(pk.patches[0].when_option, "fast");
       }},
      {"first condition in key order", Base::kFeature, {}, "", p + "when = {speed = \"8\", fast = \"false\"}\n", "",
       [](const ModPackage& pk) {
         EXPECT_EQ(pk.patches[0].when_option, "fast");
         EXPECT_EQ(pk.patches[0].when_value, "false");
       }},
      {"conflicting conditions", Base::kFeature, {}, "",
       p + "when_option = \"fast\"\nwhen_value = \"true\"\nwhen = {fast = \"false\"}\n",
       "patch has conflicting conditions for fast"},
      {"when_option alone", Base::kFeature, {}, "", p + "when_option = \"fast\"\n",
       "patch condition requires both when_option and when_value"},
      {"when_value alone", Base::kFeature, {}, "", p + "when_value = \"true\"\n",
       "patch condition requires both when_option and when_value"},
      {"condition on another feature", Base::kFeature, {}, "", p + "when = {flag = \"true\"}\n",
       "patch references unknown option"},
      {"condition value invalid", Base::kFeature, {}, "", p + "when = {speed = \"+4\"}\n",
       "patch condition has invalid option value"},
      {"when value not text", Base::kFeature, {}, "", p + "when = {speed = 4}\n", kLibrary},
      {"when_option not text", Base::kFeature, {}, "", p + "when_option = 4\nwhen_value = \"4\"\n", kLibrary},
      {"overlay condition context", Base::kFeature, {}, "",
       "[[overlay]]\nfeature = \"main\"\ntarget = \"disc_raw\"\noffset = 0\nfile = \"data/payload.bin\"\nsha256 = \"" +
           kAbcSha + "\"\nwhen = {ghost = \"1\"}\n",
       "overlay references unknown option"},
      {"plugin condition context", Base::kFeature, {}, "",
       "[[plugin]]\nfeature = \"extra\"\nid = \"x\"\nwhen_option = \"flag\"\nwhen_value = \"maybe\"\n",
       "plugin condition has invalid option value"},
  };
  run_rows(std::vector<Row>(std::begin(rows), std::end(rows)));
}

// ---- whole-record and file-level cases ------------------------------------------------

TEST(ModManifest, MissingFileMessageBeginsWithPath) {
  test_reset_machine();
  fs::path manifest = fs::path(test_temp_dir()) / "manifest.toml";
  ModPackage package;
  package.name = "kept";
  std::string error;
  EXPECT_FALSE(ModPackageManager::read_manifest(manifest, package, &error));
  EXPECT_EQ(error.rfind(manifest.string() + ": ", 0), 0u) << error;
  EXPECT_EQ(package.name, "kept");
  EXPECT_FALSE(ModPackageManager::read_manifest(manifest, package, nullptr));
}

TEST(ModManifest, ParseFailureLeavesRecordUntouched) {
  test_reset_machine();
  fs::path manifest = fs::path(test_temp_dir()) / "manifest.toml";
  test_write_file(manifest.string(), "id = [", 6);
  ModPackage package;
  package.id = "before";
  std::string error;
  EXPECT_FALSE(ModPackageManager::read_manifest(manifest, package, &error));
  EXPECT_EQ(package.id, "before");
  EXPECT_EQ(error.rfind(manifest.string() + ": ", 0), 0u) << error;
}

TEST(ModManifest, ReadFaultsAreReported) {
  test_reset_machine();
  fs::path dir = test_temp_dir();
  Row row{"base", Base::kFeature, {}, "", "", ""};
  fs::path manifest = write_package(dir, row);
  host_fs_inject_fault({HostFsFault::kShortRead, "manifest.toml", 10});
  ModPackage package;
  std::string error;
  EXPECT_FALSE(ModPackageManager::read_manifest(manifest, package, &error));
  EXPECT_EQ(error, manifest.string() + ": cannot read " + manifest.string());
  host_fs_clear_faults();
  EXPECT_TRUE(ModPackageManager::read_manifest(manifest, package, &error)) << error;
}

TEST(ModManifest, OverlayPayloadSizeLimit) {
  test_reset_machine();
  fs::path dir = test_temp_dir();
  Row row{"big payload", Base::kFeature, {}, "",
          "[[overlay]]\nfeature = \"main\"\ntarget = \"disc_raw\"\noffset = 0\nfile = \"big.bin\"\nsha256 = \"" +
              kAbcSha + "\"\n",
          ""};
  fs::path manifest = write_package(dir, row);
  test_write_file((dir / "big.bin").string(), "", 0);
  fs::resize_file(dir / "big.bin", 268435457);  // sparse
  ModPackage package;
  std::string error;
  EXPECT_FALSE(ModPackageManager::read_manifest(manifest, package, &error));
  EXPECT_EQ(error, manifest.string() + ": archive is too large");
}

TEST(ModManifest, RootIsTheManifestFolder) {
  test_reset_machine();
  fs::path dir = fs::path(test_temp_dir()) / "pkg";
  Row row{"base", Base::kFeature, {}, "", "", ""};
  write_package(dir, row);
  fs::rename(dir / "manifest.toml", dir / "any-name.toml");  // the file name is not examined
  ModPackage package;
  std::string error;
  ASSERT_TRUE(ModPackageManager::read_manifest(dir / "any-name.toml", package, &error)) << error;
  EXPECT_EQ(package.root, dir);
}

}  // namespace
}  // namespace VantorineV4
