/*
 * Tests the decoders that turn a parsed JSON value into a request record, on both accepted input
 * and the exact text of a refusal. The first tests fix the behaviour of nlohmann's parser that the
 * decoders depend on, such as member order and number kinds. A large table then pairs input with
 * its expected failure text, using error_of to give differently typed decoders one signature. The
 * remaining tests use decode_ok to obtain a record and look at its fields. A record may arrive as
 * an object or as an array with one element per field, and both forms are covered throughout.
 */
#include "ipc/request_decoders.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace brimvale {
namespace {

using nlohmann::json;

using ErrorOf = std::function<std::string(const json&)>;

// Wraps a decoder in a function that yields its failure text, or an empty string on success. T is
// deduced from the pointer, and the wrapper drops it from the type, so one table can hold decoders
// of many records.
template <class T>
ErrorOf error_of(Decoded<T> (*decode)(const json&)) {
  // The pointer is captured by value, so the returned function may be stored in a table and called
  // later.
  return [decode](const json& j) {
    auto d = decode(j);
    return d.ok() ? std::string() : d.error;
  };
}

// Parses, decodes and hands back the record for tests that expect success. Malformed JSON in text
// throws from json::parse and so fails differently from a refused record.
template <class T>
T decode_ok(Decoded<T> (*decode)(const json&), const char* text) {
  auto d = decode(json::parse(text));
  // A fatal ASSERT is not possible in a function that returns a value, so the failure is recorded
  // with its input and the test carries on.
  EXPECT_TRUE(d.ok()) << text << ": " << d.error;
  // After a failure the caller gets a default record, which avoids dereferencing an absent value;
  // later expectations in the same test may then fail as a consequence.
  return d.ok() ? std::move(*d.value) : T{};
}

// ---- the reader facts the convention is built on ----

TEST(JsonReader, KeepsTheLastValueOfAKeyGivenTwice) {
  // The parser merges the repeated key before any decoder sees the value, leaving two members from
  // three in the text. A decoder therefore has no means of detecting or refusing a duplicate.
  const json j = json::parse(R"({"start":"x","dbNumber":1,"start":5})");
  EXPECT_EQ(j.size(), 2u);
  // The string "x" would be a type error for start, but the later 5 has already replaced it.
  EXPECT_EQ(decode_ok(deserialize_read_db_request, R"({"start":"x","dbNumber":1,"start":5})").start, 5);
  // The same members the other way round: now the string comes last, survives and causes the
  // refusal, although a valid 5 stood first.
  EXPECT_EQ(error_of(deserialize_read_db_request)(json::parse(R"({"start":5,"dbNumber":1,"start":"x"})")),
            "invalid type: string \"x\", expected u16");
}

TEST(JsonReader, HoldsMembersInAscendingByteOrder) {
  // The members are written out of order on purpose. Sorting by bytes puts the empty key first,
  // capitals before small letters, and the accented letter, whose UTF-8 form starts with C3, last.
  const json j = json::parse(R"({"b":1,"\u00e9":2,"Z":3,"a":4,"":5})");
  std::string order;
  // Each key is preceded by a bar, so the empty key shows up as the first of two bars in a row.
  // Since decoders go through members in this order, it decides which of several wrong members is
  // reported.
  for (const auto& [key, value] : j.items()) order += "|" + key;
  EXPECT_EQ(order, "||Z|a|b|\xC3\xA9");
}

TEST(JsonReader, KeepsIntegersAndFloatsApart) {
  // The kind follows from how the number is written and not from its value: a fraction or an
  // exponent makes it a float, so 5.0 and 5e0 are floats although they are whole. The integer
  // decoders refuse floats by kind.
  EXPECT_TRUE(json::parse("5").is_number_unsigned());
  EXPECT_TRUE(json::parse("-5").is_number_integer());
  EXPECT_TRUE(json::parse("5.0").is_number_float());
  EXPECT_TRUE(json::parse("5e0").is_number_float());
  // One above the largest unsigned and one below the lowest signed 64-bit integer. Neither fits an
  // integer kind, so the parser falls back to a float, and an integer field later reports such a
  // number as a wrong type and not as out of range.
  EXPECT_TRUE(json::parse("18446744073709551616").is_number_float());
  EXPECT_TRUE(json::parse("-9223372036854775809").is_number_float());
}

TEST(JsonReader, RefusesTextThatIsNotJsonWithoutCrashing) {
  // One sample for each way of being invalid: a byte that is not UTF-8, a number too large for a
  // double, text that ends early, a missing colon and a leading zero.
  for (const char* text : {"\"\xff\"", "1e400", "[1,", "{\"a\" 1}", "01"}) {
    SCOPED_TRACE(text);
    // Passing false as the third argument turns exceptions off; the parser then returns a
    // discarded value, which has to be tested for before use.
    EXPECT_TRUE(json::parse(text, nullptr, false).is_discarded());
  }
  // A million levels parse successfully, so the library itself imposes no limit on depth. Code
  // that recurses into a parsed value must bring its own bound, as the decoder of params does with
  // 128 levels.
  const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
  EXPECT_FALSE(json::parse(deep, nullptr, false).is_discarded());
}

// ---- every record: its two names ----

TEST(RequestDecoders, NameTheRecordWhenTheValueIsNoObjectOrArray) {
  // One row per record, with the two facts its top-level messages reveal: the struct name, and the
  // number of positions in its array form.
  struct Case {
    ErrorOf decode;
    const char* name;
    // Counts optional fields as well, since the array form needs a place for each field, filled
    // with null when there is no value.
    int fields;
  };
  const Case cases[] = {
      {error_of(deserialize_connect_request), "ConnectRequest", 8},
      {error_of(deserialize_probe_request), "ProbeRequest", 3},
      {error_of(deserialize_read_db_request), "ReadDbRequest", 2},
      {error_of(deserialize_write_db_request), "WriteDbRequest", 3},
      {error_of(deserialize_write_db_real_request), "WriteDbRealRequest", 3},
      {error_of(deserialize_write_db_bool_request), "WriteDbBoolRequest", 4},
      {error_of(deserialize_write_coil_request), "WriteCoilRequest", 3},
      {error_of(deserialize_write_register_request), "WriteRegisterRequest", 3},
      {error_of(deserialize_scan_request), "ScanRequest", 9},
      {error_of(deserialize_replay_start_request), "ReplayStartRequest", 2},
      {error_of(deserialize_query_request), "QueryRequest", 2},
      {error_of(deserialize_execute_request), "ExecuteRequest", 2},
      {error_of(deserialize_start_session_request), "StartSessionRequest", 10},
      {error_of(deserialize_stop_session_request), "StopSessionRequest", 20},
      {error_of(deserialize_mark_event_request), "MarkEventRequest", 7},
      {error_of(deserialize_import_artisan_request), "ImportArtisanRequest", 1},
      {error_of(deserialize_export_alog_request), "ExportAlogRequest", 2},
      {error_of(deserialize_export_csv_request), "ExportCsvRequest", 2},
      {error_of(deserialize_ai_recommend_request), "AiRecommendRequest", 4},
      {error_of(deserialize_bean_input), "BeanInput", 5},
      {error_of(deserialize_roaster_input), "RoasterInput", 4},
  };
  // Four scalar kinds must be refused by type and an empty array by length. No element exists to
  // be wrong in the empty array, so the length error is the first thing found and shows the field
  // count.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    EXPECT_EQ(c.decode(json(nullptr)), "invalid type: null, expected struct " + name);
    EXPECT_EQ(c.decode(json(true)), "invalid type: boolean `true`, expected struct " + name);
    EXPECT_EQ(c.decode(json(7)), "invalid type: integer `7`, expected struct " + name);
    EXPECT_EQ(c.decode(json("x")), "invalid type: string \"x\", expected struct " + name);
    // The noun follows the count: ImportArtisanRequest has a single field and says "1 element",
    // the others use the plural.
    EXPECT_EQ(c.decode(json::array()), "invalid length 0, expected struct " + name + " with " +
                                           std::to_string(c.fields) + (c.fields == 1 ? " element" : " elements"));
  }
}

// ---- the cases, by record: input text and failure text ("" = decodes) ----

struct Case {
  // Goes into the trace of a failure, which is how a row is found again among many that share a
  // decoder.
  const char* label;
  ErrorOf decode;
  // Complete JSON text and not a built value, so that number kinds and member order come from the
  // parser as they do in real input.
  const char* input;
  const char* error;
};

// For objects, two rules decide which error is reported. Members that are present are decoded
// first, in byte order of their keys: with baudRate -1 and port 70000 both wrong, baudRate is
// named. Absent required fields are looked for afterwards, in declaration order, so {"port":70000}
// complains about port and not about portName. Undeclared keys are skipped whatever they hold, and
// a key that differs in case is undeclared. An optional field accepts null; a required one refuses
// it as a wrong type.
const Case kCases[] = {
    // ConnectRequest
    {"minimal connect", error_of(deserialize_connect_request), R"({"portName":"","baudRate":0,"protocol":"s7"})", ""},
    {"connect as full array", error_of(deserialize_connect_request),
     R"(["COM1",9600,"s7",null,null,null,null,null])", ""},
    {"connect array one short", error_of(deserialize_connect_request), R"(["COM1",9600,"s7",null,null,null,null])",
     "invalid length 7, expected struct ConnectRequest with 8 elements"},
    {"connect array one long", error_of(deserialize_connect_request),
     R"(["COM1",9600,"s7",null,null,null,null,null,"extra"])",
     "invalid length 9, expected fewer elements in array"},
    {"element error before length error", error_of(deserialize_connect_request), R"(["COM1","9600"])",
     "invalid type: string \"9600\", expected u32"},
    {"registerMap as object", error_of(deserialize_connect_request),
     R"({"portName":"","baudRate":0,"protocol":"s7","registerMap":{"protocol":"s7"}})",
     "invalid type: map, expected a string"},
    {"registerMap as JSON text", error_of(deserialize_connect_request),
     R"({"portName":"","baudRate":0,"protocol":"s7","registerMap":"{\"protocol\":\"s7\"}"})", ""},
    {"baudRate above u32", error_of(deserialize_connect_request),
     R"({"portName":"","baudRate":4294967296,"protocol":"s7"})",
     "invalid value: integer `4294967296`, expected u32"},
    {"port negative", error_of(deserialize_connect_request), R"({"portName":"","baudRate":0,"protocol":"s7","port":-1})",
     "invalid value: integer `-1`, expected u16"},
    {"first wrong member in byte order", error_of(deserialize_connect_request),
     R"({"port":70000,"portName":"","baudRate":-1,"protocol":"s7"})", "invalid value: integer `-1`, expected u32"},
    {"then the next", error_of(deserialize_connect_request),
     R"({"port":70000,"portName":"","baudRate":9600,"protocol":"s7"})",
     "invalid value: integer `70000`, expected u16"},
    {"member error before missing key", error_of(deserialize_connect_request), R"({"port":70000})",
     "invalid value: integer `70000`, expected u16"},
    {"missing keys in declaration order", error_of(deserialize_connect_request), R"({"protocol":"s7"})",
     "missing field `portName`"},
    {"pollIntervalMs as float", error_of(deserialize_connect_request),
     R"({"portName":"","baudRate":0,"protocol":"s7","pollIntervalMs":1000.0})",
     "invalid type: floating point `1000.0`, expected u64"},
    {"pollIntervalMs beyond 64 bits", error_of(deserialize_connect_request),
     R"({"portName":"","baudRate":0,"protocol":"s7","pollIntervalMs":18446744073709551616})",
     "invalid type: floating point `18446744073709552000.0`, expected u64"},
    {"key in another case is undeclared", error_of(deserialize_connect_request),
     R"({"portname":"","baudRate":0,"protocol":"s7"})", "missing field `portName`"},
    // ProbeRequest
    {"probe without port", error_of(deserialize_probe_request), R"({"ip":"10.0.0.5","protocol":"s7"})", ""},
    {"probe two-element array", error_of(deserialize_probe_request), R"(["10.0.0.5","s7"])",
     "invalid length 2, expected struct ProbeRequest with 3 elements"},
    {"probe without ip", error_of(deserialize_probe_request), R"({"protocol":"s7"})", "missing field `ip`"},
    {"probe port as text", error_of(deserialize_probe_request), R"({"ip":"h","protocol":"s7","port":"102"})",
     "invalid type: string \"102\", expected u16"},
    // ReadDbRequest
    {"start above u16", error_of(deserialize_read_db_request), R"({"dbNumber":1,"start":70000})",
     "invalid value: integer `70000`, expected u16"},
    {"start as text", error_of(deserialize_read_db_request), R"({"dbNumber":1,"start":"12"})",
     "invalid type: string \"12\", expected u16"},
    {"start as whole float", error_of(deserialize_read_db_request), R"({"dbNumber":1,"start":5.0})",
     "invalid type: floating point `5.0`, expected u16"},
    {"start with exponent", error_of(deserialize_read_db_request), R"({"dbNumber":1,"start":5e0})",
     "invalid type: floating point `5.0`, expected u16"},
    {"dbnumber in lower case", error_of(deserialize_read_db_request), R"({"dbnumber":1,"start":0})",
     "missing field `dbNumber`"},
    // WriteDbRequest and WriteRegisterRequest
    {"i16 lowest", error_of(deserialize_write_db_request), R"({"dbNumber":1,"start":0,"value":-32768})", ""},
    {"i16 highest", error_of(deserialize_write_db_request), R"({"dbNumber":1,"start":0,"value":32767})", ""},
    {"i16 above", error_of(deserialize_write_db_request), R"({"dbNumber":1,"start":0,"value":32768})",
     "invalid value: integer `32768`, expected i16"},
    {"register lowest", error_of(deserialize_write_register_request), R"({"address":0,"value":-32768})", ""},
    {"register highest", error_of(deserialize_write_register_request), R"({"address":0,"value":32767})", ""},
    {"register above", error_of(deserialize_write_register_request), R"({"address":0,"value":32768})",
     "invalid value: integer `32768`, expected i16"},
    {"register unitId above u8", error_of(deserialize_write_register_request),
     R"({"address":0,"value":1,"unitId":256})", "invalid value: integer `256`, expected u8"},
    // WriteDbRealRequest
    {"real as text", error_of(deserialize_write_db_real_request), R"({"dbNumber":1,"start":0,"value":"1.5"})",
     "invalid type: string \"1.5\", expected f32"},
    // WriteDbBoolRequest
    {"bitOffset 9 passes", error_of(deserialize_write_db_bool_request),
     R"({"dbNumber":1,"byteOffset":0,"bitOffset":9,"value":true})", ""},
    {"bitOffset 256", error_of(deserialize_write_db_bool_request),
     R"({"dbNumber":1,"byteOffset":0,"bitOffset":256,"value":true})", "invalid value: integer `256`, expected u8"},
    {"bool as number", error_of(deserialize_write_db_bool_request),
     R"({"dbNumber":1,"byteOffset":0,"bitOffset":0,"value":1})", "invalid type: integer `1`, expected a boolean"},
    // WriteCoilRequest
    {"coil value as text", error_of(deserialize_write_coil_request), R"({"address":1,"value":"on"})",
     "invalid type: string \"on\", expected a boolean"},
    {"coil without value", error_of(deserialize_write_coil_request), R"({"address":1})", "missing field `value`"},
    // ScanRequest
    {"scan with the required three", error_of(deserialize_scan_request),
     R"({"protocol":"modbus","startAddress":0,"endAddress":100})", ""},
    {"scan without endAddress", error_of(deserialize_scan_request), R"({"protocol":"modbus","startAddress":0})",
     "missing field `endAddress`"},
    // ReplayStartRequest
    {"speed as text", error_of(deserialize_replay_start_request), R"({"path":"a.alog","speed":"2"})",
     "invalid type: string \"2\", expected f64"},
    // QueryRequest and ExecuteRequest
    {"query without params", error_of(deserialize_query_request), R"({"sql":"SELECT 1"})", "missing field `params`"},
    {"query params null", error_of(deserialize_query_request), R"({"sql":"SELECT 1","params":null})",
     "invalid type: null, expected a sequence"},
    {"query params empty", error_of(deserialize_query_request), R"({"sql":"SELECT 1","params":[]})", ""},
    {"query undeclared key", error_of(deserialize_query_request),
     R"({"sql":"SELECT 1","params":[],"extra":{"deep":[1,2,{"x":null}]}})", ""},
    {"query array of one", error_of(deserialize_query_request), R"(["SELECT 1"])",
     "invalid length 1, expected struct QueryRequest with 2 elements"},
    {"query array of three", error_of(deserialize_query_request), R"(["SELECT 1",[],3])",
     "invalid length 3, expected fewer elements in array"},
    {"query array first a number", error_of(deserialize_query_request), R"([1,[]])",
     "invalid type: integer `1`, expected a string"},
    {"params before sql in key order", error_of(deserialize_query_request), R"({"sql":5,"params":null})",
     "invalid type: null, expected a sequence"},
    {"member error before missing params", error_of(deserialize_query_request), R"({"sql":5})",
     "invalid type: integer `5`, expected a string"},
    {"execute request null", error_of(deserialize_execute_request), "null",
     "invalid type: null, expected struct ExecuteRequest"},
    {"statements empty", error_of(deserialize_execute_request_list), "[]", ""},
    {"statements as object", error_of(deserialize_execute_request_list), R"({"sql":"x","params":[]})",
     "invalid type: map, expected a sequence"},
    {"statements second lacks sql", error_of(deserialize_execute_request_list),
     R"([{"sql":"x","params":[]},{"params":[]}])", "missing field `sql`"},
    {"statements mixed forms", error_of(deserialize_execute_request_list), R"([["x",[]],{"sql":"y","params":[1]}])",
     ""},
    {"statements element not a record", error_of(deserialize_execute_request_list), R"([{"sql":"x","params":[]},3])",
     "invalid type: integer `3`, expected struct ExecuteRequest"},
    // StartSessionRequest
    {"start session chargeTemp null", error_of(deserialize_start_session_request),
     R"({"beanId":"b","roasterId":"r","chargeTemp":null,"chargeWeight":1})", "invalid type: null, expected f64"},
    {"start session without chargeTemp", error_of(deserialize_start_session_request),
     R"({"beanId":"b","roasterId":"r","chargeWeight":1})", "missing field `chargeTemp`"},
    {"start session profileId null", error_of(deserialize_start_session_request),
     R"({"beanId":"b","roasterId":"r","chargeTemp":200,"chargeWeight":1,"profileId":null})", ""},
    {"start session lacks beanId and chargeTemp", error_of(deserialize_start_session_request),
     R"({"roasterId":"r","chargeWeight":1})", "missing field `beanId`"},
    {"start session undeclared names", error_of(deserialize_start_session_request),
     R"({"beanId":"b","roasterId":"r","chargeTemp":200,"chargeWeight":1,"profileName":5,"roasterName":[]})", ""},
    // StopSessionRequest
    {"stop session id only", error_of(deserialize_stop_session_request), R"({"sessionId":"s"})", ""},
    {"rating 0", error_of(deserialize_stop_session_request), R"({"sessionId":"s","rating":0})", ""},
    {"rating 255", error_of(deserialize_stop_session_request), R"({"sessionId":"s","rating":255})", ""},
    {"rating null", error_of(deserialize_stop_session_request), R"({"sessionId":"s","rating":null})", ""},
    {"rating 256", error_of(deserialize_stop_session_request), R"({"sessionId":"s","rating":256})",
     "invalid value: integer `256`, expected u8"},
    {"rating -1", error_of(deserialize_stop_session_request), R"({"sessionId":"s","rating":-1})",
     "invalid value: integer `-1`, expected u8"},
    {"rating 4.5", error_of(deserialize_stop_session_request), R"({"sessionId":"s","rating":4.5})",
     "invalid type: floating point `4.5`, expected u8"},
    {"rating 4.0", error_of(deserialize_stop_session_request), R"({"sessionId":"s","rating":4.0})",
     "invalid type: floating point `4.0`, expected u8"},
    {"stop session all 20 positions", error_of(deserialize_stop_session_request),
     R"(["s",null,null,null,null,null,5,null,null,null,null,null,null,null,null,null,null,null,null,null])", ""},
    {"stop session 19 positions", error_of(deserialize_stop_session_request),
     R"(["s",null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null])",
     "invalid length 19, expected struct StopSessionRequest with 20 elements"},
    {"stop session without id", error_of(deserialize_stop_session_request), R"({"name":"n"})",
     "missing field `sessionId`"},
    {"stop session dropTemp as text", error_of(deserialize_stop_session_request),
     R"({"sessionId":"s","dropTemp":"200"})", "invalid type: string \"200\", expected f64"},
    // MarkEventRequest
    {"mark event auto as text", error_of(deserialize_mark_event_request),
     R"({"sessionId":"s","event":"charge","timestamp":1,"auto":"yes"})",
     "invalid type: string \"yes\", expected a boolean"},
    {"mark event any kind", error_of(deserialize_mark_event_request),
     R"({"sessionId":"s","event":"not-a-known-kind","timestamp":1})", ""},
    {"mark event missing in order", error_of(deserialize_mark_event_request), R"({"sessionId":"s"})",
     "missing field `event`"},
    // ImportArtisanRequest
    {"import one-element array", error_of(deserialize_import_artisan_request), R"(["/tmp/a.alog"])", ""},
    {"import empty array", error_of(deserialize_import_artisan_request), "[]",
     "invalid length 0, expected struct ImportArtisanRequest with 1 element"},
    {"import two-element array", error_of(deserialize_import_artisan_request), R"(["a","b"])",
     "invalid length 2, expected fewer elements in array"},
    // ExportAlogRequest and ExportCsvRequest
    {"export payload object", error_of(deserialize_export_alog_request), R"({"payload":{"a":1},"path":"p"})",
     "invalid type: map, expected a string"},
    {"export payload not JSON", error_of(deserialize_export_alog_request), R"({"payload":"not json","path":"p"})",
     ""},
    {"csv without sessionId", error_of(deserialize_export_csv_request), R"({"path":"p"})",
     "missing field `sessionId`"},
    // AiRecommendRequest with BeanInput and RoasterInput
    {"recommend lacks roaster and chargeWeight", error_of(deserialize_ai_recommend_request),
     R"({"bean":{"origin":"o","process":"p"},"targetLevel":"medium"})", "missing field `roaster`"},
    {"bean lacks origin", error_of(deserialize_ai_recommend_request),
     R"({"bean":{"process":"p"},"roaster":{"manufacturer":"m","model":"x","capacity":5,"heatSource":"gas"},
         "targetLevel":"medium","chargeWeight":1})",
     "missing field `origin`"},
    {"bean as array inside object", error_of(deserialize_ai_recommend_request),
     R"({"bean":["o","p",null,null,null],"roaster":{"manufacturer":"m","model":"x","capacity":5,"heatSource":"gas"},
         "targetLevel":"medium","chargeWeight":1})",
     ""},
    {"bean array of four", error_of(deserialize_ai_recommend_request),
     R"({"bean":["o","p",null,null],"roaster":{"manufacturer":"m","model":"x","capacity":5,"heatSource":"gas"},
         "targetLevel":"medium","chargeWeight":1})",
     "invalid length 4, expected struct BeanInput with 5 elements"},
    {"undeclared keys at every level", error_of(deserialize_ai_recommend_request),
     R"({"bean":{"origin":"o","process":"p","x":1},"roaster":{"manufacturer":"m","model":"x","capacity":5,
         "heatSource":"gas","y":[]},"targetLevel":"medium","chargeWeight":1,"z":null})",
     ""},
    {"bean and roaster null", error_of(deserialize_ai_recommend_request),
     R"({"bean":null,"roaster":null,"targetLevel":"medium","chargeWeight":1})",
     "invalid type: null, expected struct BeanInput"},
    {"roaster as text", error_of(deserialize_ai_recommend_request),
     R"({"bean":{"origin":"o","process":"p"},"roaster":"big","targetLevel":"medium","chargeWeight":1})",
     "invalid type: string \"big\", expected struct RoasterInput"},
    {"member error before missing bean", error_of(deserialize_ai_recommend_request),
     R"({"chargeWeight":"heavy","targetLevel":"medium"})", "invalid type: string \"heavy\", expected f64"},
    {"bean only origin and process", error_of(deserialize_bean_input), R"({"origin":"o","process":"p"})", ""},
    {"bean moisture null", error_of(deserialize_bean_input), R"({"origin":"o","process":"p","moisture":null})", ""},
    {"bean moisture text", error_of(deserialize_bean_input), R"({"origin":"o","process":"p","moisture":"wet"})",
     "invalid type: string \"wet\", expected f64"},
    {"roaster capacity null", error_of(deserialize_roaster_input),
     R"({"manufacturer":"m","model":"x","capacity":null,"heatSource":"gas"})", "invalid type: null, expected f64"},
};

TEST(RequestDecoders, AcceptOrRefuseWithTheExactText) {
  // Rows in array form follow their own order: elements are decoded by position before the length
  // is judged. ["COM1","9600"] is therefore refused for its text baud rate and not for having two
  // elements. Too few elements gives a message with the struct and its full count, while too many
  // gives "expected fewer elements in array".
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.label);
    // Numeric rows separate kind from range. For a u8 rating, 256 and -1 are integers out of range
    // and give an invalid value, while 4.0 is a float and gives an invalid type, whole or not.
    // Failure texts of nested records come through unchanged, without the name of the member that
    // held them.
    EXPECT_EQ(c.decode(json::parse(c.input)), c.error);
  }
}

// ---- what accepted records hold ----

TEST(RequestDecoders, MinimalConnectLeavesEveryOptionalFieldNone) {
  // An empty portName and a baudRate of 0 are accepted: the decoder checks kind and range, and
  // leaves it to others to ask whether the values make sense.
  const auto r = decode_ok(deserialize_connect_request, R"({"portName":"","baudRate":0,"protocol":"s7"})");
  EXPECT_EQ(r.protocol, "s7");
  // The fields are joined in one condition, so a single optional that came out filled fails the
  // line, though the output will not say which one.
  EXPECT_FALSE(r.ipAddress || r.connectionType || r.registerMap || r.port || r.pollIntervalMs);
}

TEST(RequestDecoders, ObjectAndArrayFormsGiveTheSameRecord) {
  // Besides the declared members the text carries ipaddress in small letters, which must be
  // skipped and must not overwrite ipAddress.
  const auto from_object = decode_ok(
      deserialize_connect_request,
      R"({"portName":"COM1","baudRate":9600,"protocol":"modbus","ipAddress":" 10.0.0.5 ","connectionType":"tcp",
          "registerMap":"{}","port":502,"pollIntervalMs":250,"ipaddress":"ignored"})");
  // Elements are matched by declaration order alone, without names. Reordering the fields in the
  // decoder would leave the object form working and silently change the meaning of this one.
  const auto from_array = decode_ok(deserialize_connect_request,
                                    R"(["COM1",9600,"modbus"," 10.0.0.5 ","tcp","{}",502,250])");
  // Both records go through the same expectations, so a difference between the two forms shows up
  // as a failure in one pass of the loop.
  for (const auto& r : {from_object, from_array}) {
    EXPECT_EQ(r.portName, "COM1");
    EXPECT_EQ(r.baudRate, 9600u);
    EXPECT_EQ(r.protocol, "modbus");
    EXPECT_EQ(r.ipAddress, " 10.0.0.5 ");  // taken unchanged
    EXPECT_EQ(r.connectionType, "tcp");
    EXPECT_EQ(r.registerMap, "{}");
    // An optional compared with a plain number is unequal when empty, so this line checks presence
    // and value together.
    EXPECT_EQ(r.port, 502);
    EXPECT_EQ(r.pollIntervalMs, 250u);
  }
}

TEST(RequestDecoders, ProbeWithoutPortHasPortNone) {
  // ipAddress belongs to ConnectRequest and is undeclared here; it must not act as another
  // spelling of ip.
  const auto r = decode_ok(deserialize_probe_request, R"({"ip":"h","protocol":"s7","ipAddress":"x"})");
  EXPECT_EQ(r.ip, "h");
  EXPECT_FALSE(r.port);
}

TEST(RequestDecoders, NumbersTakeTheFieldsType) {
  // JSON has no separate notation for a 32-bit float, so an integer such as 21 is accepted and
  // converted to the field's type.
  EXPECT_EQ(decode_ok(deserialize_write_db_real_request, R"({"dbNumber":1,"start":0,"value":21})").value, 21.0f);
  // The parser yields 0.1 as a double, which differs from 0.1f. The comparison holds because the
  // value has been rounded to a 32-bit float.
  EXPECT_EQ(decode_ok(deserialize_write_db_real_request, R"({"dbNumber":1,"start":0,"value":0.1})").value, 0.1f);
  EXPECT_EQ(decode_ok(deserialize_replay_start_request, R"({"path":"a","speed":2})").speed, 2.0);
  EXPECT_EQ(decode_ok(deserialize_start_session_request,
                      R"({"beanId":"b","roasterId":"r","chargeTemp":200,"chargeWeight":12})")
                .chargeWeight,
            12.0);
  EXPECT_EQ(decode_ok(deserialize_roaster_input, R"({"manufacturer":"m","model":"x","capacity":5,"heatSource":"g"})")
                .capacity,
            5.0);
  // The lowest i16. The field is signed, so a negative register value arrives as written and is
  // not turned into its unsigned counterpart.
  EXPECT_EQ(decode_ok(deserialize_write_register_request, R"({"address":3,"value":-32768})").value, -32768);
  // In array form the positions are dbNumber, byteOffset, bitOffset and value. The 9 is kept as
  // given: the decoder enforces the range of u8, 0 to 255, and no narrower one for a bit position.
  EXPECT_EQ(decode_ok(deserialize_write_db_bool_request, R"([1,2,9,true])").bitOffset, 9);
}

TEST(RequestDecoders, ScanWithOnlyTheRequiredFieldsLeavesDefaultsToTheScan) {
  const auto r = decode_ok(deserialize_scan_request, R"({"protocol":"modbus","startAddress":10,"endAddress":20})");
  EXPECT_EQ(r.startAddress, 10);
  EXPECT_EQ(r.endAddress, 20);
  // Fields left out stay empty and are not filled with a default here, so the code that uses the
  // record can still tell an omitted value from one that was sent.
  EXPECT_FALSE(r.unitId || r.functionCode || r.area || r.dbNumber || r.dataType || r.scanIntervalMs);
}

TEST(RequestDecoders, ParamsKeepEveryJsonValueInOrder) {
  // One parameter for each JSON kind, including null and nested containers. They are stored as
  // JSON values, without conversion to another type at this stage.
  const auto r = decode_ok(deserialize_query_request, R"({"sql":"SELECT ?","params":[1.5,"a",null,true,[1,[2]],{"k":-1}]})");
  // Fatal on purpose, because the first parameter is indexed below.
  ASSERT_EQ(r.params.size(), 6u);
  // Wrapping the list as one JSON array lets a single comparison cover the order and the content
  // of all parameters.
  EXPECT_EQ(json(r.params), json::parse(R"([1.5,"a",null,true,[1,[2]],{"k":-1}])"));
  // Equality between JSON numbers ignores their kind, so the comparison above would not notice a
  // changed one; this asks for the float kind directly.
  EXPECT_TRUE(r.params[0].is_number_float());
}

TEST(RequestDecoders, StatementsKeepTheirOrder) {
  // Each statement is decoded on its own, so one list may mix a record in array form with one in
  // object form.
  const auto list = decode_ok(deserialize_execute_request_list, R"([["a",[]],{"sql":"b","params":[2]}])");
  // Checked fatally because the lines below index both statements.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].sql, "a");
  EXPECT_EQ(list[1].sql, "b");
  // at throws if the parameter list is empty, where plain indexing would be undefined.
  EXPECT_EQ(list[1].params.at(0), 2);
}

TEST(RequestDecoders, StopSessionArrayFillsEachPosition) {
  // From the eighth position on the numbers count up from 3 to 15, so position p holds p - 5. A
  // field read one place off would get a neighbouring number: dryEndTime is the 13th and must be
  // 8, secondCrackTime the 17th and 12, chargeTemp the 20th and 15.
  const auto r = decode_ok(deserialize_stop_session_request,
                           R"(["s","n",1,2,"dark","x",5,3,4,5,6,7,8,9,10,11,12,13,14,15])");
  EXPECT_EQ(r.sessionId, "s");
  EXPECT_EQ(r.name, "n");
  EXPECT_EQ(r.roastLevel, "dark");
  EXPECT_EQ(r.rating, 5);
  EXPECT_EQ(r.dryEndTime, 8.0);
  EXPECT_EQ(r.secondCrackTime, 12.0);
  EXPECT_EQ(r.chargeTemp, 15.0);
  // A rating of null and a name that is absent lead to the same result, an empty optional.
  const auto only_id = decode_ok(deserialize_stop_session_request, R"({"sessionId":"s","rating":null})");
  EXPECT_FALSE(only_id.name || only_id.rating || only_id.chargeTemp || only_id.ambientHumidity);
}

TEST(RequestDecoders, OperatorAndAutoUseTheirJsonKeys) {
  // operator is a C++ keyword, so the member carries a trailing underscore while the JSON key
  // stays plain. The key cannot be derived from the member name and needs this check.
  EXPECT_EQ(decode_ok(deserialize_start_session_request,
                      R"({"beanId":"b","roasterId":"r","chargeTemp":1,"chargeWeight":1,"operator":"Ana"})")
                .operator_,
            "Ana");
  // The same holds for auto. The comparison also requires the optional to be filled, so a decoder
  // looking for the wrong key would fail here.
  EXPECT_EQ(decode_ok(deserialize_mark_event_request, R"({"sessionId":"s","event":"e","timestamp":1,"auto":true})")
                .auto_,
            true);
}

TEST(RequestDecoders, RecommendationCarriesItsNestedRecords) {
  // The bean comes as an array and the roaster as an object inside the same request: each nested
  // record accepts both forms regardless of how the outer one was written.
  const auto r = decode_ok(deserialize_ai_recommend_request,
                           R"({"bean":["Kenya","washed","SL28",10.5,null],
                               "roaster":{"manufacturer":"m","model":"x","capacity":5,"heatSource":"gas"},
                               "targetLevel":"light","chargeWeight":3})");
  EXPECT_EQ(r.bean.origin, "Kenya");
  EXPECT_EQ(r.bean.variety, "SL28");
  EXPECT_EQ(r.bean.moisture, 10.5);
  // The null in the fifth position stands for a missing density; leaving it out would make the
  // array one element short and the bean would be refused.
  EXPECT_FALSE(r.bean.density);
  EXPECT_EQ(r.roaster.heatSource, "gas");
  EXPECT_EQ(r.targetLevel, "light");
  EXPECT_EQ(r.chargeWeight, 3.0);
}

TEST(RequestDecoders, DeepValuesInParamsAreRefusedAndElsewhereSkippedOrRefusedCheaply) {
  // Far beyond the limit of 128 levels. The parser accepts this depth, so the refusals below come
  // from the decoders.
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  // params keeps the values it is given, so their depth is bounded. The message says just
  // "sequence", without printing the nested content.
  EXPECT_EQ(error_of(deserialize_query_request)(json::parse(R"({"sql":"x","params":[)" + deep + "]}")),
            "invalid value: sequence, expected a JSON value nested at most 128 levels deep");
  // The same value under an undeclared key is skipped, and its depth has no effect on the result.
  EXPECT_EQ(error_of(deserialize_query_request)(json::parse(R"({"sql":"x","params":[],"junk":)" + deep + "}")), "");
  // The outermost bracket is taken as the array form of ConnectRequest. Its first element stands
  // for portName and is another array, so decoding ends there with a type error, without going
  // down the remaining levels.
  EXPECT_EQ(error_of(deserialize_connect_request)(json::parse(deep)), "invalid type: sequence, expected a string");
}

}  // namespace
}  // namespace brimvale
