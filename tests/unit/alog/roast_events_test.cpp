/*
 * Checks how a parsed log's timeindex, sample lists and header fields turn into roast events,
 * phases and a name. Most tests build a regular synthetic log, change a few keys, pass it through
 * parse_alog and compare the resulting fields. Because sample i lies at 2 * i seconds with a bt of
 * 100 + i, each expected number can be worked out from an index. Times are counted from CHARGE
 * when there is one, otherwise on the log's own axis.
 */
#include "alog/roast_events.h"

#include <gtest/gtest.h>

#include <optional>

#include "alog/alog_parser.h"

namespace brimvale {
namespace {

using nlohmann::json;

// n samples two seconds apart; bt rises from 100 by 1 per sample, et is 200.
json two_second_log(std::size_t n) {
  json log = json::object();
  log["timex"] = json::array();
  log["temp1"] = json::array();
  log["temp2"] = json::array();
  for (std::size_t i = 0; i < n; ++i) {
    log["timex"].push_back(2.0 * static_cast<double>(i));
    // temp1 carries et and temp2 carries bt.
    log["temp1"].push_back(200.0);
    log["temp2"].push_back(100.0 + static_cast<double>(i));
  }
  return log;
}

ImportResult parse_ok(const json& log, const std::string& path = "/data/roast.alog") {
  auto r = parse_alog(log, path);
  // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function returning
  // void. On failure the caller goes on with an empty result.
  EXPECT_TRUE(r.ok());
  return r.ok() ? std::move(r).value() : ImportResult{};
}

TEST(RoastEvents, WorkedExampleShiftsToChargeAndFillsPhases) {
  json log = two_second_log(430);
  // Slots 0, 1, 2 and 6 hold CHARGE, DRY, first crack and DROP. CHARGE at sample 12 is 24 s, so
  // DRY at sample 95 becomes 190 - 24 = 166 s and DROP at sample 420 becomes 840 - 24 = 816 s.
  log["timeindex"] = {12, 95, 310, 0, 0, 0, 420, 0};
  const ImportResult r = parse_ok(log);
  EXPECT_EQ(r.dry_end_time, 166.0);
  EXPECT_EQ(r.first_crack_time, 596.0);
  EXPECT_EQ(r.drop_time, 816.0);
  EXPECT_EQ(r.total_roast_time, 816.0);
  EXPECT_EQ(r.charge_bt, 112.0);
  EXPECT_EQ(r.charge_et, 200.0);
  EXPECT_EQ(r.dry_end_bt, 195.0);
  EXPECT_EQ(r.fc_bt, 410.0);
  EXPECT_EQ(r.drop_bt, 520.0);
  ASSERT_TRUE(r.phases.has_value());
  // The phases run from CHARGE to DRY, to first crack at 596 s and to DROP: 166 + 430 + 220 = 816
  // s. Percentages are shares of that total, and the rises are bt differences such as 195 - 112 =
  // 83.
  EXPECT_EQ(r.phases->drying_time, 166.0);
  EXPECT_EQ(r.phases->maillard_time, 430.0);
  EXPECT_EQ(r.phases->development_time, 220.0);
  EXPECT_NEAR(r.phases->drying_pct, 20.3, 0.05);
  EXPECT_NEAR(r.phases->maillard_pct, 52.7, 0.05);
  EXPECT_NEAR(r.phases->development_pct, 27.0, 0.05);
  EXPECT_EQ(r.phases->drying_temp_rise, 83.0);
  EXPECT_EQ(r.phases->maillard_temp_rise, 215.0);
  EXPECT_EQ(r.phases->development_temp_rise, 110.0);
  ASSERT_EQ(r.curve_points.size(), 430u);
  EXPECT_EQ(r.curve_points[0].timestamp, -24.0);
  EXPECT_EQ(r.curve_points[429].timestamp, 858.0 - 24.0);
  // The lowest bt is the first sample, before CHARGE.
  EXPECT_EQ(r.turning_point_time, std::nullopt);
  EXPECT_EQ(r.tp_bt, 100.0);
}

// An index of 0 is a real position for CHARGE but means "not set" for the other events. An index
// must be an integer below the sample count, here 20; one that fails this drops its own event and
// leaves the others alone.
TEST(RoastEvents, WhichTimeindexEntriesCount) {
  struct Case {
    const char* name;
    json timeindex;
    std::optional<double> charge_bt, dry_end_bt, fc_bt, drop_bt;
  } const cases[] = {
      {"charge -1: no charge", {-1, 5, 10, 0, 0, 0, 15}, std::nullopt, 105.0, 110.0, 115.0},
      {"charge at 0 counts, dry at 0 does not", {0, 0, 10, 0, 0, 0, 15}, 100.0, std::nullopt, 110.0, 115.0},
      {"index written as a float", {2.0, 5, 10.0, 0, 0, 0, 15}, std::nullopt, 105.0, std::nullopt, 115.0},
      {"index beyond timex", {2, 20, 10, 0, 0, 0, 15}, 102.0, std::nullopt, 110.0, 115.0},
      {"fewer than 7 entries: no drop", {2, 5, 10, 0, 0, 0}, 102.0, 105.0, 110.0, std::nullopt},
      {"a single entry", {2}, 102.0, std::nullopt, std::nullopt, std::nullopt},
      {"empty", json::array(), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json log = two_second_log(20);
    log["timeindex"] = c.timeindex;
    const ImportResult r = parse_ok(log);
    EXPECT_EQ(r.charge_bt, c.charge_bt);
    EXPECT_EQ(r.dry_end_bt, c.dry_end_bt);
    EXPECT_EQ(r.fc_bt, c.fc_bt);
    EXPECT_EQ(r.drop_bt, c.drop_bt);
  }
}

TEST(RoastEvents, TimeOfAnIndexPointingAtText) {
  json log = two_second_log(20);
  // The bt at sample 5 is still 105, but an event without a numeric time gets no temperature
  // either.
  log["timex"][5] = "later";
  log["timeindex"] = {2, 5};
  EXPECT_EQ(parse_ok(log).dry_end_bt, std::nullopt);
}

TEST(RoastEvents, WithoutChargeTimesStayOnTheLogsAxis) {
  json log = two_second_log(20);
  log["timeindex"] = {-1, 5, 10, 0, 0, 0, 15};
  const ImportResult r = parse_ok(log);
  EXPECT_EQ(r.dry_end_time, 10.0);
  EXPECT_EQ(r.first_crack_time, 20.0);
  EXPECT_EQ(r.drop_time, 30.0);
  // Without CHARGE there is no start to measure from, so the total and the phases stay empty even
  // though DROP has a time.
  EXPECT_EQ(r.total_roast_time, std::nullopt);
  EXPECT_EQ(r.phases, std::nullopt);
  EXPECT_EQ(r.curve_points[3].timestamp, 6.0);
  EXPECT_EQ(r.turning_point_time, 0.0);
}

TEST(RoastEvents, EventsBeforeChargeKeepTemperaturesButNoTimes) {
  json log = two_second_log(20);
  // CHARGE is at 20 s, DRY at 10 s and DROP at 16 s. The negative event times are dropped, while
  // the total keeps its raw difference, 16 - 20 = -4.
  log["timeindex"] = {10, 5, 12, 0, 0, 0, 8};  // DRY and DROP before CHARGE
  const ImportResult r = parse_ok(log);
  EXPECT_EQ(r.dry_end_time, std::nullopt);
  EXPECT_EQ(r.dry_end_bt, 105.0);
  EXPECT_EQ(r.drop_time, std::nullopt);
  EXPECT_EQ(r.total_roast_time, -4.0);
  EXPECT_EQ(r.phases, std::nullopt);
  EXPECT_EQ(r.first_crack_time, 4.0);
}

TEST(RoastEvents, TurningPointAtChargeIsTimeZero) {
  json log = two_second_log(20);
  log["temp2"][3] = 50.0;
  // If this sample won, the turning point would be at 14 - 6 = 8 s instead of 0.
  log["temp2"][7] = 50.0;  // a later equal low does not replace the first
  log["timeindex"] = {3};
  const ImportResult r = parse_ok(log);
  EXPECT_EQ(r.turning_point_time, 0.0);
  EXPECT_EQ(r.tp_bt, 50.0);
}

TEST(NearestPointByTime, PrefersTheEarlierPointOnATie) {
  std::vector<CurvePoint> points(2);
  points[0].timestamp = 10;
  points[1].timestamp = 12;
  EXPECT_EQ(nearest_point_by_time(points, 11), 0u);
  EXPECT_EQ(nearest_point_by_time(points, 11.5), 1u);
  EXPECT_EQ(nearest_point_by_time({}, 11), std::nullopt);
}

// Weight is read from the first element of a list, so a plain number gives none. Zero weights, and
// intervals that are zero, negative or text, count as absent.
TEST(RoastEvents, FactsOfTheRoast) {
  struct Case {
    const char* name;
    json weight, interval;
    std::optional<double> want_weight, want_interval;
  } const cases[] = {
      {"zero weight", {0, 0, "g"}, 0, std::nullopt, std::nullopt},
      {"weight list", {250.5, 200, "g"}, 2, 250.5, 2.0},
      {"weight as a number", 250, -1, std::nullopt, std::nullopt},
      {"empty weight, text interval", json::array(), "2", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json log = two_second_log(2);
    log["weight"] = c.weight;
    log["samplinginterval"] = c.interval;
    const ImportResult r = parse_ok(log);
    EXPECT_EQ(r.weight, c.want_weight);
    EXPECT_EQ(r.sampling_interval, c.want_interval);
  }
}

// A title that is not text falls back to the file name, which loses only its last extension. A
// name that starts with its only dot stays whole, and a path that yields no usable name gives the
// fixed default.
TEST(RoastName, FromTitleOrFileName) {
  struct Case {
    json title;  // null: no title key
    const char* path;
    const char* name;
  } const cases[] = {
      {"", "/x/roast.alog", ""},
      {nullptr, "/logs/roast 12.alog", "roast 12"},
      {nullptr, "archive.tar.zip", "archive.tar"},
      {nullptr, "/logs/.alog", ".alog"},
      {nullptr, "/logs/roast/", "roast"},
      {nullptr, "/logs/..", "Imported Profile"},
      {nullptr, "", "Imported Profile"},
      {"caf\\u00e9", "x.alog", "café"},
      {42, "/logs/kenya.alog", "kenya"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    json log = json::object();
    if (!c.title.is_null()) log["title"] = c.title;
    EXPECT_EQ(roast_name(log, c.path), c.name);
  }
  json log = two_second_log(1);
  log["roastertype"] = "Roaster \\u00e9";
  EXPECT_EQ(parse_ok(log).roaster_name, "Roaster é");
}

}  // namespace
}  // namespace brimvale
