/*
 * Checks the wording used in decoding failures: how describe_json_value names a JSON value it met,
 * and how four small functions put such a description, a length or a field name into a message.
 * The expected strings are compared whole, including escapes and number formatting.
 */
#include "ipc/decoding_texts.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace brimvale {
namespace {

using nlohmann::json;

TEST(DecodingTexts, DescribesEveryKindOfValueMet) {
  struct Case {
    json met;
    const char* text;
  };
  // Numbers are given as text because the parser settles their kind: 5 stays an integer, while 5e0
  // becomes a float and is shown as 5.0, with a fraction added so the two remain distinguishable.
  const Case cases[] = {
      {json(nullptr), "null"},
      {json(true), "boolean `true`"},
      {json(false), "boolean `false`"},
      {json::parse("5"), "integer `5`"},
      {json::parse("-1"), "integer `-1`"},
      {json::parse("18446744073709551615"), "integer `18446744073709551615`"},
      {json::parse("5.0"), "floating point `5.0`"},
      {json::parse("5e0"), "floating point `5.0`"},
      {json::parse("4.5"), "floating point `4.5`"},
      {json::parse("-0.0"), "floating point `-0.0`"},
      {json::parse("1e21"), "floating point `1000000000000000000000.0`"},
      {json::parse("1e-7"), "floating point `0.0000001`"},
      // Beyond 64 bits the reader holds an integer as a float.
      {json::parse("18446744073709551616"), "floating point `18446744073709552000.0`"},
      {json("12"), "string \"12\""},
      {json("say \"hi\"\\\n"), "string \"say \\\"hi\\\"\\\\\\n\""},
      {json(std::string("a\xff" "b")), "string \"a\xEF\xBF\xBD" "b\""},
      {json::array({1}), "sequence"},
      {json::object({{"a", 1}}), "map"},
  };
  for (const auto& c : cases) {
    // One case holds the byte FF, on which a plain dump would throw.
    SCOPED_TRACE(c.met.dump(-1, ' ', false, json::error_handler_t::replace));
    EXPECT_EQ(describe_json_value(c.met), c.text);
  }
}

TEST(DecodingTexts, FillsTheFourTemplates) {
  // The template does not judge the value; the caller chooses between type and value.
  EXPECT_EQ(invalid_type_text(json("12"), "u16"), "invalid type: string \"12\", expected u16");
  EXPECT_EQ(invalid_value_text(json::parse("70000"), "u16"), "invalid value: integer `70000`, expected u16");
  EXPECT_EQ(invalid_length_text(2, "struct ProbeRequest with 3 elements"),
            "invalid length 2, expected struct ProbeRequest with 3 elements");
  EXPECT_EQ(missing_field_text("ip"), "missing field `ip`");
}

}  // namespace
}  // namespace brimvale
