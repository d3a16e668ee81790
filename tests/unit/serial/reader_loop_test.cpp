/*
 * Drives the live reader loop through scripted poll answers and checks the events it emits, how
 * many polls it makes and the timestamps it writes. Each answer comes from a callback that also
 * moves a virtual clock, so no real time passes and timings can be worked out exactly. The
 * callback raises the stop flag with the last scripted answer; some scripts hold spare answers to
 * show that the reader ended by itself before reaching them. Events land in a recording sink,
 * which the tests read after the loop has returned, as one letter per event or as exact JSON.
 */
#include "serial/live_reader.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reader_test_support.h"

namespace brimvale {
namespace {

using std::chrono::milliseconds;
using testing_support::FakeClock;
using testing_support::RecordingSink;

// A poll answering one block whose "bean"/"air" sensors read bt/et.
LivePoll block_with(double bt, double et) {
  ReadDbResult block;
  block.dbNumber = 2;
  block.parsed = {{"bean", bt}, {"air", et}};
  return std::vector<ReadDbResult>{block};
}

// Runs the loop over scripted polls, each taking poll_ms of virtual time. The
// loop is stopped once the script is used up.
struct ScriptedRun {
  std::vector<std::function<Result<LivePoll>()>> script;
  std::uint64_t interval_ms = 1000;
  int poll_ms = 20;
  std::string label = "S7";

  // Shared with the handle given to the loop, so the events are still there to read once run() has
  // returned.
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  FakeClock clock;
  std::atomic<bool> stop{false};
  std::size_t polls = 0;

  void run() {
    LivePollFn poll = [this]() -> Result<LivePoll> {
      clock.advance(milliseconds(poll_ms));
      auto answer = script[polls++]();
      // Raised while the last answer is still on its way back, so the loop must still emit what
      // that answer leads to. Without it the next call would index past the end of the script.
      if (polls == script.size()) stop = true;
      return answer;
    };
    run_live_reader({label, interval_ms, AirflowKeyOrder::DamperPerFirst}, poll, stop,
                    AppHandle(sink), clock);
  }

  // 'D' data, 'E' error, 'X' disconnected, 'C' connected.
  std::string codes() const {
    std::string out;
    for (const auto& e : sink->events()) {
      if (e.name == "roasting:data") {
        out += 'D';
      } else {
        const std::string status = e.json()["status"];
        // An unexpected status shows up as '?', which matches none of the expected sequences.
        out += status == "error" ? 'E' : status == "disconnected" ? 'X' : status == "connected" ? 'C' : '?';
      }
    }
    return out;
  }
};

std::function<Result<LivePoll>()> ok(double bt = 200, double et = 210) {
  return [=]() -> Result<LivePoll> { return block_with(bt, et); };
}
std::function<Result<LivePoll>()> fail() {
  return []() -> Result<LivePoll> { return AppError::serial("All 2 DB reads failed — connection lost"); };
}

// The third failure in a row raises the error status and the tenth ends the reader; the failures
// in between emit nothing. Nine failures and a success thus give E at the third, silence for six
// more, then C and D from the one success.
TEST(LiveReaderLoop, FailureSequences) {
  struct Case {
    const char* polls;   // 'S' success, 'F' failure
    const char* events;  // as ScriptedRun::codes
    std::size_t polls_made;
  };
  const Case cases[] = {
      {"FFS", "D", 3},                    // two failures: no status at all
      {"FFFSS", "ECDD", 5},               // lost after the third, recovered before the next point
      {"FFFFFFFFFS", "ECD", 10},          // nine failures: still recovers
      {"FFFFFFFFFFSS", "EX", 10},         // the tenth ends the reader
      {"SFFSFFFS", "DDECD", 8},           // a success resets the count
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.polls);
    ScriptedRun run;
    for (const char* p = c.polls; *p; ++p) run.script.push_back(*p == 'S' ? ok() : fail());
    run.run();
    EXPECT_EQ(run.codes(), c.events);
    EXPECT_EQ(run.polls, c.polls_made);
  }
}

TEST(LiveReaderLoop, StatusTexts) {
  ScriptedRun run;
  run.label = "Modbus";
  for (int i = 0; i < 3; ++i) run.script.push_back(fail());
  run.script.push_back(ok());
  for (int i = 0; i < 10; ++i) run.script.push_back(fail());
  run.run();
  const auto events = run.sink->events();
  // The order is E, C, D, E, X: recovery clears the lost state, so the second row of failures
  // reports the loss again at its third and ends the reader at its tenth.
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].payload,
            R"({"message":"Modbus communication lost: Serial error: All 2 DB reads failed — connection lost","status":"error"})");
  EXPECT_EQ(events[1].payload, R"({"message":"Modbus communication recovered","status":"connected"})");
  EXPECT_EQ(events[4].payload, R"({"message":"Modbus reader stopped after sustained failures","status":"disconnected"})");
}

TEST(LiveReaderLoop, PlausibilityEndsTheReaderWithItsStatus) {
  ScriptedRun run;
  // Two zero readings after a valid one still go out as data; on the third the error status takes
  // the place of the point. The fifth answer is there to show that it is not asked for.
  run.script = {ok(180, 190), ok(0, 0), ok(0, 0), ok(0, 0), ok(180, 190)};
  run.run();
  EXPECT_EQ(run.codes(), "DDDE");
  EXPECT_EQ(run.polls, 4u);
  EXPECT_EQ(run.sink->events().back().payload,
            R"({"message":"S7 data lost: BT/ET dropped to 0 after valid readings","status":"error"})");
}

TEST(LiveReaderLoop, TimeStampsAndPausesByInterval) {
  struct Case {
    std::uint64_t interval_ms;
    double second_timestamp;
  };
  // The pause runs in whole slices of 100 ms: 250 ms becomes 3 slices, so the second point starts
  // at 20 + 300 = 320 ms.
  const Case cases[] = {
      {1000, 1.020},  // poll 20 ms + 10 slices
      {250, 0.320},   // rounded up to 3 slices
      {100, 0.120},
      {0, 0.020},     // back to back
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.interval_ms);
    ScriptedRun run;
    run.interval_ms = c.interval_ms;
    run.script = {ok(), ok(), ok()};
    run.run();
    const auto events = run.sink->events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_DOUBLE_EQ(events[0].json()["timestamp"].get<double>(), 0.0);  // taken before the read
    EXPECT_NEAR(events[1].json()["timestamp"].get<double>(), c.second_timestamp, 1e-9);
  }
}

TEST(LiveReaderLoop, StopDuringPauseEndsWithinOneSlice) {
  ScriptedRun run;
  run.script = {ok(), ok(), ok()};
  // Stop is raised inside the first sleep, so a loop that checked it only after the whole pause
  // would sleep ten times.
  run.clock.on_sleep = [&] { run.stop = true; };
  run.run();
  EXPECT_EQ(run.polls, 1u);
  EXPECT_EQ(run.clock.sleeps(), 1);
  EXPECT_EQ(run.codes(), "D");  // no final status on a requested stop
}

TEST(LiveReaderLoop, RateOfRiseSpansFailedPolls) {
  ScriptedRun run;
  run.script = {ok(200, 210), fail(), fail(), fail(), ok(204, 210)};
  run.run();
  const auto events = run.sink->events();
  ASSERT_EQ(run.codes(), "DECD");
  const auto last = events[3].json();
  const double dt = last["timestamp"].get<double>() - events[0].json()["timestamp"].get<double>();
  EXPECT_NEAR(dt, 4.08, 1e-9);  // four polls of 20 ms plus four pauses
  // Failed polls produce no point, so the rate is taken against the first one: 4 degrees in 4.08 s
  // is about 58.8 per minute. Using one interval as the time base would give a rate about four
  // times too high.
  EXPECT_NEAR(last["ror"].get<double>(), 4 / dt * 60, 1e-9);
}

TEST(LiveReaderLoop, PointCarriesMappedChannelsAndBlocks) {
  ScriptedRun run;
  run.script = {[]() -> Result<LivePoll> {
    ReadDbResult block;
    block.dbNumber = 2;
    block.rawHex = "00 0A";
    block.byteCount = 2;
    // The names differ from the output channels on purpose: burner feeds power, drum feeds
    // drumSpeed and damper feeds pressure. The parsed object keeps the sensor names, in sorted
    // order.
    block.parsed = {{"bt", 180}, {"et", 190}, {"burner", 55}, {"drum", 60}, {"damper", 2}, {"airflow", 30}};
    return LivePoll(std::vector<ReadDbResult>{block});
  }};
  // A single point has no predecessor, so both rates are expected as 0.0 and not null.
  run.run();
  const auto events = run.sink->events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload,
            R"({"sessionId":"live","timestamp":0.0,"bt":180.0,"et":190.0,"ror":0.0,"airRor":0.0,)"
            R"("power":55.0,"airflow":30.0,"drumSpeed":60.0,"pressure":2.0,)"
            R"("dbBlocks":[{"dbNumber":2,"rawHex":"00 0A","byteCount":2,)"
            R"("parsed":{"airflow":30.0,"bt":180.0,"burner":55.0,"damper":2.0,"drum":60.0,"et":190.0}}]})");
}

TEST(LiveReaderLoop, WithoutBlocksTheZeroPointHasNoBlocksKey) {
  ScriptedRun run;
  // An answer without a block list counts as a success, not a failure, and gives a point with zero
  // temperatures.
  run.script = {[]() -> Result<LivePoll> { return LivePoll(); }};
  run.run();
  EXPECT_EQ(run.sink->events().at(0).payload,
            R"({"sessionId":"live","timestamp":0.0,"bt":0.0,"et":0.0,"ror":0.0,"airRor":0.0,)"
            R"("power":null,"airflow":null,"drumSpeed":null,"pressure":null})");
}

}  // namespace
}  // namespace brimvale
