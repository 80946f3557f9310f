// The bounded TOML reader: text refused before parsing (UTF-8, nesting, key
// parts) with the dots and brackets of strings, comments and values not
// counted; syntax errors as one line with the line number; the typed reads'
// messages.
#include "platform/toml_read.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string dotted(int parts, const char* open, const char* close) {
  std::string s = open;
  s += "a";
  for (int i = 1; i < parts; ++i) s += ".a";
  return s + close;
}

TEST(TomlRead, RefusalsBeforeParsing) {
  struct Case {
    const char* what;
    std::string text;
    const char* refusal;  // empty: parses
  };
  const Case cases[] = {
      {"literal with a bad byte", "a = '\xff'\n", "invalid UTF-8 at line 1"},
      {"bad byte in a comment", "a = 1\n# \xc3\n", "invalid UTF-8 at line 2"},
      {"overlong slash", "a = \"\xc0\xaf\"\n", "invalid UTF-8 at line 1"},
      {"surrogate", "a = \"\xed\xa0\x80\"\n", "invalid UTF-8 at line 1"},
      {"U+02BD as a key", "\xca\xbd = 1\n", "non-ASCII character outside a string at line 1"},
      {"no-break space", "a =\xc2\xa0" "1\n", "non-ASCII character outside a string at line 1"},
      {"letters in a comment", "a = 1 # \xc3\xa9t\xc3\xa9\n", ""},
      {"good UTF-8", "a = \"\xc3\xa9\xe2\x80\x94\xf0\x9f\x98\x80\"\n", ""},
      {"65 levels", "a = " + std::string(65, '[') + std::string(65, ']') + "\n",
       "TOML nesting deeper than 64 levels"},
      {"64 levels", "a = " + std::string(64, '[') + std::string(64, ']') + "\n", ""},
      {"brackets in strings", "a = \"" + std::string(200, '[') + "\"\nb = '''" + std::string(200, '{') + "'''\n",
       ""},
      {"key of 65 parts", dotted(65, "", " = 1\n"), "TOML key with more than 64 parts"},
      {"header of 65 parts", dotted(65, "[", "]\n"), "TOML key with more than 64 parts"},
      {"50,000 parts", dotted(50000, "", " = 1\n"), "TOML key with more than 64 parts"},
      {"key of 64 parts", dotted(64, "", " = 1\n"), ""},
      {"floats and dates", "a = [1.5, 2.5, 3.5e2]\nd = 1979-05-27T07:32:00.999Z\n", ""},
      {"dots in a string", "a = \"" + std::string(300, '.') + "\"\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(toml_text_refusal(c.text), c.refusal);
    if (c.refusal[0] == '\0') {
      EXPECT_NO_THROW((void)toml_parse_text(c.text, "t.toml"));
    } else {
      try {
        (void)toml_parse_text(c.text, "t.toml");
        ADD_FAILURE() << "parsed";
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), c.refusal);
      }
    }
  }
}

TEST(TomlRead, SyntaxErrorsAndTypedReads) {
  try {
    (void)toml_parse_text("a = 1\n[b\nc = 2\n", "t.toml");
    ADD_FAILURE() << "parsed";
  } catch (const std::runtime_error& e) {
    std::string what = e.what();
    EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    EXPECT_NE(what.find(" at line 2"), std::string::npos) << what;
  }
  // Found by fuzzing: a letter the parser tests as a possible space after
  // a broken value once reached code marked unreachable.
  EXPECT_THROW((void)toml_parse_text("1=12\"E\"\"\xc3\xa4[[\t", "t.toml"), std::runtime_error);
  EXPECT_EQ(toml_text_refusal("1=12\"E\"\"\xc3\xa4[[\t"), "") << "this one reaches the parser";
  // The parser itself, past the reader's checks: a table header holding a
  // letter no bare key may hold is an error in every build (found by
  // fuzzing; a debug build once aborted on it).
  EXPECT_THROW((void)toml::parse(std::string_view("[\xc3\xa4]\n"), std::string_view("t.toml")),
               toml::parse_error);
  TomlTable root = toml_parse_text("[t]\nn = 70\ns = 'x'\nf = 1.5\nl = [1, -2]\n", "t.toml");
  const TomlValue* t = toml_table(&root, "t", "[t]");
  ASSERT_NE(t, nullptr);
  int64_t n = 0;
  EXPECT_FALSE(toml_read_int(t, "[t]", "absent", 0, 1, &n));
  EXPECT_TRUE(toml_read_int(t, "[t]", "n", 0, 100, &n));
  EXPECT_EQ(n, 70);
  double f = 0;
  EXPECT_TRUE(toml_read_number(t, "[t]", "f", &f));
  EXPECT_EQ(f, 1.5);
  struct Bad {
    const char* key;
    const char* message;
  };
  const Bad bad[] = {{"n", "[t] n must be 1..64"}, {"s", "[t] s must be 1..64"}, {"l", "[t] l must be 1..64"}};
  for (const Bad& b : bad) {
    try {
      (void)toml_read_int(t, "[t]", b.key, 1, 64, &n);
      ADD_FAILURE() << b.key;
    } catch (const TomlValueError& e) {
      EXPECT_STREQ(e.what(), b.message);
    }
  }
  std::vector<uint32_t> list;
  EXPECT_THROW((void)toml_read_u32_list(t, "[t]", "l", &list), TomlValueError);
  EXPECT_THROW((void)toml_table(t, "n", "[t.n]"), TomlValueError);
}

}  // namespace
