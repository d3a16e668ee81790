/*
 * Tests read_json_text against nlohmann's parser as the reference for valid text, and against
 * fixed messages for refused text. Agreement covers structure, number kinds and exact doubles, the
 * last with many generated numbers. Refusals must carry a line and column, both counted from 1,
 * and nesting is limited to 1000 levels.
 */
#include "ipc/json_text_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

namespace brimvale {
namespace {

using nlohmann::json;

// Our reader must give exactly the value nlohmann's reader gives: the same
// kinds (signed, unsigned, floating) and the same doubles to the last bit.
TEST(ReadJsonText, AgreesWithNlohmannOnValidText) {
  // Among the edges are a key given twice, the largest unsigned and the lowest signed 64-bit
  // integer, an integer just past 64 bits, and numbers such as 1e-400 that are too small for a
  // double and must be accepted, unlike 1e999 further down.
  const char* texts[] = {
      R"({"b": [1, -2, 3.5, -0.0, 1e3, 2E-2, 18446744073709551615, 18446744073709551616, -9223372036854775808]})",
      R"({"s": "a\"b\\c\/d\b\f\n\r\t\u00e9\ud83d\ude00 원두", "t": true, "f": false, "n": null, "e": {}, "a": []})",
      R"( [ {"k": 1, "k": 2} , [ [ ] ] , 0.1, 0.3, 123456789012345678901234567890, 4.9406564584124654e-324 ] )",
      R"([1e-400, -1e-400, 2e-324, -0.0e-999, 1e-310])",
      R"("just a string")",
      "17",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const auto ours = read_json_text(text);
    ASSERT_TRUE(ours.ok()) << ours.error().message();
    const json theirs = json::parse(text);
    EXPECT_EQ(ours.value(), theirs);
    // Equality in nlohmann's library treats 1 and 1.0 as equal, and 0.0 and -0.0 too. Comparing
    // the printed text as well catches a wrong kind or a lost sign.
    EXPECT_EQ(ours.value().dump(), theirs.dump());
  }
}

TEST(ReadJsonText, ReadsEveryDoubleExactly) {
  std::mt19937_64 rng(99);
  std::string text = "[";
  for (int i = 0; i < 20000; ++i) {
    char buf[64];
    // The shift leaves 53 bits, which a double holds exactly. The exponent runs from -60 to 19, so
    // after scaling the largest value is about 4.7e11: 12 digits, a point and up to 17 decimals
    // fit easily in buf.
    const double magnitude = std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 80) - 60);
    const int precision = 1 + static_cast<int>(rng() % 17);
    // Odd entries use fixed notation; even ones use %g, which may switch to an exponent or print
    // no fraction at all.
    std::snprintf(buf, sizeof buf, i % 2 ? "%.*f" : "%.*g", precision, magnitude * 1e-10);
    if (i > 0) text += ',';
    text += buf;
  }
  text += ']';
  const auto ours = read_json_text(text);
  ASSERT_TRUE(ours.ok());
  const json theirs = json::parse(text);
  // Sizes must agree before the loop indexes both arrays.
  ASSERT_EQ(ours.value().size(), theirs.size());
  for (std::size_t i = 0; i < theirs.size(); ++i) {
    ASSERT_EQ(ours.value()[i].get<double>(), theirs[i].get<double>()) << i;
  }
}

TEST(ReadJsonText, RefusesInvalidTextWithThePlace) {
  struct Case {
    const char* text;
    // The place depends on the error. A bad escape points at its backslash and a number out of
    // range at its first character, but an unpaired surrogate is reported just after the escape:
    // the quote is column 1, the escape takes 2 to 7, so column 8.
    const char* message;
  } const cases[] = {
      {"", "unexpected end of text at line 1, column 1"},
      {"{'a': 1}", "expected a key in double quotes at line 1, column 2"},
      {"[1,\n 2", "unexpected end of text at line 2, column 3"},
      {"[1 2]", "expected ',' or ']' at line 1, column 4"},
      {"01", "unexpected text after the value at line 1, column 2"},
      {"[nan]", "invalid value at line 1, column 2"},
      {"\"a\\x41\"", "invalid escape in a string at line 1, column 3"},
      {"\"\\ud800\"", "unpaired surrogate in a \\u escape at line 1, column 8"},
      {"\"tab\there\"", "control character in a string at line 1, column 5"},
      {"1e999", "number out of range at line 1, column 1"},
      {"[-1e400]", "number out of range at line 1, column 2"},
      {"\xEF\xBB\xBF{}", "byte-order mark at line 1, column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = read_json_text(c.text);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), c.message);
  }
}

TEST(ReadJsonText, RefusesNestingBeyondTheLimit) {
  const std::string fine = std::string(1000, '[') + std::string(1000, ']');
  EXPECT_TRUE(read_json_text(fine).ok());
  // The limit is inclusive: 1000 levels pass, and the 1001st bracket is itself the reported
  // column.
  const std::string deep = std::string(1001, '[') + std::string(1001, ']');
  EXPECT_EQ(read_json_text(deep).error().message(), "nesting deeper than 1000 levels at line 1, column 1001");
}

}  // namespace
}  // namespace brimvale
