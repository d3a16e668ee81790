/*
 * Pins the exact message read_arg gives when one named argument of an IPC call cannot be read, and
 * checks a few successful reads beside it. Most tests turn JSON text into a CallArgs with args_of
 * and pass it to error_of, which reduces the outcome to a string, so a failure is compared as one
 * whole text. That text has two layers: an outer part naming the argument and the command, and an
 * inner part holding either a lookup failure or the message of the decoder for the requested type.
 * Changing the wording of either layer breaks these tests.
 */
#include "ipc/arguments.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace brimvale {
namespace {

using nlohmann::json;

// The leading false marks a call whose arguments are JSON and not a bytes payload. json::parse
// throws on malformed text, so a mistyped literal ends the test with an exception before read_arg
// runs.
CallArgs args_of(const char* text) { return {false, json::parse(text)}; }

// Success becomes the empty string, so comparing with a message also fails when the read
// unexpectedly succeeds. T cannot be deduced from the parameters, so callers have to name it.
template <class T>
std::string error_of(std::string_view command, std::string_view key, const CallArgs& args) {
  auto d = read_arg<T>(command, key, args);
  return d.ok() ? std::string() : d.error;
}

TEST(ReadArg, RejectsABytesPayloadBeforeLookingForTheKey) {
  // The object does hold the key, with a number that is no ProbeRequest. Getting the bytes message
  // therefore shows that the flag is tested before both the lookup and the decoding.
  const CallArgs bytes{true, json::object({{"request", 1}})};
  EXPECT_EQ(error_of<ProbeRequest>("serial_probe", "request", bytes),
            "invalid args `request` for command `serial_probe`: command serial_probe expected a value for key "
            "request but the IPC call used a bytes payload");
}

TEST(ReadArg, NamesTheMissingKey) {
  const std::string missing =
      "invalid args `request` for command `serial_probe`: command serial_probe missing required key request";
  // Arguments that are no object at all (null, an array, a string equal to the key) count as
  // lacking the key and give no type error. Request with a capital R does not match either, since
  // keys are compared with their case.
  for (const char* args : {"{}", R"({"Request":{"ip":"h","protocol":"s7"}})", "null", "[1]", R"("request")"}) {
    SCOPED_TRACE(args);
    EXPECT_EQ(error_of<ProbeRequest>("serial_probe", "request", args_of(args)), missing);
  }
  // No conversion between snake case and camel case takes place: session_id does not satisfy
  // sessionId.
  EXPECT_EQ(error_of<std::string>("session_delete", "sessionId", args_of(R"({"session_id":"abc"})")),
            "invalid args `sessionId` for command `session_delete`: command session_delete missing required key "
            "sessionId");
}

TEST(ReadArg, WrapsTheDecodingText) {
  // A key that is present with null goes to the decoder, so the inner text is a type error and not
  // the missing-key message.
  EXPECT_EQ(error_of<ExecuteRequest>("db_execute", "request", args_of(R"({"request":null})")),
            "invalid args `request` for command `db_execute`: invalid type: null, expected struct ExecuteRequest");
  // 70000 is an integer but lies above 65535, the top of u16, so it is an invalid value; a wrong
  // kind of JSON value would be an invalid type. The message does not name the member, start.
  EXPECT_EQ(error_of<ReadDbRequest>("serial_read_db_int", "request",
                                    args_of(R"({"request":{"dbNumber":1,"start":70000}})")),
            "invalid args `request` for command `serial_read_db_int`: invalid value: integer `70000`, expected u16");
  EXPECT_EQ(error_of<bool>("replay_pause", "paused", args_of(R"({"paused":1})")),
            "invalid args `paused` for command `replay_pause`: invalid type: integer `1`, expected a boolean");
  EXPECT_EQ(error_of<double>("replay_seek", "timestamp", args_of(R"({"timestamp":"12"})")),
            "invalid args `timestamp` for command `replay_seek`: invalid type: string \"12\", expected f64");
  EXPECT_EQ(error_of<std::string>("session_delete", "sessionId", args_of(R"({"sessionId":null})")),
            "invalid args `sessionId` for command `session_delete`: invalid type: null, expected a string");
  // The object would pass as a single ExecuteRequest, yet it is not taken as a list of one.
  EXPECT_EQ(error_of<std::vector<ExecuteRequest>>("db_execute_batch", "statements",
                                                   args_of(R"({"statements":{"sql":"x","params":[]}})")),
            "invalid args `statements` for command `db_execute_batch`: invalid type: map, expected a sequence");
}

TEST(ReadArg, ReadsPlainValues) {
  // A whole number is accepted where a double is asked for, though the reverse is refused by the
  // integer decoders.
  EXPECT_EQ(*read_arg<double>("replay_set_speed", "speed", args_of(R"({"speed":2})")).value, 2.0);
  EXPECT_EQ(*read_arg<double>("replay_seek", "timestamp", args_of(R"({"timestamp":12.5})")).value, 12.5);
  EXPECT_EQ(*read_arg<bool>("replay_pause", "paused", args_of(R"({"paused":true})")).value, true);
  // The extra member x is ignored; other keys beside the requested one do not matter.
  EXPECT_EQ(*read_arg<std::string>("session_delete", "sessionId", args_of(R"({"sessionId":"s-1","x":0})")).value,
            "s-1");
  const auto statements =
      read_arg<std::vector<ExecuteRequest>>("db_execute_batch", "statements", args_of(R"({"statements":[]})"));
  // Stops the test on failure, because the next line dereferences the value.
  ASSERT_TRUE(statements.ok());
  EXPECT_TRUE(statements.value->empty());
}

using Reader = std::function<std::string(const CallArgs&)>;

// Hides the record type behind one function signature, so that readers of different records fit in
// a single table. Command and key are fixed, which leaves the struct name as the varying part of
// the message.
template <class T>
Reader reader_of() {
  return [](const CallArgs& a) { return error_of<T>("cmd", "request", a); };
}

// Every record's reader is reached through read_arg: the record named in the
// type text shows which reader ran.
TEST(ReadArg, ReachesTheReaderOfEveryRecord) {
  struct Case {
    Reader read;
    const char* record;
  };
  const Case cases[] = {
      {reader_of<ConnectRequest>(), "ConnectRequest"},
      {reader_of<ProbeRequest>(), "ProbeRequest"},
      {reader_of<ReadDbRequest>(), "ReadDbRequest"},
      {reader_of<WriteDbRequest>(), "WriteDbRequest"},
      {reader_of<WriteDbRealRequest>(), "WriteDbRealRequest"},
      {reader_of<WriteDbBoolRequest>(), "WriteDbBoolRequest"},
      {reader_of<WriteCoilRequest>(), "WriteCoilRequest"},
      {reader_of<WriteRegisterRequest>(), "WriteRegisterRequest"},
      {reader_of<ScanRequest>(), "ScanRequest"},
      {reader_of<ReplayStartRequest>(), "ReplayStartRequest"},
      {reader_of<QueryRequest>(), "QueryRequest"},
      {reader_of<ExecuteRequest>(), "ExecuteRequest"},
      {reader_of<StartSessionRequest>(), "StartSessionRequest"},
      {reader_of<StopSessionRequest>(), "StopSessionRequest"},
      {reader_of<MarkEventRequest>(), "MarkEventRequest"},
      {reader_of<ImportArtisanRequest>(), "ImportArtisanRequest"},
      {reader_of<ExportAlogRequest>(), "ExportAlogRequest"},
      {reader_of<ExportCsvRequest>(), "ExportCsvRequest"},
      {reader_of<AiRecommendRequest>(), "AiRecommendRequest"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    // false is neither an object nor an array, the two forms a record can take, so each reader
    // refuses it before looking at any member and names its own struct.
    EXPECT_EQ(c.read(args_of(R"({"request":false})")),
              std::string("invalid args `request` for command `cmd`: invalid type: boolean `false`, expected struct ") +
                  c.record);
  }
}

TEST(ReadArg, GivesTheDecodedRecord) {
  const auto probe = read_arg<ProbeRequest>(
      "serial_probe", "request", args_of(R"({"request":{"ip":"10.0.0.5","protocol":"modbus","port":1502}})"));
  ASSERT_TRUE(probe.ok()) << probe.error;
  EXPECT_EQ(probe.value->ip, "10.0.0.5");
  EXPECT_EQ(probe.value->port, 1502);
}

}  // namespace
}  // namespace brimvale
