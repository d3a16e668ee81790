/*
 * Pins the JSON text that the result serializers return, character for character, so key order,
 * nulls for absent values and the ".0" on whole doubles all count as behaviour. Most tests fill a
 * result struct, pass it to a serializer and compare the entire string with a raw literal. The
 * test for non-finite numbers searches for fragments instead, since only a few keys matter there.
 * The last test passes one shared JsonWriter to two nested writers, which append to an array that
 * the caller opens and closes.
 */
#include "ipc/result_writers.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "ipc/json_writer.h"

namespace brimvale {
namespace {

// JSON has no spelling for NaN or infinity, so these feed the cases where a number has to come out
// as null.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ResultWriters, ConnectResult) {
  ConnectResult r{true, {"S7 @ 10.0.0.5:102", "S7 PLC", "n/a"}};
  EXPECT_EQ(serialize_connect_result(r),
            R"({"success":true,"deviceInfo":{"manufacturer":"S7 @ 10.0.0.5:102","model":"S7 PLC","firmware":"n/a"}})");
}

TEST(ResultWriters, ProbeResult) {
  // The input holds a real newline, while the raw literal below holds a backslash and an n, so a
  // match proves that control characters are escaped as well as quotes.
  ProbeResult r{"unreachable", "Connection \"refused\"\n", false, false, 3001};
  EXPECT_EQ(serialize_probe_result(r),
            R"({"status":"unreachable","detail":"Connection \"refused\"\n","tcpReachable":false,"protocolOk":false,)"
            R"("latencyMs":3001})");
}

TEST(ResultWriters, ImportResultWithoutMarksWritesEveryKeyInOrder) {
  // Only the name is set, so the expected text also fixes the defaults: success is true, lists are
  // empty rather than null, and unset marks keep their keys.
  ImportResult r;
  r.name = "Imported Profile";
  EXPECT_EQ(serialize_import_result(r),
            R"({"success":true,"name":"Imported Profile","curve_points":[],"point_count":0,)"
            R"("first_crack_time":null,"drop_time":null,"turning_point_time":null,"dry_end_time":null,)"
            R"("charge_bt":null,"charge_et":null,"tp_bt":null,"dry_end_bt":null,"fc_bt":null,"drop_bt":null,)"
            R"("phases":null,"control_events":[],"total_roast_time":null,"weight":null,"roaster_name":null,)"
            R"("sampling_interval":null})");
}

TEST(ResultWriters, ImportResultWithEverything) {
  ImportResult r;
  r.name = "Kenya AA";
  // A NaN channel keeps its key with a null value, and a point without channels still writes an
  // empty object.
  r.curve_points = {{0, 200, 210.5, {{"Burner", 55}, {"Fan", kNaN}}}, {2, 180.25, 0, {}}};
  r.point_count = 2;
  r.first_crack_time = 480.0;
  r.drop_time = 600.0;
  r.turning_point_time = 2.0;
  r.dry_end_time = 240.0;
  r.charge_bt = 200.0;
  r.charge_et = 210.5;
  r.tp_bt = 180.25;
  r.dry_end_bt = 150.0;
  r.fc_bt = 196.0;
  r.drop_bt = 210.0;
  // The values run drying, Maillard, development, each as time, percent and temperature rise. They
  // agree with the marks above: drying takes 240 of 600, which is 40 percent, and goes from 200 to
  // 150, a rise of -50.
  r.phases = Phases{240, 40, -50, 240, 40, 46, 120, 20, 14};
  r.control_events = {{12, "damper", 30}, {20, "power", -10}};
  r.total_roast_time = 600.0;
  r.weight = 1.5;
  r.roaster_name = "Roaster \"X\"";
  r.sampling_interval = 2.0;
  EXPECT_EQ(serialize_import_result(r),
            R"({"success":true,"name":"Kenya AA","curve_points":[)"
            R"({"timestamp":0.0,"bt":200.0,"et":210.5,"extra_channels":{"Burner":55.0,"Fan":null}},)"
            R"({"timestamp":2.0,"bt":180.25,"et":0.0,"extra_channels":{}}],"point_count":2,)"
            R"("first_crack_time":480.0,"drop_time":600.0,"turning_point_time":2.0,"dry_end_time":240.0,)"
            R"("charge_bt":200.0,"charge_et":210.5,"tp_bt":180.25,"dry_end_bt":150.0,"fc_bt":196.0,"drop_bt":210.0,)"
            R"("phases":{"drying_time":240.0,"drying_pct":40.0,"drying_temp_rise":-50.0,"maillard_time":240.0,)"
            R"("maillard_pct":40.0,"maillard_temp_rise":46.0,"development_time":120.0,"development_pct":20.0,)"
            R"("development_temp_rise":14.0},)"
            R"("control_events":[{"timestamp":12.0,"eventType":"damper","value":30.0},)"
            R"({"timestamp":20.0,"eventType":"power","value":-10.0}],)"
            R"("total_roast_time":600.0,"weight":1.5,"roaster_name":"Roaster \"X\"","sampling_interval":2.0})");
}

TEST(ResultWriters, NonFiniteNumbersAreNullAndTheKeyStays) {
  ImportResult r;
  r.tp_bt = kNaN;
  r.total_roast_time = -kInf;
  // The object itself is still written when some of its members are not finite; phases becomes
  // null only when it is unset.
  r.phases = Phases{kInf, kNaN, 1, 1, 1, 1, 1, 1, 1};
  const std::string text = serialize_import_result(r);
  // The comma in the fragment proves that the value ends at null, and streaming the text shows the
  // whole output when the search fails.
  EXPECT_NE(text.find(R"("tp_bt":null,)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("total_roast_time":null,)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("phases":{"drying_time":null,"drying_pct":null,"drying_temp_rise":1.0,)"), std::string::npos)
      << text;

  ReplayLoadResult replay;
  replay.totalTime = kNaN;
  replay.chargeBt = kInf;
  const std::string replay_text = serialize_replay_load_result(replay);
  EXPECT_NE(replay_text.find(R"("totalTime":null,)"), std::string::npos) << replay_text;
  EXPECT_NE(replay_text.find(R"("chargeBt":null,)"), std::string::npos) << replay_text;
}

TEST(ResultWriters, ExportResults) {
  // This is the largest 64-bit unsigned value. A detour through double would round it up to
  // 18446744073709551616, so it must be written as an integer.
  EXPECT_EQ(serialize_export_alog_result({true, "C:\\roasts\\a.alog", 18446744073709551615u}),
            R"({"success":true,"path":"C:\\roasts\\a.alog","file_size":18446744073709551615})");
  EXPECT_EQ(serialize_export_csv_result({true, "/tmp/x.csv", 0}), R"({"success":true,"path":"/tmp/x.csv","row_count":0})");
}

TEST(ResultWriters, ReplayLoadResult) {
  ReplayLoadResult r;
  r.pointCount = 3;
  r.totalTime = 600;
  r.name = "Batch 7";
  r.controlEvents = {{1.5, "air_set", 20}};
  // Marks are written independently: this one appears although turningPointTime is unset, and the
  // eight marks left unset come out as null.
  r.tpBt = 95.5;
  r.dropTime = 600.0;
  EXPECT_EQ(serialize_replay_load_result(r),
            R"({"success":true,"pointCount":3,"totalTime":600.0,"name":"Batch 7",)"
            R"("controlEvents":[{"timestamp":1.5,"eventType":"air_set","value":20.0}],)"
            R"("chargeBt":null,"chargeEt":null,"turningPointTime":null,"tpBt":95.5,"dryEndTime":null,)"
            R"("dryEndBt":null,"firstCrackTime":null,"fcBt":null,"dropTime":600.0,"dropBt":null})");
  EXPECT_NE(serialize_replay_load_result({}).find(R"("controlEvents":[],)"), std::string::npos);
}

TEST(ResultWriters, SessionAndModelStatus) {
  EXPECT_EQ(serialize_start_session_response({"0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b", "2025-01-02T03:04:05Z"}),
            R"({"sessionId":"0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b","startTime":"2025-01-02T03:04:05Z"})");
  // Unset strings come out as null, not as empty strings.
  EXPECT_EQ(serialize_model_status({}), R"({"loaded":false,"version":null,"path":null})");
  EXPECT_EQ(serialize_model_status({true, "1.2", "m.onnx"}), R"({"loaded":true,"version":"1.2","path":"m.onnx"})");
}

TEST(ResultWriters, NestedWritersJoinAnOpenArray) {
  JsonWriter w;
  w.begin_array();
  // No comma is written here, so the separator between the two objects has to come from the
  // writers.
  serialize_control_event(w, {0, "drum", 60});
  serialize_device_info(w, {"a", "b", "c"});
  w.end_array();
  EXPECT_EQ(w.str(),
            R"([{"timestamp":0.0,"eventType":"drum","value":60.0},{"manufacturer":"a","model":"b","firmware":"c"}])");
}

}  // namespace
}  // namespace brimvale
