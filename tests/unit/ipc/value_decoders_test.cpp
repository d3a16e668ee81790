/*
 * Feeds JSON to ValueDecoder for each field type and checks either the decoded value or the exact
 * refusal text. A table covers acceptance and refusal: error_of turns a decode into a string, and
 * one loop compares that string with the row's expectation. The later tests cover what a message
 * cannot show, namely converted numbers, rounding to single precision and JSON values kept whole.
 * The last one checks the nesting limit on both arrays and objects.
 */
#include "ipc/value_decoders.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace brimvale {
namespace {

using nlohmann::json;

// Every instantiation has the same signature whatever T is, which lets the table store it as a
// plain function pointer. Success maps to an empty string, so a refusal has to carry a message to
// be told apart from it.
template <class T>
std::string error_of(const json& j) {
  auto d = ValueDecoder<T>::decode(j);
  return d.ok() ? "" : d.error;
}

// One row per (type, input): the failure text, or "" when accepted.
struct Case {
  // Used only as a label in the trace; the function pointer below decides which type is decoded.
  const char* type;
  std::string (*decode)(const json&);
  const char* input;
  const char* error;
};

// "Invalid type" means the wrong kind of JSON, "invalid value" the right kind out of range.
// Integer fields refuse 4.0 and 5e0 although they are whole, while f64 and f32 accept integers.
// Integers beyond 64 bits are parsed as doubles, so 18446744073709551616 is reported as a floating
// point type error, whereas -9223372036854775808 still fits and fails on range. An optional
// accepts null and otherwise gives the inner type's message. A list reports its first bad element:
// [1,2,300,-1] names 300, not -1.
const Case kCases[] = {
    {"text", error_of<std::string>, R"("")", ""},
    {"text", error_of<std::string>, "5", "invalid type: integer `5`, expected a string"},
    {"text", error_of<std::string>, "null", "invalid type: null, expected a string"},
    {"text", error_of<std::string>, R"({"a":1})", "invalid type: map, expected a string"},
    {"u8", error_of<std::uint8_t>, "0", ""},
    {"u8", error_of<std::uint8_t>, "255", ""},
    {"u8", error_of<std::uint8_t>, "256", "invalid value: integer `256`, expected u8"},
    {"u8", error_of<std::uint8_t>, "-1", "invalid value: integer `-1`, expected u8"},
    {"u8", error_of<std::uint8_t>, "4.0", "invalid type: floating point `4.0`, expected u8"},
    {"u8", error_of<std::uint8_t>, "4.5", "invalid type: floating point `4.5`, expected u8"},
    {"u16", error_of<std::uint16_t>, "65535", ""},
    {"u16", error_of<std::uint16_t>, "65536", "invalid value: integer `65536`, expected u16"},
    {"u16", error_of<std::uint16_t>, "5.0", "invalid type: floating point `5.0`, expected u16"},
    {"u16", error_of<std::uint16_t>, "5e0", "invalid type: floating point `5.0`, expected u16"},
    {"u16", error_of<std::uint16_t>, R"("12")", "invalid type: string \"12\", expected u16"},
    {"u16", error_of<std::uint16_t>, "true", "invalid type: boolean `true`, expected u16"},
    {"u16", error_of<std::uint16_t>, "[1]", "invalid type: sequence, expected u16"},
    {"u32", error_of<std::uint32_t>, "4294967295", ""},
    {"u32", error_of<std::uint32_t>, "4294967296", "invalid value: integer `4294967296`, expected u32"},
    {"u32", error_of<std::uint32_t>, "-1", "invalid value: integer `-1`, expected u32"},
    {"u64", error_of<std::uint64_t>, "18446744073709551615", ""},
    {"u64", error_of<std::uint64_t>, "18446744073709551616",
     "invalid type: floating point `18446744073709552000.0`, expected u64"},
    {"u64", error_of<std::uint64_t>, "-9223372036854775808",
     "invalid value: integer `-9223372036854775808`, expected u64"},
    {"i16", error_of<std::int16_t>, "-32768", ""},
    {"i16", error_of<std::int16_t>, "32767", ""},
    {"i16", error_of<std::int16_t>, "32768", "invalid value: integer `32768`, expected i16"},
    {"i16", error_of<std::int16_t>, "-32769", "invalid value: integer `-32769`, expected i16"},
    {"i16", error_of<std::int16_t>, "-9223372036854775809",
     "invalid type: floating point `-9223372036854776000.0`, expected i16"},
    {"f64", error_of<double>, "2", ""},
    {"f64", error_of<double>, "-2", ""},
    {"f64", error_of<double>, "1e300", ""},
    {"f64", error_of<double>, R"("2")", "invalid type: string \"2\", expected f64"},
    {"f64", error_of<double>, "null", "invalid type: null, expected f64"},
    {"f32", error_of<float>, "21", ""},
    {"f32", error_of<float>, "false", "invalid type: boolean `false`, expected f32"},
    {"bool", error_of<bool>, "true", ""},
    {"bool", error_of<bool>, "1", "invalid type: integer `1`, expected a boolean"},
    {"bool", error_of<bool>, R"("true")", "invalid type: string \"true\", expected a boolean"},
    {"optional u8", error_of<std::optional<std::uint8_t>>, "null", ""},
    {"optional u8", error_of<std::optional<std::uint8_t>>, "256", "invalid value: integer `256`, expected u8"},
    {"list", error_of<std::vector<json>>, "[]", ""},
    {"list", error_of<std::vector<json>>, R"([1,"a",null,true,[],{}])", ""},
    {"list", error_of<std::vector<json>>, "null", "invalid type: null, expected a sequence"},
    {"list", error_of<std::vector<json>>, R"({"0":1})", "invalid type: map, expected a sequence"},
    {"list of u8", error_of<std::vector<std::uint8_t>>, "[1,2,300,-1]", "invalid value: integer `300`, expected u8"},
};

TEST(ValueDecoders, AcceptOrRefuseWithTheExactText) {
  for (const auto& c : kCases) {
    // All rows share one assertion, so the trace is what tells which row failed.
    SCOPED_TRACE(std::string(c.type) + " <- " + c.input);
    EXPECT_EQ(c.decode(json::parse(c.input)), c.error);
  }
}

TEST(ValueDecoders, NumbersConvertToTheFieldType) {
  EXPECT_EQ(*ValueDecoder<double>::decode(json::parse("2")).value, 2.0);
  EXPECT_EQ(*ValueDecoder<double>::decode(json::parse("-7")).value, -7.0);
  // A double cannot hold 2^64 - 1, so both sides round to 2^64.
  EXPECT_EQ(*ValueDecoder<double>::decode(json::parse("18446744073709551615")).value, 18446744073709551615.0);
  EXPECT_EQ(*ValueDecoder<std::int16_t>::decode(json::parse("-32768")).value, -32768);
  // Equality here needs a purely integer path, because passing through double would give 2^64, one
  // past the maximum.
  EXPECT_EQ(*ValueDecoder<std::uint64_t>::decode(json::parse("18446744073709551615")).value,
            std::numeric_limits<std::uint64_t>::max());
  // An integer built in code is held signed even when positive.
  EXPECT_EQ(*ValueDecoder<std::uint16_t>::decode(json(std::int64_t{7})).value, 7);
}

TEST(ValueDecoders, F32TakesTheNearestSinglePrecisionValue) {
  EXPECT_EQ(*ValueDecoder<float>::decode(json::parse("21")).value, 21.0f);
  EXPECT_EQ(*ValueDecoder<float>::decode(json::parse("0.1")).value, 0.1f);
  // 2^24 + 1 ties to the even neighbour, straight from the integer.
  EXPECT_EQ(*ValueDecoder<float>::decode(json::parse("16777217")).value, 16777216.0f);
  // This decimal lies slightly above FLT_MAX but less than half a step away, so it rounds down
  // instead of overflowing.
  EXPECT_EQ(*ValueDecoder<float>::decode(json::parse("3.4028235e38")).value, FLT_MAX);
  // A number too large for single precision is accepted and becomes infinity with its sign kept;
  // it is not refused.
  EXPECT_EQ(*ValueDecoder<float>::decode(json::parse("-1e39")).value, -std::numeric_limits<float>::infinity());
  EXPECT_EQ(*ValueDecoder<float>::decode(json::parse("1e300")).value, std::numeric_limits<float>::infinity());
}

TEST(ValueDecoders, NearestFloatRoundsAtTheTopOfTheRange) {
  // Halfway between FLT_MAX, 0x1.fffffep127, and 2^128, the next step if the exponent had room.
  // FLT_MAX has an odd significand, so the tie goes to the even side, which is infinity.
  const double half_spacing_above_max = 0x1.ffffffp127;
  // The largest double below the tie must still round down, which pins the boundary to a single
  // double.
  EXPECT_EQ(nearest_float(std::nextafter(half_spacing_above_max, 0.0)), FLT_MAX);
  EXPECT_EQ(nearest_float(half_spacing_above_max), std::numeric_limits<float>::infinity());
  EXPECT_EQ(nearest_float(-half_spacing_above_max), -std::numeric_limits<float>::infinity());
  // Far less than half the smallest subnormal float, about 1.4e-45, so it becomes zero.
  EXPECT_EQ(nearest_float(1e-50), 0.0f);
}

// A depth of 3 gives [[[]]], with the innermost array empty and counted as a level. Depth must be
// at least 1, since empty text does not parse.
json nested_arrays(std::size_t depth) {
  return json::parse(std::string(depth, '[') + std::string(depth, ']'));
}

TEST(ValueDecoders, JsonValueIsKeptUnchanged) {
  const json value = json::parse(R"({"b":[1,2.5,"x",null,true,{"c":{}}],"a":-3})");
  EXPECT_EQ(*ValueDecoder<json>::decode(value).value, value);
  // The limit is inclusive: exactly this many levels pass, and one more is refused in the next
  // test.
  EXPECT_TRUE(ValueDecoder<json>::decode(nested_arrays(kMaxJsonNestingDepth)).ok());
}

TEST(ValueDecoders, JsonValueNestedTooDeepIsRefusedWithoutExhaustingTheStack) {
  const std::string error = "invalid value: sequence, expected a JSON value nested at most 128 levels deep";
  EXPECT_EQ(error_of<json>(nested_arrays(kMaxJsonNestingDepth + 1)), error);
  // The check has to stop at the limit. Recursing to the bottom first would take a million stack
  // frames.
  EXPECT_EQ(error_of<json>(nested_arrays(1'000'000)), error);
  json deep_object = json::parse(R"({"k":{"k":{}}})");
  // The inner braces form a key and value pair, so each turn wraps the value in one more object: 3
  // levels grow to 203, well past 128. Moving avoids copying the whole tree on each turn.
  for (int i = 0; i < 200; ++i) deep_object = json{{"k", std::move(deep_object)}};
  EXPECT_EQ(error_of<json>(deep_object),
            "invalid value: map, expected a JSON value nested at most 128 levels deep");
}

}  // namespace
}  // namespace brimvale
