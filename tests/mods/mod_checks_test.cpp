// Shared mod checks and manifest value routines.
// Groups: ids; semantic versions; package-relative paths; web links and
// channels; strict integers; hex bytes and encodings; option values; the
// ordered-integer check; bounded file read; SHA-256 text.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "mods/mod_checks.h"
#include "mods/mod_manifest_values.h"
#include "platform/host_fs.h"
#include "tests/support/machine.h"

namespace VantorineV4 {
namespace {

TEST(ModChecks, IdentifierRule) {
  const struct {
    std::string text;
    bool ok;
  } cases[] = {
      {"a", true},           {"my_pack-2.0.x", true},  {std::string(96, 'z'), true},
      {"Abc", false},        {".abc", false},          {"abc.", false},
      {"", false},           {std::string(97, 'z'), false}, {"a b", false},
      {"a/b", false},        {"caf\xc3\xa9", false},   {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_mod_id(c.text), c.ok) << c.text;
}

TEST(ModChecks, SemanticVersions) {
  const struct {
    const char* text;
    bool valid;
    int64_t major, minor, patch;
    const char* prerelease;
  } cases[] = {
      {"1.2.3", true, 1, 2, 3, ""},
      {"1.2.3-beta.1", true, 1, 2, 3, "beta.1"},
      {"01.2.3", true, 1, 2, 3, ""},
      {"1.2.3-", true, 1, 2, 3, ""},
      {"1.2.3.", true, 1, 2, 3, ""},
      {"9223372036854775807.0.0", true, INT64_MAX, 0, 0, ""},
      {"1.2.3-rc-1", true, 1, 2, 3, "rc-1"},
      {"1.2", false, 0, 0, 0, ""},
      {"1..3", false, 0, 0, 0, ""},
      {"x1.2.3", false, 0, 0, 0, ""},
      {"1.2.3.4", false, 0, 0, 0, ""},
      {"1.2.3..", false, 0, 0, 0, ""},
      {"99999999999999999999.0.0", false, 0, 0, 0, ""},
      {"9223372036854775808.0.0", false, 0, 0, 0, ""},
      {"1.2-3.4", false, 0, 0, 0, ""},
      {"", false, 0, 0, 0, ""},
      {"+1.2.3", false, 0, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SemanticVersion v = parse_semantic_version(c.text);
    EXPECT_EQ(v.valid, c.valid) << c.text;
    if (!c.valid) continue;
    EXPECT_EQ(v.major, c.major) << c.text;
    EXPECT_EQ(v.minor, c.minor) << c.text;
    EXPECT_EQ(v.patch, c.patch) << c.text;
    EXPECT_EQ(v.prerelease, c.prerelease) << c.text;
  }
}

TEST(ModChecks, SafeRelativePaths) {
  const struct {
    std::string text;
    bool safe;
  } cases[] = {
      {"textures/pack", true}, {"./a", true},          {"a/../b", true},      {"a//b", true},
      {"a\\b", true},          {std::string(512, 'a'), true},
      {"../b", false},         {"a/..", false},        {"/abs", false},       {"\\abs", false},
      {"C:pack", false},       {"c:", false},          {"a/", false},         {"", false},
      {std::string(513, 'a'), false}, {".", false},    {"a/b/..", false},     {"a\\..\\..\\b", false},
      {"a/./", false},
      // An embedded NUL would make the OS open a different name than the one checked.
      {std::string("data.bin\0/../../x", 17), false}, {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_safe_relative_path(c.text), c.safe) << c.text;
}

TEST(ModChecks, WebLinksAndChannels) {
  EXPECT_TRUE(is_web_url("http://"));
  EXPECT_TRUE(is_web_url("https://example.org/x"));
  EXPECT_FALSE(is_web_url("HTTPS://x"));
  EXPECT_FALSE(is_web_url("ftp://x"));
  EXPECT_FALSE(is_web_url("https:/x"));

  ModChannel channel = ModChannel::developer;
  EXPECT_TRUE(parse_channel("experimental", channel));
  EXPECT_EQ(channel, ModChannel::experimental);
  EXPECT_FALSE(parse_channel("Stable", channel));
  EXPECT_EQ(channel, ModChannel::experimental);  // left alone on failure
  EXPECT_STREQ(channel_name(ModChannel::developer), "developer");
  EXPECT_STREQ(channel_name(ModChannel::stable), "stable");
  EXPECT_STREQ(channel_name(ModChannel(7)), "stable");
}

TEST(ModChecks, StrictIntegers) {
  const struct {
    const char* text;
    bool ok;
  } cases[] = {
      {"0", true},   {"42", true},   {"-7", true},   {"-9223372036854775808", true},
      {"", false},   {"+7", false},  {"007", false}, {"-0", false},
      {" 7", false}, {"7 ", false},  {"1e3", false}, {"9223372036854775808", false},
      {"-", false},  {"5.0", false},
  };
  for (const auto& c : cases) {
    int64_t v = 0;
    EXPECT_EQ(parse_strict_integer(c.text, v), c.ok) << c.text;
  }
  int64_t v = 0;
  ASSERT_TRUE(parse_strict_integer("-9223372036854775808", v));
  EXPECT_EQ(v, std::numeric_limits<int64_t>::min());
  EXPECT_FALSE(parse_strict_integer("007", v));
  EXPECT_EQ(v, 7);  // set whenever a number was parsed
}

TEST(ModValues, HexBytesAndEncodings) {
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(parse_hex_bytes("aB 0c\t_Fe\n01", bytes));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0xAB, 0x0C, 0xFE, 0x01}));
  EXPECT_FALSE(parse_hex_bytes("abc", bytes));
  EXPECT_FALSE(parse_hex_bytes("0x12", bytes));
  EXPECT_FALSE(parse_hex_bytes("a_b_c", bytes));
  ASSERT_TRUE(parse_hex_bytes("", bytes));
  EXPECT_TRUE(bytes.empty());
  ASSERT_TRUE(parse_hex_bytes(" _ ", bytes));
  EXPECT_TRUE(bytes.empty());

  const struct {
    const char* text;
    bool ok;
    ModValueEncoding encoding;
    int64_t width;
    uint64_t max;
  } cases[] = {
      {"u8", true, ModValueEncoding::u8, 1, 0xFF},
      {"u16le", true, ModValueEncoding::u16le, 2, 0xFFFF},
      {"u32le", true, ModValueEncoding::u32le, 4, 0xFFFFFFFF},
      {"mips_lui_ori_u32", true, ModValueEncoding::mips_lui_ori_u32, 8, 0xFFFFFFFF},
      {"U8", false, {}, 0, 0},
      {"u16", false, {}, 0, 0},
      {" u8", false, {}, 0, 0},
  };
  for (const auto& c : cases) {
    ModValueEncoding e{};
    EXPECT_EQ(parse_value_encoding(c.text, e), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(e, c.encoding);
    EXPECT_EQ(value_encoding_bytes(e), c.width);
    EXPECT_EQ(value_encoding_max(e), c.max);
  }
}

TEST(ModValues, OptionValues) {
  ModOption integer;
  integer.type = ModOptionType::integer;
  integer.min = -10;
  integer.max = 10;
  integer.step = 5;
  for (const char* ok : {"-10", "-5", "0", "10"}) EXPECT_TRUE(option_value_valid(integer, ok)) << ok;
  for (const char* bad : {"+5", "05", "3", "15", "-15", "", "5.0"})
    EXPECT_FALSE(option_value_valid(integer, bad)) << bad;
  integer.step = 0;
  EXPECT_FALSE(option_value_valid(integer, "-10"));

  // The whole signed range: the distance from min must not overflow.
  ModOption wide;
  wide.type = ModOptionType::integer;
  wide.min = INT64_MIN;
  wide.max = INT64_MAX;
  wide.step = 3;
  EXPECT_TRUE(option_value_valid(wide, "-9223372036854775808"));
  EXPECT_TRUE(option_value_valid(wide, "9223372036854775807"));  // max - min = 2^64 - 1 = 3k
  EXPECT_FALSE(option_value_valid(wide, "9223372036854775806"));

  ModOption boolean;
  boolean.type = ModOptionType::boolean;
  EXPECT_TRUE(option_value_valid(boolean, "true"));
  EXPECT_TRUE(option_value_valid(boolean, "false"));
  EXPECT_FALSE(option_value_valid(boolean, "True"));

  ModOption choice;
  choice.type = ModOptionType::choice;
  choice.choices = {{"low", "Low"}, {"", "Nothing"}};
  EXPECT_TRUE(option_value_valid(choice, "low"));
  EXPECT_TRUE(option_value_valid(choice, ""));
  EXPECT_FALSE(option_value_valid(choice, "Low"));

  ModOption unknown;
  unknown.type = ModOptionType(9);
  EXPECT_FALSE(option_value_valid(unknown, "true"));
}

TEST(ModValues, OrderedValues) {
  ModPackage package;
  for (const char* id : {"a", "b", "c"}) {
    ModOption option;
    option.feature = "main";
    option.id = id;
    option.label = std::string("Label ") + id;
    option.type = ModOptionType::integer;
    package.options.push_back(option);
  }
  ModConstraint constraint;
  constraint.feature = "main";
  constraint.options = {"a", "b", "c", "ghost"};
  std::map<std::string, std::string> values = {{"a", "1"}, {"b", "1"}, {"c", "2"}, {"ghost", "2"}};
  ModValueSource source = [&](const std::string& id) { return values[id]; };

  std::string error = "untouched";
  EXPECT_TRUE(ordered_values_valid(package, constraint, source, &error));
  EXPECT_EQ(error, "untouched");
  constraint.direction = ModOrderDirection::nonincreasing;
  EXPECT_FALSE(ordered_values_valid(package, constraint, source, &error));
  EXPECT_EQ(error, "Label b must be greater than or equal to Label c");
  EXPECT_FALSE(ordered_values_valid(package, constraint, source, nullptr));

  constraint.direction = ModOrderDirection::nondecreasing;
  values["ghost"] = "1";  // an id no option has is shown as the id
  EXPECT_FALSE(ordered_values_valid(package, constraint, source, &error));
  EXPECT_EQ(error, "Label c must be less than or equal to ghost");

  values["b"] = "1.5";
  EXPECT_FALSE(ordered_values_valid(package, constraint, source, &error));
  EXPECT_EQ(error, "constraint references a non-integer value");

  constraint.options = {"a"};
  EXPECT_TRUE(ordered_values_valid(package, constraint, source, &error));
  constraint.options = {"a", "c"};
  constraint.kind = ModConstraintKind::requires_feature;
  error = "untouched";
  EXPECT_FALSE(ordered_values_valid(package, constraint, source, &error));
  EXPECT_EQ(error, "untouched");
}

TEST(ModValues, ReadFileBytes) {
  test_reset_machine();
  std::filesystem::path dir = test_temp_dir();
  std::vector<uint8_t> bytes;
  std::string error;

  EXPECT_FALSE(read_file_bytes(dir / "missing.bin", bytes, &error));
  EXPECT_EQ(error, "cannot open " + (dir / "missing.bin").string());
  EXPECT_FALSE(read_file_bytes(dir / "missing.bin", bytes, nullptr));

  test_write_file((dir / "empty.bin").string(), "", 0);
  bytes = {1};
  ASSERT_TRUE(read_file_bytes(dir / "empty.bin", bytes, &error));
  EXPECT_TRUE(bytes.empty());

  test_write_file((dir / "six.bin").string(), "abcdef", 6);
  ASSERT_TRUE(read_file_bytes(dir / "six.bin", bytes, &error));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abcdef");
  host_fs_inject_fault({HostFsFault::kShortRead, "six.bin", 3});
  EXPECT_FALSE(read_file_bytes(dir / "six.bin", bytes, &error));
  EXPECT_EQ(error, "cannot read " + (dir / "six.bin").string());
  host_fs_clear_faults();

  EXPECT_FALSE(read_file_bytes(dir, bytes, &error));  // a folder opens but does not read

  // Sparse files: the limit is exact.
  test_write_file((dir / "limit.bin").string(), "", 0);
  std::filesystem::resize_file(dir / "limit.bin", kModMaxFileBytes);
  ASSERT_TRUE(read_file_bytes(dir / "limit.bin", bytes, &error)) << error;
  EXPECT_EQ(bytes.size(), kModMaxFileBytes);
  bytes = {};
  bytes.shrink_to_fit();
  std::filesystem::resize_file(dir / "limit.bin", kModMaxFileBytes + 1);
  EXPECT_FALSE(read_file_bytes(dir / "limit.bin", bytes, &error));
  EXPECT_EQ(error, "archive is too large");
}

TEST(ModValues, Sha256Text) {
  EXPECT_EQ(sha256_hex({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex({'a', 'b', 'c'}), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(ModValues, Lookups) {
  std::vector<ModFeature> features(2);
  features[0].id = "a";
  features[1].id = "a";
  EXPECT_EQ(find_feature(features, "a"), &features[0]);
  EXPECT_EQ(find_feature(features, "b"), nullptr);
  std::vector<ModOption> options(2);
  options[0].feature = "f";
  options[0].id = "x";
  options[1].feature = "g";
  options[1].id = "x";
  EXPECT_EQ(find_option(options, "g", "x"), &options[1]);
  EXPECT_EQ(find_option(options, "h", "x"), nullptr);
}

}  // namespace
}  // namespace VantorineV4
