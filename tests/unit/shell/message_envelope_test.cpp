/*
 * Checks both directions of the message format between page and application. parse_call_message
 * turns JSON text into an id, a command and arguments, or into an error text with whatever id
 * could be read. reply_envelope then puts such an id together with the outcome of the call. Many
 * cases fix what counts as valid JSON at the edges: encoding, nesting depth, number range and
 * trailing bytes.
 */
#include "shell/message_envelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace brimvale {
namespace {

TEST(CallMessage, WellFormed) {
  CallMessage m = parse_call_message(R"({"id":7,"cmd":"db_query","args":{"request":{"sql":"x"}}})");
  ASSERT_TRUE(m.ok()) << m.error;
  // The id is kept as JSON text and not as a plain value, so a string id keeps its quotes, as
  // "a-1" does below. It can then go into the reply unchanged, whatever its type.
  EXPECT_EQ(m.id_json, "7");
  EXPECT_EQ(m.command, "db_query");
  EXPECT_EQ(m.args["request"]["sql"], "x");

  m = parse_call_message(R"({"cmd":"serial_list_ports","id":"a-1"})");
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m.id_json, "\"a-1\"");
  EXPECT_EQ(m.args, nlohmann::json::object());  // no args: no parameters
}

TEST(CallMessage, DuplicateKeysKeepTheLastValue) {
  const CallMessage m = parse_call_message(R"({"id":1,"cmd":"x","args":{"sessionId":"a","sessionId":"b"}})");
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m.args["sessionId"], "b");
}

TEST(CallMessage, Malformed) {
  // The checks run in order: valid JSON, an object, an id, a command. Once the id is known the
  // error carries it, as the rows with id 3 show; before that it is null, and an id of null counts
  // as missing. The byte FF never occurs in UTF-8, ED A0 80 would encode a surrogate, and a raw
  // tab inside a string has to be escaped in JSON.
  struct Case {
    std::string message;
    std::string id_json;
    std::string error;
  } cases[] = {
      {"", "null", "Invalid IPC message: not valid JSON"},
      {"{", "null", "Invalid IPC message: not valid JSON"},
      {"not json", "null", "Invalid IPC message: not valid JSON"},
      {"{\"id\":1,\"cmd\":\"x\"} trailing", "null", "Invalid IPC message: not valid JSON"},
      {"{\"id\":1,\"cmd\":\"\xff\"}", "null", "Invalid IPC message: not valid JSON"},
      {"{\"id\":1,\"cmd\":\"x\",\"args\":{\"s\":\"\xed\xa0\x80\"}}", "null", "Invalid IPC message: not valid JSON"},
      {"{\"id\":1,\"cmd\":\"x\",\"args\":{\"s\":\"a\tb\"}}", "null", "Invalid IPC message: not valid JSON"},
      {"[1,2]", "null", "Invalid IPC message: expected an object with id, cmd and args"},
      {"42", "null", "Invalid IPC message: expected an object with id, cmd and args"},
      {R"({"cmd":"db_query"})", "null", "Invalid IPC message: missing id"},
      {R"({"id":null,"cmd":"db_query"})", "null", "Invalid IPC message: missing id"},
      {R"({"id":3})", "3", "Invalid IPC message: missing cmd"},
      {R"({"id":3,"cmd":5})", "3", "Invalid IPC message: missing cmd"},
      {std::string(600, '[') + std::string(600, ']'), "null",
       "Invalid IPC message: nested deeper than 512 levels"},
  };
  for (const Case& c : cases) {
    // Shortened because the nesting case is 1,200 characters long.
    SCOPED_TRACE(c.message.substr(0, 40));
    const CallMessage m = parse_call_message(c.message);
    EXPECT_FALSE(m.ok());
    EXPECT_EQ(m.id_json, c.id_json);
    EXPECT_EQ(m.error, c.error);
  }
}

// Numbers at the edges of doubles: too small reads as zero keeping its sign,
// too large is refused; a byte-order mark or anything after the message
// (even behind a NUL) is refused too.
TEST(CallMessage, NumbersAtTheEdgesOfDoubles) {
  const auto with = [](const std::string& number) { return R"({"id":1,"cmd":"x","args":{"v":)" + number + "}}"; };
  // With 400 zeros, "1" followed by them is 1e400 and too large, yet the same digits with "e-400"
  // are exactly 1. Behind "-0." they push the final 1 so far down that it reads as negative zero.
  const std::string zeros(400, '0');
  // Zero stays zero whatever its exponent, so "0e999999" is accepted, while "0.0001" with a huge
  // exponent is not. The NUL is appended as a std::string because a plain literal would end at it.
  struct Case {
    std::string message;
    std::optional<double> value;  // nullopt: refused
  } cases[] = {
      {with("1e-400"), 0.0},
      {with("-1e-400"), -0.0},
      {with("1e-99999999999999999999"), 0.0},
      {with("-0." + zeros + "1"), -0.0},
      {with("2e-324"), 0.0},                                        // below half the least subnormal
      {with("2.4703282292062327e-324"), 0.0},                       // just below that half
      {with("2.4703282292062328e-324"), 4.9406564584124654e-324},  // just above: the least subnormal
      {with("4.9406564584124654e-324"), 4.9406564584124654e-324},
      {with("1e-310"), 1e-310},
      {with("-2.2250738585072014e-308"), -2.2250738585072014e-308},
      {with("-0.0"), -0.0},
      {with("0e999999"), 0.0},
      {with("-0e-999999"), -0.0},
      {with("1" + zeros + "e-400"), 1.0},
      {with("1.7976931348623157e308"), 1.7976931348623157e308},
      {with("1.7976931348623159e308"), std::nullopt},  // rounds past the largest double
      {with("1e400"), std::nullopt},
      {with("-1e400"), std::nullopt},
      {with("1" + zeros), std::nullopt},
      {with("0.0001e99999999999999999999"), std::nullopt},
      {"\xEF\xBB\xBF" + with("1"), std::nullopt},
      {with("1") + std::string(1, '\0'), std::nullopt},
      {with("1") + std::string(1, '\0') + R"({"id":2,"cmd":"y"})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.substr(0, 60));
    const CallMessage m = parse_call_message(c.message);
    if (!c.value) {
      EXPECT_FALSE(m.ok());
      EXPECT_EQ(m.error, "Invalid IPC message: not valid JSON");
      continue;
    }
    if (!m.ok()) {
      // Records the failure and moves on, so the remaining rows still run and the arguments of a
      // refused message are not read.
      ADD_FAILURE() << m.error;
      continue;
    }
    // Each accepted number is written with a point or an exponent, so it has to stay a float even
    // when its value is whole.
    EXPECT_TRUE(m.args["v"].is_number_float());
    const double v = m.args["v"].get<double>();
    EXPECT_EQ(v, *c.value);
    // Positive and negative zero compare equal, so the sign needs a check of its own.
    EXPECT_EQ(std::signbit(v), std::signbit(*c.value));
  }
}

TEST(CallMessage, BracketsInsideStringsDoNotCountAsNesting) {
  // Either run of 600 would exceed the limit of 512 levels if it were counted. The escaped quote
  // between them must not end the string, or the braces after it would look like nesting.
  const std::string sql = std::string(600, '[') + "\\\"" + std::string(600, '{');
  const CallMessage m = parse_call_message(R"({"id":1,"cmd":"x","args":{"s":")" + sql + R"("}})");
  EXPECT_TRUE(m.ok()) << m.error;
}

// A long roast's data points arrive as one long string among the arguments;
// numbers keep their kinds (an integer stays an integer for the binding).
TEST(CallMessage, ValuesReadBackAsSent) {
  std::string points = "[";
  // The first row is "[0.25,201.5,null]", and later ones start with a comma, which makes the whole
  // a valid JSON array inside the string.
  for (int i = 0; i < 20000; ++i) points += (i ? ",[" : "[") + std::to_string(i) + ".25,201.5,null]";
  points += "]";
  // The largest unsigned 64-bit number is included because neither a signed integer nor a double
  // can hold it exactly.
  const nlohmann::json args = {{"params", {points, "\u00e9 \"\\ \n", 1200, -3, 2.5, 18446744073709551615ull, nullptr}}};
  const CallMessage m = parse_call_message(nlohmann::json{{"id", 9}, {"cmd", "db_execute"}, {"args", args}}.dump());
  ASSERT_TRUE(m.ok()) << m.error;
  EXPECT_EQ(m.args, args);
  // 1200 goes in as a signed int and is read back as unsigned. nlohmann compares numbers by value,
  // so the equality above does not check the kinds and these lines do.
  EXPECT_TRUE(m.args["params"][2].is_number_unsigned());
  EXPECT_TRUE(m.args["params"][3].is_number_integer());
  EXPECT_TRUE(m.args["params"][4].is_number_float());
}

TEST(ReplyEnvelope, Forms) {
  // The value is JSON text and goes in without quotes, while an error text is quoted and escaped
  // as a string. An id of "null" answers a message whose id could not be read.
  EXPECT_EQ(reply_envelope("7", CallOutcome::value("[]")), R"({"id":7,"ok":true,"value":[]})");
  EXPECT_EQ(reply_envelope("7", CallOutcome::value("null")), R"({"id":7,"ok":true,"value":null})");
  EXPECT_EQ(reply_envelope("null", CallOutcome::error_text("Serial error: \"x\"\n")),
            R"({"id":null,"ok":false,"error":"Serial error: \"x\"\n"})");
}

}  // namespace
}  // namespace brimvale
