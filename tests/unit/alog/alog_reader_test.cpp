#include "alog/alog_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/os_error.h"
#include "fixture_path.h"

namespace brimvale {
namespace {

using Channels = std::map<std::string, double>;

class TempDir {
 public:
  TempDir() {
    path_ = std::filesystem::temp_directory_path() /
            ("alog_reader_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string write(const std::string& name, const std::string& content) const {
    const auto p = path_ / name;
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }

 private:
  static inline int counter_ = 0;
  std::filesystem::path path_;
};

// The fixture made by repr() of an Artisan-style dict (make_fixtures.py):
// a title that forces double quotes and holds \xa0 and \u200b escapes,
// -1 readings, placeholder device names, a degrees C to F level shift.
TEST(ReadAlogFile, ReadsWhatTheOriginatingProgramWrites) {
  const auto r = read_alog_file(alog_fixture("artisan_roast.alog"));
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->name, "Kenya 'AA' café\u00a0\u200b 원두");
  EXPECT_EQ(r->roaster_name, "Test Roaster é");
  EXPECT_EQ(r->weight, 250.0);
  EXPECT_EQ(r->sampling_interval, 2.0);
  // 60 samples, one bt of -1 dropped.
  ASSERT_EQ(r->point_count, 59u);
  const CurvePoint& first = r->curve_points[0];
  EXPECT_EQ(first.timestamp, -6.0);  // CHARGE at sample 3, 6 s
  EXPECT_EQ(first.bt, 200.0);
  // burner '{3}' -> 버너, air '{0} %' -> 공기 %, drum by name, damper '{2}' -> 댐퍼.
  EXPECT_EQ(first.extra_channels, (Channels{{"air_set", 0.0}, {"burner", 30.0}, {"damper_per", 20.0}, {"drum", 55.0}}));
  // Sample 7: the burner device read -1 and is left out.
  EXPECT_EQ(r->curve_points[7].extra_channels.count("burner"), 0u);
  // Sample 14 (point 13): et of -1 raised to 0.
  EXPECT_EQ(r->curve_points[13].et, 0.0);
  // Readings after the unit change stay as written.
  EXPECT_EQ(r->curve_points.back().bt, 401.0);  // sample 59: (80 + 50 * 2.5) * 9 / 5 + 32
  EXPECT_EQ(r->tp_bt, 80.0);
  EXPECT_EQ(r->turning_point_time, 12.0);
  EXPECT_EQ(r->dry_end_time, 34.0);
  EXPECT_EQ(r->first_crack_time, 74.0);
  EXPECT_EQ(r->drop_time, 104.0);
  EXPECT_EQ(r->drop_bt, 383.0);  // sample 55: (80 + 46 * 2.5) * 9 / 5 + 32
  ASSERT_EQ(r->control_events.size(), 3u);  // the fourth points beyond timex
  EXPECT_EQ(r->control_events[0].eventType, "power");
  EXPECT_EQ(r->control_events[0].timestamp, 4.0);
  EXPECT_EQ(r->control_events[0].value, 50.0);
  EXPECT_EQ(r->control_events[2].value, 13.0);
}

TEST(ReadAlogFile, ReadsJsonSyntaxLogsAndZeroSamples) {
  const auto json_log = read_alog_file(alog_fixture("json_syntax.alog"));
  ASSERT_TRUE(json_log.ok()) << json_log.error().message();
  EXPECT_EQ(json_log->name, "JSON syntax \u2014 True \"story\"");
  EXPECT_EQ(json_log->point_count, 59u);

  const auto empty = read_alog_file(alog_fixture("zero_samples.alog"));
  ASSERT_TRUE(empty.ok()) << empty.error().message();
  EXPECT_EQ(empty->point_count, 0u);
  EXPECT_EQ(empty->tp_bt, std::nullopt);
  EXPECT_EQ(empty->name, "Empty");
}

TEST(ReadAlogFile, PlainTextQuirks) {
  TempDir dir;
  const std::string log = "{'timex': [0], 'temp1': [1], 'temp2': [2], 'title': 'caf\xE9'}";
  const auto latin1 = read_alog_file(dir.write("latin1.alog", log));
  ASSERT_TRUE(latin1.ok()) << latin1.error().message();
  EXPECT_EQ(latin1->name, "caf\uFFFD");

  // A multi-byte character cut short stands as one replacement, not one per byte.
  const auto cut = read_alog_file(dir.write("cut.alog", "{'timex': [0], 'temp1': [1], 'temp2': [2], 'title': 'a\xE2\x82 b\xF0\x9F\x98'}"));
  ASSERT_TRUE(cut.ok()) << cut.error().message();
  EXPECT_EQ(cut->name, "a\uFFFD b\uFFFD");

  const auto boms = read_alog_file(dir.write("boms.alog", "\xEF\xBB\xBF\xEF\xBB\xBF{'timex': [], 'temp1': [], 'temp2': []}"));
  EXPECT_TRUE(boms.ok());

  const auto p = read_alog_file(dir.write("p.alog", "P"));
  ASSERT_FALSE(p.ok());
  EXPECT_EQ(p.error().message().rfind("JSON parse error: ", 0), 0u) << p.error().message();
}

TEST(ReadAlogFile, FailureTexts) {
  TempDir dir;
  const std::string missing = "/nonexistent/dir/roast.alog";
  EXPECT_EQ(read_alog_file(missing).error(),
            AppError::import("Cannot read file " + missing + ": " + os_error_text(ENOENT)));

  const std::string deep = dir.write("deep.alog", std::string(200000, '[') + std::string(200000, ']'));
  const auto nested = read_alog_file(deep);
  ASSERT_FALSE(nested.ok());
  EXPECT_EQ(nested.error().message().rfind("JSON parse error: nesting deeper than 1000 levels at line 1, column ", 0), 0u)
      << nested.error().message();

  const auto escaped = read_alog_file(dir.write("escaped.alog", "{'a': '\\N{DASH}'}"));
  ASSERT_FALSE(escaped.ok());
  EXPECT_EQ(escaped.error().message().rfind("JSON parse error: ", 0), 0u);

  EXPECT_EQ(read_alog_file(dir.write("no_timex.alog", "{'temp1': []}")).error(),
            AppError::import("Missing 'timex' array in Artisan file"));
}

TEST(ParseOnBlockingPool, GivesTheReadersResult) {
  const auto r = parse_on_blocking_pool(alog_fixture("zero_samples.alog"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->name, "Empty");
  EXPECT_EQ(parse_on_blocking_pool("/nonexistent.alog").error().kind(), AppError::Kind::Import);
}

}  // namespace
}  // namespace brimvale
