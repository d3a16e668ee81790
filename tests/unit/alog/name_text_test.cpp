#include "alog/name_text.h"

#include <gtest/gtest.h>

namespace brimvale {
namespace {

TEST(DecodeUnicodeEscapes, Table) {
  struct Case {
    const char* input;
    const char* expected;
  } const cases[] = {
      {R"(caf\u00e9)", "café"},
      {R"(\u+0e9)", "é"},
      {R"(\ud83d)", R"(\ud83d)"},  // a surrogate is no character
      {R"(\u00g9x)", R"(\u00g9x)"},
      {R"(ab\u00e)", R"(ab\u00e)"},  // cut short by the end
      {"\\u00é9", "\\u00é9"},  // one of the four is not ASCII
      {R"(\n\t)", R"(\n\t)"},
      {R"(\\u0041)", R"(\A)"},  // the second backslash still starts an escape
      {"trailing\\", "trailing\\"},
      {R"(\U0041)", R"(\U0041)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(decode_unicode_escapes(c.input), c.expected);
  }
}

TEST(SubstitutePlaceholders, Table) {
  const std::vector<std::string> five = {"Air", "Drum", "SP", "Burner", "--"};
  EXPECT_EQ(substitute_placeholders("{3}", five), "Burner");
  EXPECT_EQ(substitute_placeholders("{5}", five), "{5}");
  EXPECT_EQ(substitute_placeholders("{0}{0}", {"X"}), "XX");
  EXPECT_EQ(substitute_placeholders("{0} %", {}), "{0} %");
  // A replacement is subject to the later rounds.
  EXPECT_EQ(substitute_placeholders("{0}", {"{1}", "B"}), "B");
}

TEST(SubstitutePlaceholders, StopsANameThatDoublesEveryRound) {
  std::vector<std::string> names;
  for (int i = 0; i < 64; ++i) names.push_back("{" + std::to_string(i + 1) + "}{" + std::to_string(i + 1) + "}");
  const std::string resolved = substitute_placeholders("{0}", names);
  EXPECT_LE(resolved.size(), 4096u);
  EXPECT_GT(resolved.size(), 1000u);
}

}  // namespace
}  // namespace brimvale
