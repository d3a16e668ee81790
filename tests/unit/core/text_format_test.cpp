#include "core/text_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace brimvale {
namespace {

TEST(FormatJsonNumber, ShortestRoundTripWithFraction) {
  struct Case { double v; const char* text; };
  const Case cases[] = {
      {200.0, "200.0"}, {0.1, "0.1"}, {-3.5, "-3.5"}, {0.0, "0.0"},
      {1e15, "1000000000000000.0"}, {1e16, "1e16"}, {1.5e17, "1.5e17"},
      {0.0001, "0.0001"}, {1e-5, "0.00001"}, {1e-6, "1e-6"}, {123.456, "123.456"},
      {1.0 / 3.0, "0.3333333333333333"}, {-2.5e-300, "-2.5e-300"}, {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(format_json_number(c.v), c.text);
  }
}

// Readings with a few decimals take a short path; whatever the path, the text
// reads back as the same double and has as few digits as the shortest form.
TEST(FormatJsonNumber, ShortestAcrossMagnitudesAndDecimals) {
  const auto significant_digits = [](std::string_view text) {
    const std::string mantissa(text.substr(0, text.find('e')));
    std::string digits;
    for (char c : mantissa)
      if (c >= '0' && c <= '9') digits += c;
    digits.erase(0, digits.find_first_not_of('0'));
    digits.erase(digits.find_last_not_of('0') + 1);
    return digits.size();
  };
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> unit(-1, 1);
  for (int i = 0; i < 200000; ++i) {
    const double scale = std::pow(10.0, static_cast<int>(random() % 20) - 8);
    const double decimals = std::pow(10.0, static_cast<int>(random() % 9));
    double v = unit(random) * scale;
    if (i % 2 == 0) v = std::round(v * decimals) / decimals;
    if (v == 0) continue;
    const std::string text = format_json_number(v);
    char shortest[64];
    const auto end = std::to_chars(shortest, shortest + sizeof shortest, v, std::chars_format::scientific).ptr;
    SCOPED_TRACE(text);
    ASSERT_EQ(std::strtod(text.c_str(), nullptr), v);
    ASSERT_EQ(significant_digits(text), significant_digits({shortest, static_cast<std::size_t>(end - shortest)}));
  }
}

TEST(FormatDisplayFloat, FixedNotationWithFraction) {
  EXPECT_EQ(format_display_float(5.0), "5.0");
  EXPECT_EQ(format_display_float(0.1), "0.1");
  EXPECT_EQ(format_display_float(1e16), "10000000000000000.0");
  EXPECT_EQ(format_display_float(-2.25), "-2.25");
  EXPECT_EQ(format_display_float(std::nan("")), "NaN");
  EXPECT_EQ(format_display_float(-0.0), "-0.0");
  EXPECT_EQ(format_display_float(1e-7), "0.0000001");
  EXPECT_EQ(format_display_float(0x1p64), "18446744073709552000.0");
  EXPECT_EQ(format_display_float(-0x1p63), "-9223372036854776000.0");
  EXPECT_EQ(format_display_float(std::numeric_limits<double>::infinity()), "inf");
}

TEST(DebugQuote, EscapesQuotesBackslashesAndControls) {
  EXPECT_EQ(debug_quote("a\"b\\c\nd"), "\"a\\\"b\\\\c\\nd\"");
  EXPECT_EQ(debug_quote("tab\there"), "\"tab\\there\"");
  EXPECT_EQ(debug_quote(std::string_view("\x1b", 1)), "\"\\u{1b}\"");
  EXPECT_EQ(debug_quote("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
}

TEST(AppendJsonString, EscapesAndReplacesInvalidUtf8) {
  std::string out;
  append_json_string(out, std::string_view("q\"\x01\xFF", 4));
  EXPECT_EQ(out, "\"q\\\"\\u0001\xEF\xBF\xBD\"");
}

// Plain runs are skipped a word at a time; what needs care must be found
// wherever it falls in a word and in the tail after the last whole word.
TEST(AppendJsonString, EscapesAndReplacesAtEveryOffset) {
  struct Case {
    std::string_view special;
    std::string_view written;
  };
  const Case cases[] = {
      {"\"", "\\\""},
      {"\\", "\\\\"},
      {"\n", "\\n"},
      {"\b", "\\b"},
      {"\f", "\\f"},
      {std::string_view("\0", 1), "\\u0000"},
      {"\x1f", "\\u001f"},
      {"\x7f", "\x7f"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"\xF0\x9F\x94\xA5", "\xF0\x9F\x94\xA5"},
      {"\xFF", "\xEF\xBF\xBD"},
      {"\xE2\x98", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // cut short: each byte alone
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
  };
  for (const auto& c : cases) {
    for (std::size_t before = 0; before < 18; ++before) {
      const std::string prefix(before, 'a');
      const std::string suffix(17 - before, 'z');
      std::string out = "x";
      append_json_string(out, prefix + std::string(c.special) + suffix);
      SCOPED_TRACE(testing::Message() << c.written << " after " << before);
      EXPECT_EQ(out, "x\"" + prefix + std::string(c.written) + suffix + "\"");
    }
  }
}

TEST(ToValidUtf8, KeepsValidTextAndReplacesEachBadByte) {
  EXPECT_EQ(to_valid_utf8("caf\xC3\xA9 \xEF\xBF\xBD"), "caf\xC3\xA9 \xEF\xBF\xBD");
  EXPECT_EQ(to_valid_utf8("a\xC0\xAF" "b\xF4\x90\x80\x80"),
            "a\xEF\xBF\xBD\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(ToValidUtf8, OneReplacementForASequenceCutShort) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a\xE2\x82" "b", "a\uFFFD" "b"},          // three-byte sequence missing its last byte
      {"a\xF0\x9F\x98", "a\uFFFD"},              // four-byte sequence cut by the end of the text
      {"\xE2\x82\xE2\x82\xAC", "\uFFFD\u20AC"},  // a cut sequence followed by a whole one
      {"\xE0\x80\x80", "\uFFFD\uFFFD\uFFFD"},      // overlong: no byte starts a valid prefix
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},      // surrogate
      {"\xF4\x8F\xBF", "\uFFFD"},                // highest plane, cut short
      {"\x80\xBF", "\uFFFD\uFFFD"},              // lone continuation bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(to_valid_utf8(c.in), c.out);
  }
}

TEST(HexBytes, BracketedUpperCasePairs) {
  EXPECT_EQ(hex_byte(0x0A), "0x0A");
  EXPECT_EQ(hex_bytes(std::string_view("\x03\x00\xff", 3)), "[03, 00, FF]");
}

}  // namespace
}  // namespace brimvale
