/*
 * Checks how the three parallel specialevents lists of a log become timed control events, and what
 * is printed to stderr on the way. Entry i of each list describes one event: an index into timex,
 * a type number and an encoded value. Small logs built by log_with go through read_control_events,
 * and the value decoding is also tested alone.
 */
#include "alog/control_events.h"

#include <gtest/gtest.h>

namespace brimvale {
namespace {

using nlohmann::json;

TEST(DecodeControlValue, RoundsHalfAwayFromZero) {
  // The expected values follow (v - 1) * 10 before rounding: 4.5 gives 35, and 2.25 gives 12.5,
  // which rounds to 13.
  EXPECT_EQ(decode_control_value(4.5), 35.0);
  EXPECT_EQ(decode_control_value(1.0), 0.0);
  EXPECT_EQ(decode_control_value(2.25), 13.0);
  EXPECT_EQ(decode_control_value(0.75), -3.0);  // -2.5
}

// A null argument leaves its key out of the log, which is how a missing list is tested. Valid
// indices are 0 to 3.
json log_with(json indices, json types, json values) {
  json log = {{"timex", {0.0, 2.0, 4.0, 6.0}}};
  if (!indices.is_null()) log["specialevents"] = std::move(indices);
  if (!types.is_null()) log["specialeventstype"] = std::move(types);
  if (!values.is_null()) log["specialeventsvalue"] = std::move(values);
  return log;
}

TEST(ReadControlEvents, TypesIndicesAndValues) {
  const auto events = read_control_events(log_with({1, 2, 3, 3, 9, -1, 2.0, 1},  //
                                                   {3, 0, 1, 2, 0, 1, 0, 7},  //
                                                   {4.5, 1, 2.25, "x", 5, 3, 2, 4}));
  const std::vector<ControlEvent> want = {
      {2.0, "power", 35.0},
      {0.0 + 4.0, "damper", 0.0},
      {6.0, "drum", 13.0},
      {6.0, "air_set", -10.0},  // a value that is no number
      // index 9 is beyond timex: no event
      {0.0, "drum", 20.0},  // a negative index reads as 0
      {0.0, "damper", 10.0},  // so does a float index
      // type 7 makes no event
  };
  // The sizes must match before the loop indexes both lists.
  ASSERT_EQ(events.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(events[i].timestamp, want[i].timestamp);
    EXPECT_EQ(events[i].eventType, want[i].eventType);
    EXPECT_EQ(events[i].value, want[i].value);
  }
}

TEST(ReadControlEvents, ShortestListLimitsAndAllThreeAreNeeded) {
  EXPECT_EQ(read_control_events(log_with({1, 2, 3}, {3, 3, 3}, {2})).size(), 1u);
  EXPECT_TRUE(read_control_events(log_with({1, 2}, nullptr, {2, 2})).empty());
  EXPECT_TRUE(read_control_events(log_with({1, 2}, "3", {2, 2})).empty());
}

TEST(ReadControlEvents, WritesRawDumpAndDistribution) {
  testing::internal::CaptureStderr();
  // The dump and the distribution also cover entries that make no event: index 5 is beyond the
  // four times and shows ts=-1.0, and type 7 is counted as unknown. The value 1.23456 prints as
  // 1.2346 and decodes from 2.3456 to 2.
  read_control_events(log_with({1, 5, 2}, {3, 7, 2}, {4.5, 2, 1.23456}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[alog] === specialevents raw dump (first 1s only) ===\n"
            "[alog]   [0] type=3 idx=1 ts=2.0 raw=4.5000 decoded=35\n"
            "[alog]   [1] type=7 idx=5 ts=-1.0 raw=2.0000 decoded=10\n"
            "[alog]   [2] type=2 idx=2 ts=4.0 raw=1.2346 decoded=2\n"
            "[alog] === end raw dump ===\n"
            "[alog] specialevents type distribution: {2: 1, 3: 1, 7: 1}, total: 3\n"
            "[alog]   type 2 (fan(airflow)) → 1 events  \n"
            "[alog]   type 3 (power) → 1 events  first_val=35\n"
            "[alog]   type 7 (unknown) → 1 events  \n");
}

}  // namespace
}  // namespace brimvale
