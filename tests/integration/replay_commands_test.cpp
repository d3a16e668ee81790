// Replays of .alog roast logs through the command surface: the load answer,
// the "roasting:data" stream, progress and completion, and the controls.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/text_format.h"
#include "support/inproc_app.h"

namespace brimvale {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::InprocApp;

struct SpecialEvent {
  int sample;
  int type;     // 3: burner power
  double value;  // Artisan's slider value v; the import gives (v - 1) * 10
};

std::string number_list(const std::vector<double>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + format_json_number(values[i]);
  return out + "]";
}

std::string integer_list(const std::vector<int>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + std::to_string(values[i]);
  return out + "]";
}

// Writes a roast log as Artisan does (Python repr of a dict): ET rises from
// 200 and BT from 100, one degree per sample; CHARGE at the first sample.
std::string write_alog(const std::filesystem::path& dir, const std::string& name, const std::vector<double>& timex,
                       const std::vector<SpecialEvent>& events = {}) {
  std::vector<double> bt, et;
  for (std::size_t i = 0; i < timex.size(); ++i) {
    bt.push_back(100.0 + i);
    et.push_back(200.0 + i);
  }
  std::vector<int> samples, types;
  std::vector<double> values;
  for (const auto& e : events) {
    samples.push_back(e.sample);
    types.push_back(e.type);
    values.push_back(e.value);
  }
  const std::string text = "{'title': '" + name + "', 'mode': 'C', 'timeindex': [" +
                           (timex.empty() ? "-1" : "0") + ", 0, 0, 0, 0, 0, 0, 0], 'timex': " + number_list(timex) +
                           ", 'temp1': " + number_list(et) + ", 'temp2': " + number_list(bt) +
                           ", 'specialevents': " + integer_list(samples) + ", 'specialeventstype': " +
                           integer_list(types) + ", 'specialeventsvalue': " + number_list(values) + "}";
  std::filesystem::create_directories(dir);
  const auto path = dir / (name + ".alog");
  std::ofstream(path) << text;
  return path.string();
}

std::vector<double> evenly(int count, double step_s) {
  std::vector<double> t;
  for (int i = 0; i < count; ++i) t.push_back(i * step_s);
  return t;
}

json start_args(const std::string& path, double speed) {
  return {{"request", {{"path", path}, {"speed", speed}}}};
}

class ReplayCommands : public ::testing::Test {
 protected:
  std::filesystem::path dir() const { return app_.data_home() / "logs"; }

  std::size_t count(std::string_view name) const { return app_.events_named(name).size(); }

  bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(5ms);
    }
    return done();
  }

  std::vector<double> data_times() const {
    std::vector<double> out;
    for (const auto& e : app_.events_named("roasting:data")) out.push_back(e.payload["timestamp"]);
    return out;
  }

  InprocApp app_;
};

TEST_F(ReplayCommands, PlaysARoastLogToTheEnd) {
  const auto path = write_alog(dir(), "Short roast", evenly(25, 0.01), {{0, 3, 6}, {12, 3, 8}});
  auto started = app_.call("replay_start", start_args(path, 1));
  ASSERT_TRUE(started.ok) << started.error_text();
  EXPECT_EQ(started.value["success"], true);
  EXPECT_EQ(started.value["pointCount"], 25);
  EXPECT_EQ(started.value["totalTime"], 0.24);  // no DROP: the last point's time
  EXPECT_EQ(started.value["name"], "Short roast");
  EXPECT_EQ(started.value["controlEvents"],
            json::parse(R"([{"timestamp":0.0,"eventType":"power","value":50.0},)"
                        R"({"timestamp":0.12,"eventType":"power","value":70.0}])"));
  EXPECT_EQ(started.value["chargeBt"], 100.0);
  EXPECT_TRUE(started.value["dropTime"].is_null());

  auto finished = app_.wait_for_event("roasting:status", 10s);
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->payload, (json{{"message", "Replay finished"}, {"status", "replay_complete"}}));

  auto data = app_.events_named("roasting:data");
  ASSERT_EQ(data.size(), 25u);
  EXPECT_EQ(data[0].payload["sessionId"], "replay");
  EXPECT_EQ(data[0].payload["bt"], 100.0);
  EXPECT_EQ(data[0].payload["power"], 50.0);
  EXPECT_EQ(data[11].payload["power"], 50.0);
  EXPECT_EQ(data[12].payload["power"], 70.0);
  EXPECT_EQ(data[24].payload["timestamp"], 0.24);
  EXPECT_EQ(data[24].payload["dbBlocks"][0]["parsed"]["bean"], 124.0);
  std::vector<int> progress;
  for (const auto& e : app_.events_named("replay:progress")) progress.push_back(e.payload["pointIndex"]);
  EXPECT_EQ(progress, (std::vector<int>{0, 10, 20}));
  EXPECT_EQ(app_.events().back().name, "roasting:status");
}

// A log as Artisan writes it: CHARGE at the fourth sample, DROP at 110 s.
TEST_F(ReplayCommands, ReplaysAnArtisanLogOnItsChargeRelativeAxis) {
  const std::string path = std::string(BRIMVALE_SOURCE_DIR) + "/tests/fixtures/alog/artisan_roast.alog";
  auto started = app_.call("replay_start", start_args(path, 1000));
  ASSERT_TRUE(started.ok) << started.error_text();
  EXPECT_EQ(started.value["pointCount"], 59);  // the sample without a BT reading is left out
  EXPECT_EQ(started.value["totalTime"], 104.0);  // DROP - CHARGE, not the last point's 112
  EXPECT_EQ(started.value["dropTime"], 104.0);
  ASSERT_TRUE(app_.wait_for_event("roasting:status", 10s));
  auto data = app_.events_named("roasting:data");
  ASSERT_EQ(data.size(), 59u);
  EXPECT_EQ(data.front().payload["timestamp"], -6.0);
  EXPECT_EQ(data.back().payload["timestamp"], 112.0);
  auto progress = app_.events_named("replay:progress");
  ASSERT_EQ(progress.size(), 6u);
  EXPECT_EQ(progress.back().payload, (json{{"current", 96.0}, {"pointIndex", 50}, {"total", 112.0}, {"totalPoints", 59}}));
}

TEST_F(ReplayCommands, ControlsWithoutAReplayAnswerNull) {
  const std::pair<const char*, json> calls[] = {{"replay_stop", json::object()},
                                                {"replay_pause", {{"paused", true}}},
                                                {"replay_set_speed", {{"speed", 4.0}}},
                                                {"replay_seek", {{"timestamp", 30.0}}}};
  for (const auto& [command, args] : calls) {
    auto r = app_.call(command, args);
    ASSERT_TRUE(r.ok) << command << ": " << r.error_text();
    EXPECT_TRUE(r.value.is_null()) << command;
  }
  EXPECT_TRUE(app_.events().empty());
}

TEST_F(ReplayCommands, LoadFailuresAnswerTheReaderTextsAndStopTheRunningReplay) {
  const auto slow = write_alog(dir(), "slow", {0, 3600});
  ASSERT_TRUE(app_.call("replay_start", start_args(slow, 1)).ok);
  ASSERT_TRUE(wait_until([&] { return count("roasting:data") == 1; }));

  const auto empty = write_alog(dir(), "empty", {});
  auto no_points = app_.call("replay_start", start_args(empty, 1));
  ASSERT_FALSE(no_points.ok);
  EXPECT_EQ(no_points.error, "Import error: No data points in .alog file");

  auto missing = app_.call("replay_start", start_args((dir() / "missing.alog").string(), 1));
  ASSERT_FALSE(missing.ok);
  EXPECT_EQ(missing.error_text().rfind("Import error: Cannot read file ", 0), 0u) << missing.error_text();

  // The slow replay was stopped silently by the first of these starts.
  EXPECT_EQ(count("roasting:status"), 0u);
  EXPECT_EQ(count("roasting:data"), 1u);
}

TEST_F(ReplayCommands, ANewStartStopsTheOldReplaySilently) {
  ASSERT_TRUE(app_.call("replay_start", start_args(write_alog(dir(), "first", {0, 3600}), 1)).ok);
  ASSERT_TRUE(wait_until([&] { return count("roasting:data") == 1; }));
  ASSERT_TRUE(app_.call("replay_start", start_args(write_alog(dir(), "second", evenly(3, 0.01)), 1)).ok);
  ASSERT_TRUE(wait_until([&] { return count("roasting:status") == 1; }));
  EXPECT_EQ(data_times(), (std::vector<double>{0, 0, 0.01, 0.02}));
  // The finished replay stays held until the next stop, which only joins.
  EXPECT_TRUE(app_.call("replay_stop").ok);
  EXPECT_EQ(count("roasting:status"), 1u);
}

TEST_F(ReplayCommands, PauseThenStopEndsWithoutCompletion) {
  ASSERT_TRUE(app_.call("replay_start", start_args(write_alog(dir(), "long", {0, 2, 4}), 0.001)).ok);
  ASSERT_TRUE(wait_until([&] { return count("roasting:data") == 1; }));
  ASSERT_TRUE(app_.call("replay_pause", {{"paused", true}}).ok);
  // Either ordering is right (the engine tests pin each one on a virtual
  // clock): a pause that cuts the wait for the second point sends it at once,
  // one seen before that wait began holds it. Either way nothing follows:
  // at the new speed an unpaused replay would play the rest within a
  // millisecond.
  ASSERT_TRUE(app_.call("replay_set_speed", {{"speed", 1e6}}).ok);
  std::this_thread::sleep_for(250ms);
  EXPECT_LE(count("roasting:data"), 2u);
  auto stopped = app_.call("replay_stop");
  ASSERT_TRUE(stopped.ok) << stopped.error_text();
  // The stop has joined the replay thread: these are all its events.
  const auto times = data_times();
  EXPECT_TRUE(times == std::vector<double>{0} || times == (std::vector<double>{0, 2})) << testing::PrintToString(times);
  EXPECT_EQ(count("roasting:status"), 0u);
}

TEST_F(ReplayCommands, SeekAndSpeedSteerTheRunningReplay) {
  // One sample every 100 s at speed 1: nothing but the commands moves it on.
  const auto path = write_alog(dir(), "steer", evenly(30, 100));
  ASSERT_TRUE(app_.call("replay_start", start_args(path, 1)).ok);
  ASSERT_TRUE(wait_until([&] { return count("roasting:data") == 1; }));

  ASSERT_TRUE(app_.call("replay_seek", {{"timestamp", 1250.0}}).ok);  // between 1200 and 1300
  ASSERT_TRUE(wait_until([&] { return count("roasting:data") == 14; }));
  auto times = data_times();
  EXPECT_EQ(times.front(), 0);
  EXPECT_EQ(times.back(), 1300);  // 100 .. 1200 at once, then the target

  ASSERT_TRUE(app_.call("replay_seek", {{"timestamp", 500.0}}).ok);
  ASSERT_TRUE(wait_until([&] { return count("roasting:data") == 15; }));
  const auto back = app_.events_named("roasting:data").back().payload;
  EXPECT_EQ(back["timestamp"], 500.0);
  EXPECT_EQ(back["ror"], 0.6);  // measured from the point at 400 s: 1 degree per 100 s

  // Pause cuts the running wait (point 600 goes out), the new speed applies
  // from the next wait on: the remaining 23 gaps of 100 s take 2.3 ms.
  ASSERT_TRUE(app_.call("replay_pause", {{"paused", true}}).ok);
  ASSERT_TRUE(wait_until([&] { return count("roasting:data") == 16; }));
  ASSERT_TRUE(app_.call("replay_set_speed", {{"speed", 1e6}}).ok);
  ASSERT_TRUE(app_.call("replay_pause", {{"paused", false}}).ok);
  ASSERT_TRUE(wait_until([&] { return count("roasting:status") == 1; }));
  EXPECT_EQ(data_times().back(), 2900);
  EXPECT_EQ(count("roasting:data"), 39u);
}

TEST_F(ReplayCommands, ArgumentsAreCheckedBeforeAnythingRuns) {
  auto r = app_.call("replay_start", {{"request", {{"path", "x.alog"}}}});
  ASSERT_FALSE(r.ok);
  EXPECT_NE(r.error_text().find("missing field `speed`"), std::string::npos) << r.error_text();
  auto s = app_.call("replay_seek", {{"timestamp", "soon"}});
  ASSERT_FALSE(s.ok);
  EXPECT_NE(s.error_text().find("invalid args `timestamp` for command `replay_seek`"), std::string::npos)
      << s.error_text();
}

}  // namespace
}  // namespace brimvale
