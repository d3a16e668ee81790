#include "shell/message_envelope.h"

#include <gtest/gtest.h>

namespace brimvale {
namespace {

TEST(CallMessage, WellFormed) {
  CallMessage m = parse_call_message(R"({"id":7,"cmd":"db_query","args":{"request":{"sql":"x"}}})");
  ASSERT_TRUE(m.ok()) << m.error;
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
    SCOPED_TRACE(c.message.substr(0, 40));
    const CallMessage m = parse_call_message(c.message);
    EXPECT_FALSE(m.ok());
    EXPECT_EQ(m.id_json, c.id_json);
    EXPECT_EQ(m.error, c.error);
  }
}

TEST(CallMessage, BracketsInsideStringsDoNotCountAsNesting) {
  const std::string sql = std::string(600, '[') + "\\\"" + std::string(600, '{');
  const CallMessage m = parse_call_message(R"({"id":1,"cmd":"x","args":{"s":")" + sql + R"("}})");
  EXPECT_TRUE(m.ok()) << m.error;
}

TEST(ReplyEnvelope, Forms) {
  EXPECT_EQ(reply_envelope("7", CallOutcome::value("[]")), R"({"id":7,"ok":true,"value":[]})");
  EXPECT_EQ(reply_envelope("7", CallOutcome::value("null")), R"({"id":7,"ok":true,"value":null})");
  EXPECT_EQ(reply_envelope("null", CallOutcome::error_text("Serial error: \"x\"\n")),
            R"({"id":null,"ok":false,"error":"Serial error: \"x\"\n"})");
}

}  // namespace
}  // namespace brimvale
