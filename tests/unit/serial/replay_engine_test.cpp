// The replay engine driven on a virtual clock: run_replay runs on the test
// thread, every sleep advances the clock at once, and hooks on sleeps and
// emissions play the part of the commands.

#include "serial/replay_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace brimvale {
namespace {

using nlohmann::json;
using std::chrono::microseconds;
using std::chrono::milliseconds;

struct Emitted {
  std::string event;
  std::string text;
  json payload;
  double at_ms;  // virtual clock at emission
};

class Recorder : public EventSink {
 public:
  explicit Recorder(const std::int64_t* now_us) : now_us_(now_us) {}
  void emit(std::string_view event, std::string payload_json) override {
    Emitted e{std::string(event), payload_json, json::parse(payload_json), now_us_ ? *now_us_ / 1000.0 : 0};
    {
      std::lock_guard<std::mutex> hold(mutex_);
      events.push_back(e);
    }
    if (on_emit) on_emit(e);
  }
  void emit_burst(std::span<PendingEvent> burst) override {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      burst_sizes.push_back(burst.size());
    }
    EventSink::emit_burst(burst);
  }
  std::vector<Emitted> of(const std::string& name) const {
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<Emitted> out;
    for (const auto& e : events)
      if (e.event == name) out.push_back(e);
    return out;
  }
  std::vector<Emitted> events;
  std::vector<std::size_t> burst_sizes;  // events per emit_burst call
  std::function<void(const Emitted&)> on_emit;

 private:
  const std::int64_t* now_us_;
  mutable std::mutex mutex_;
};

std::vector<CurvePoint> points_at(std::vector<double> times, double bt0 = 100, double bt_step = 1) {
  std::vector<CurvePoint> points;
  double bt = bt0;
  for (double t : times) {
    points.push_back({t, bt, bt + 50, {}});
    bt += bt_step;
  }
  return points;
}

std::vector<double> every_second(int count) {
  std::vector<double> times;
  for (int i = 0; i < count; ++i) times.push_back(i);
  return times;
}

// One replay on the virtual clock. `controls` writes the cells as the
// commands would; it holds no thread.
struct VirtualReplay {
  VirtualReplay(std::vector<CurvePoint> points, std::vector<ControlEvent> events = {}, double speed = 1.0)
      : sink(std::make_shared<Recorder>(&now_us)),
        context(make_replay_context(AppHandle(sink), std::move(points), events, speed)),
        controls(context.cells, std::thread()) {
    context.sleep = [this](microseconds d) {
      sleeps_us.push_back(d.count());
      now_us += d.count();
      if (on_sleep) on_sleep(now_us / 1000.0);
    };
  }
  void run() { run_replay(context); }
  std::vector<std::size_t> data_indices_by_time() const {
    std::vector<std::size_t> out;
    for (const auto& e : sink->of("roasting:data")) out.push_back(index_of(e.payload["timestamp"]));
    return out;
  }
  std::size_t index_of(const json& timestamp) const {
    for (std::size_t i = 0; i < context.points.size(); ++i)
      if (context.points[i].timestamp == timestamp.get<double>()) return i;
    return SIZE_MAX;
  }

  std::int64_t now_us = 0;
  std::vector<std::int64_t> sleeps_us;
  std::function<void(double now_ms)> on_sleep;
  std::shared_ptr<Recorder> sink;
  ReplayContext context;
  ReplayHandle controls;
};

std::vector<double> data_times_ms(const Recorder& r) {
  std::vector<double> out;
  for (const auto& e : r.of("roasting:data")) out.push_back(e.at_ms);
  return out;
}

bool completed(const Recorder& r) {
  return !r.events.empty() && r.events.back().event == "roasting:status" &&
         r.events.back().text == R"({"message":"Replay finished","status":"replay_complete"})";
}

TEST(ReplayCell, ConversionSaturates) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    double in;
    std::uint64_t out;
  } cases[] = {{-5, 0}, {std::nan(""), 0}, {0, 0}, {123.4, 123}, {123.99, 123},
               {18446744073709551616.0, max}, {1e30, max}, {inf, max}, {-inf, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(to_replay_cell(c.in), c.out);
  }
}

TEST(ReplayEngine, PacesPointsByTheirGapsOverTheSpeed) {
  struct Case {
    double speed;
    std::vector<double> times_ms;
  } cases[] = {
      {2, {0, 1000, 2000}},
      {1, {0, 2000, 4000}},
      {0.5, {0, 4000, 8000}},
      {0, {0, 20000, 40000}},  // below 0.1 counts as 0.1
      {-3, {0, 20000, 40000}},
      {std::nan(""), {0, 20000, 40000}},
      {3, {0, 666.666, 1333.332}},  // whole microseconds, truncated
      {128, {0, 15.625, 31.25}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    VirtualReplay r(points_at({0, 2, 4}), {}, c.speed);
    r.run();
    EXPECT_EQ(data_times_ms(*r.sink), c.times_ms);
    for (auto s : r.sleeps_us) EXPECT_LE(s, 100'000);
    EXPECT_TRUE(completed(*r.sink));
  }
}

TEST(ReplayEngine, SpeedChangeAppliesFromTheNextWait) {
  VirtualReplay r(points_at({0, 1, 2, 3}), {}, 1);
  // Changed in the middle of the second gap: that wait keeps its length.
  r.on_sleep = [&](double now) {
    if (now == 1500) r.controls.set_speed(1.234);  // stored as 123: 1.23x
  };
  r.run();
  EXPECT_EQ(r.context.cells->speed_x100.load(), 123u);
  EXPECT_EQ(data_times_ms(*r.sink), (std::vector<double>{0, 1000, 2000, 2813.008}));
}

TEST(ReplayEngine, ProgressEveryTenthPointThenFinished) {
  VirtualReplay r(points_at(every_second(25)), {}, 100);
  r.run();
  auto progress = r.sink->of("replay:progress");
  ASSERT_EQ(progress.size(), 3u);
  EXPECT_EQ(progress[0].text, R"({"current":0.0,"pointIndex":0,"total":24.0,"totalPoints":25})");
  EXPECT_EQ(progress[1].payload["pointIndex"], 10);
  EXPECT_EQ(progress[1].payload["current"], 10.0);
  EXPECT_EQ(progress[2].payload["pointIndex"], 20);
  EXPECT_EQ(r.sink->of("roasting:data").size(), 25u);
  EXPECT_TRUE(completed(*r.sink));
  // Each progress event follows the data point it reports.
  for (std::size_t k = 0; k + 1 < r.sink->events.size(); ++k) {
    if (r.sink->events[k + 1].event != "replay:progress") continue;
    EXPECT_EQ(r.sink->events[k].event, "roasting:data");
    EXPECT_EQ(r.sink->events[k].payload["timestamp"], r.sink->events[k + 1].payload["current"]);
  }
}

TEST(ReplayEngine, DataPointCarriesTheWholeRecord) {
  std::vector<CurvePoint> points = {{0, 150, 200, {}}, {2, 152, 203, {{"burner", 42.5}, {"exhaust", 180}}}};
  std::vector<ControlEvent> events = {{0, "power", 60}, {1, "damper", 3}, {1, "air_set", 35}, {0, "drum", 55}};
  VirtualReplay r(points, events, 1000);
  r.run();
  auto data = r.sink->of("roasting:data");
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(data[0].text,
            R"({"sessionId":"replay","timestamp":0.0,"bt":150.0,"et":200.0,"ror":0.0,"airRor":0.0,)"
            R"("power":60.0,"airflow":null,"drumSpeed":55.0,"pressure":null,"dbBlocks":[{"dbNumber":0,)"
            R"("rawHex":"","byteCount":0,"parsed":{"air":200.0,"bean":150.0,"burner":60.0,)"
            R"("burner_set":60.0,"drum":55.0}}]})");
  const json& p = data[1].payload;
  EXPECT_EQ(p["ror"], 60.0);     // (152 - 150) / 2 s * 60
  EXPECT_EQ(p["airRor"], 90.0);  // (203 - 200) / 2 s * 60
  EXPECT_EQ(p["pressure"], 3.0);
  const json& parsed = p["dbBlocks"][0]["parsed"];
  EXPECT_EQ(parsed["burner"], 42.5);  // the point's own channel wins
  EXPECT_EQ(parsed["burner_set"], 60.0);
  EXPECT_EQ(parsed["exhaust"], 180.0);
  EXPECT_EQ(parsed["damper"], 3.0);
  EXPECT_EQ(parsed["damper_set"], 3.0);
  EXPECT_EQ(parsed["air_set"], 35.0);
  EXPECT_EQ(p["power"], 60.0);  // the series value, not the channel
}

TEST(ReplayEngine, RateOfRiseFollowsTheLiveRule) {
  struct Case {
    const char* name;
    std::vector<CurvePoint> points;
    double ror, air_ror;  // of the last point
  } cases[] = {
      {"half a second apart", {{0, 100, 100, {}}, {0.5, 110, 110, {}}}, 0, 0},
      {"limited to 100", {{0, 100, 100, {}}, {1, 102, 98, {}}}, 100, -100},
      {"ordinary rise", {{0, 100, 200, {}}, {2, 101, 201.5, {}}}, 30, 45},
      {"previous at zero", {{0, 0, -1, {}}, {2, 100, 100, {}}}, 0, 0},
      {"first point", {{7, 150, 150, {}}}, 0, 0},  // measured from the zero state
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualReplay r(c.points, {}, 1000);
    r.run();
    auto data = r.sink->of("roasting:data");
    ASSERT_FALSE(data.empty());
    EXPECT_DOUBLE_EQ(data.back().payload["ror"].get<double>(), c.ror);
    EXPECT_DOUBLE_EQ(data.back().payload["airRor"].get<double>(), c.air_ror);
  }
}

TEST(ReplayEngine, ControlSeriesApplyFromTheirTime) {
  std::vector<ControlEvent> events = {
      {30, "power", 70}, {10, "power", 50},  // out of order in the file
      {40, "drum", 1},   {40, "drum", 2},    // same time: the later one wins
      {0, "fan", 40},    {std::nan(""), "drum", 99},  // a time that is no number never applies
      {0, "burner", 5},  // not a replayed type
  };
  VirtualReplay r(points_at({5, 20, 30, 45}), events, 1000);
  r.run();
  auto data = r.sink->of("roasting:data");
  ASSERT_EQ(data.size(), 4u);
  const json& at5 = data[0].payload;
  EXPECT_TRUE(at5["power"].is_null());
  EXPECT_FALSE(at5["dbBlocks"][0]["parsed"].contains("burner"));
  EXPECT_TRUE(at5["drumSpeed"].is_null());
  EXPECT_EQ(at5["airflow"], 40.0);
  EXPECT_EQ(at5["dbBlocks"][0]["parsed"]["damper_per"], 40.0);
  EXPECT_EQ(data[1].payload["power"], 50.0);
  EXPECT_EQ(data[1].payload["dbBlocks"][0]["parsed"]["burner_set"], 50.0);
  EXPECT_EQ(data[2].payload["power"], 70.0);
  EXPECT_EQ(data[3].payload["drumSpeed"], 2.0);
}

TEST(ReplayEngine, StopDuringAGapEndsSilently) {
  VirtualReplay r(points_at({0, 600, 1200}));
  r.on_sleep = [&](double now) {
    if (now == 300) r.controls.stop();
  };
  r.run();
  EXPECT_EQ(r.sink->of("roasting:data").size(), 1u);
  EXPECT_FALSE(completed(*r.sink));
  EXPECT_EQ(r.now_us, 300'000);  // no sleep after the stop was set
  EXPECT_EQ(r.sink->events.back().event, "replay:progress");
}

TEST(ReplayEngine, PauseEmitsTheAwaitedPointThenHoldsUntilResumed) {
  VirtualReplay r(points_at({0, 1, 2, 3}));
  r.on_sleep = [&](double now) {
    if (now == 400) r.controls.set_paused(true);
    if (now == 5000) r.controls.set_paused(false);
  };
  r.run();
  // Point 1 goes out when the pause cuts its wait; point 2 waits for the
  // resume and then its whole gap.
  EXPECT_EQ(data_times_ms(*r.sink), (std::vector<double>{0, 400, 6000, 7000}));
  EXPECT_TRUE(completed(*r.sink));
}

TEST(ReplayEngine, PauseThenStopEndsSilently) {
  VirtualReplay r(points_at({0, 1, 2}));
  r.sink->on_emit = [&](const Emitted& e) {
    if (e.event == "roasting:data") r.controls.set_paused(true);
  };
  r.on_sleep = [&](double now) {
    if (now == 1000) r.controls.stop();
  };
  r.run();
  EXPECT_EQ(r.sink->of("roasting:data").size(), 1u);
  EXPECT_FALSE(completed(*r.sink));
}

TEST(ReplayEngine, SeekForwardBurstsTheSkippedPointsOnce) {
  VirtualReplay r(points_at(every_second(40)));
  r.on_sleep = [&](double now) {
    if (now == 2500) r.controls.seek(24.5);  // between points 24 and 25
  };
  r.run();
  auto order = r.data_indices_by_time();
  ASSERT_EQ(order.size(), 40u);
  for (std::size_t k = 0; k < order.size(); ++k) EXPECT_EQ(order[k], k);
  auto data = r.sink->of("roasting:data");
  // Point 3 was awaited when the seek came: 3..24 go out at once, then 25.
  for (std::size_t k = 3; k <= 25; ++k) EXPECT_EQ(data[k].at_ms, 2500) << k;
  EXPECT_EQ(data[26].at_ms, 3500);
  // The burst keeps the rate of rise current: 1 degree per second.
  for (std::size_t k = 1; k < data.size(); ++k) EXPECT_EQ(data[k].payload["ror"], 60.0) << k;
  // No progress for the burst's points (10, 20); 30 still reports.
  std::vector<int> progress;
  for (const auto& e : r.sink->of("replay:progress")) progress.push_back(e.payload["pointIndex"]);
  EXPECT_EQ(progress, (std::vector<int>{0, 30}));
  EXPECT_TRUE(completed(*r.sink));
}

TEST(ReplayEngine, SeekBackwardReplaysFromTheTargetWithRateOfRiseReset) {
  VirtualReplay r(points_at(every_second(10), 100, 2));  // bt rises 2 per second
  bool sought = false;
  r.sink->on_emit = [&](const Emitted& e) {
    if (!sought && e.event == "roasting:data" && e.payload["timestamp"] == 6.0) {
      sought = true;
      r.controls.seek(3);
    }
  };
  r.run();
  auto order = r.data_indices_by_time();
  EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 3, 4, 5, 6, 7, 8, 9}));
  auto data = r.sink->of("roasting:data");
  // Point 3 again, measured from point 2, not from point 6 (which would give
  // a negative gap and 0).
  EXPECT_EQ(data[7].payload["ror"], 100.0);  // 120 limited
  EXPECT_EQ(data[7].at_ms, data[6].at_ms);   // no wait before the target
  EXPECT_TRUE(completed(*r.sink));
}

TEST(ReplayEngine, SeekTargetsAtTheEdges) {
  struct Case {
    const char* name;
    double seek_s;
    std::vector<std::size_t> order;
    double target_ror;
  } cases[] = {
      // Before the first point: from point 0 with the rate-of-rise state zeroed.
      {"before the start", -5, {0, 1, 2, 0, 1, 2, 3, 4}, 0},
      // Beyond the last: the rest at once, the last point once.
      {"past the end", 1e6, {0, 1, 2, 3, 4}, 60},
      // Exactly on a point's time.
      {"on a point", 1, {0, 1, 2, 1, 2, 3, 4}, 60},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualReplay r(points_at(every_second(5)));
    bool sought = false;
    std::size_t target_pos = 0;
    r.sink->on_emit = [&](const Emitted& e) {
      if (!sought && e.event == "roasting:data" && e.payload["timestamp"] == 2.0) {
        sought = true;
        r.controls.seek(c.seek_s);
        target_pos = r.sink->of("roasting:data").size();
      }
    };
    r.run();
    EXPECT_EQ(r.data_indices_by_time(), c.order);
    auto data = r.sink->of("roasting:data");
    if (c.seek_s < 1e6) EXPECT_EQ(data[target_pos].payload["ror"], c.target_ror);
    EXPECT_TRUE(completed(*r.sink));
  }
}

TEST(ReplayEngine, SeekWhilePausedEmitsTheTargetAndHoldsAgain) {
  VirtualReplay r(points_at(every_second(10)));
  r.sink->on_emit = [&](const Emitted& e) {
    if (e.event == "roasting:data" && e.payload["timestamp"] == 1.0) r.controls.set_paused(true);
  };
  r.on_sleep = [&](double now) {
    if (now == 1500) r.controls.seek(5);
    if (now == 3000) r.controls.set_paused(false);
  };
  r.run();
  auto data = r.sink->of("roasting:data");
  EXPECT_EQ(r.data_indices_by_time(), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(data[5].at_ms, 1500);  // target (after the burst 2..4) at once
  EXPECT_EQ(data[6].at_ms, 4000);  // held until 3000, then the whole gap
  EXPECT_TRUE(completed(*r.sink));
}

TEST(ReplayEngine, SeekAndPauseInOneGapHoldTheTargetUntilResumed) {
  VirtualReplay r(points_at(every_second(10)));
  r.on_sleep = [&](double now) {
    if (now == 1500) {
      r.controls.set_paused(true);
      r.controls.seek(5);
    }
    if (now == 3000) r.controls.set_paused(false);
  };
  r.run();
  auto data = r.sink->of("roasting:data");
  EXPECT_EQ(r.data_indices_by_time(), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(data[4].at_ms, 1500);  // the skipped points 2..4 go out at once
  EXPECT_EQ(data[5].at_ms, 3000);  // the target waits for the resume
  EXPECT_TRUE(completed(*r.sink));
}

TEST(ReplayEngine, NonFiniteValuesAreWrittenAsNull) {
  VirtualReplay r({{0, std::nan(""), 200, {}}, {1, 150, std::numeric_limits<double>::infinity(), {}}}, {}, 1000);
  r.run();
  auto data = r.sink->of("roasting:data");
  ASSERT_EQ(data.size(), 2u);
  EXPECT_TRUE(data[0].payload["bt"].is_null());
  EXPECT_TRUE(data[0].payload["dbBlocks"][0]["parsed"]["bean"].is_null());
  EXPECT_TRUE(data[1].payload["et"].is_null());
  EXPECT_TRUE(completed(*r.sink));
}

// Points due at once (no wait at full speed; the skipped points of a forward
// seek) go out in bursts, each event once and in emission order; at a
// normal speed every point still goes out on its own, when due.
TEST(ReplayEngine, PointsDueAtOnceGoOutInBurstsInOrder) {
  struct Case {
    const char* name;
    double speed;
    double seek_s;  // during the first wait; negative for none
    std::size_t largest_burst;
  } cases[] = {
      {"full speed", 1e9, -1, 64},
      {"normal speed", 128, -1, 2},  // a point and its progress
      {"forward seek", 1, 500.5, 64},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualReplay r(points_at(every_second(1000)), {}, c.speed);
    bool sought = false;
    r.on_sleep = [&](double) {
      if (c.seek_s >= 0 && !sought) r.controls.seek(c.seek_s);
      sought = true;
    };
    r.run();
    std::vector<std::size_t> expected(1000);
    for (std::size_t k = 0; k < expected.size(); ++k) expected[k] = k;
    EXPECT_EQ(r.data_indices_by_time(), expected);
    // Each progress event right after the point it reports (none for the
    // skipped points of a seek).
    for (std::size_t k = 0; k < r.sink->events.size(); ++k) {
      if (r.sink->events[k].event != "replay:progress") continue;
      ASSERT_GT(k, 0u);
      EXPECT_EQ(r.sink->events[k - 1].payload["timestamp"], r.sink->events[k].payload["current"]);
    }
    EXPECT_EQ(*std::max_element(r.sink->burst_sizes.begin(), r.sink->burst_sizes.end()), c.largest_burst);
    EXPECT_TRUE(completed(*r.sink));
  }
}

// A full-speed replay paused or slowed down from the page: what was
// collected goes out before the engine sleeps, so a stop during that sleep
// leaves nothing to arrive afterwards.
TEST(ReplayEngine, NothingCollectedIsHeldWhileTheEngineSleeps) {
  struct Case {
    const char* name;
    std::function<void(ReplayHandle&)> act;
  } cases[] = {
      {"pause", [](ReplayHandle& h) { h.set_paused(true); }},
      {"slow down", [](ReplayHandle& h) { h.set_speed(1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualReplay r(points_at(every_second(1000)), {}, 1e9);
    bool acted = false;
    r.sink->on_emit = [&](const Emitted& e) {
      if (!acted && e.event == "roasting:data" && e.payload["timestamp"] == 100.0) {
        acted = true;
        c.act(r.controls);
      }
    };
    std::size_t at_first_sleep = SIZE_MAX;
    r.on_sleep = [&](double) {
      if (at_first_sleep == SIZE_MAX) at_first_sleep = r.sink->events.size();
      r.controls.stop();
    };
    r.run();
    ASSERT_NE(at_first_sleep, SIZE_MAX);
    EXPECT_EQ(r.sink->events.size(), at_first_sleep);
    auto order = r.data_indices_by_time();
    ASSERT_GE(order.size(), 101u);
    for (std::size_t k = 0; k < order.size(); ++k) EXPECT_EQ(order[k], k);
    EXPECT_FALSE(completed(*r.sink));
  }
}

// On a real thread: the handle's stop is noticed within a slice.
TEST(ReplayThread, StopDuringALongGapOrPauseReturnsPromptly) {
  for (bool paused : {false, true}) {
    SCOPED_TRACE(paused);
    auto sink = std::make_shared<Recorder>(nullptr);
    auto handle = spawn_replay_thread(AppHandle(sink), points_at({0, 3600}), {}, 1);
    ASSERT_TRUE(handle.ok());
    while (sink->of("roasting:data").empty()) std::this_thread::sleep_for(milliseconds(1));
    if (paused) handle->set_paused(true);
    auto begin = std::chrono::steady_clock::now();
    handle->stop();
    auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_LT(took, std::chrono::seconds(2));  // the gap is an hour
    EXPECT_EQ(sink->of("roasting:data").size(), 1u);
    EXPECT_TRUE(sink->of("roasting:status").empty());
  }
}

TEST(ReplayThread, RunsToTheEndAndStaysJoinable) {
  auto sink = std::make_shared<Recorder>(nullptr);
  auto handle = spawn_replay_thread(AppHandle(sink), points_at({0, 0.01, 0.02}), {}, 1);
  ASSERT_TRUE(handle.ok());
  while (sink->of("roasting:status").empty()) std::this_thread::sleep_for(milliseconds(1));
  handle->stop();  // joins a finished thread
  EXPECT_TRUE(completed(*sink));
  EXPECT_EQ(sink->of("roasting:data").size(), 3u);
}

}  // namespace
}  // namespace brimvale
