/*
 * Pins down how parse_alog turns a roast log into curve points with named extra channels. Each
 * test writes its log as a Python literal, alog() converts it to JSON, and the result goes to
 * parse_alog, directly for refusals or through parse_ok for logs that should import. The cases
 * move from refusals and the handling of bad samples to channels from 'brimvale_channels' and from
 * extra devices, then to device times. Some tests also capture stderr, because the parser's
 * diagnostic lines are part of what is checked.
 */
#include "alog/alog_parser.h"

#include <gtest/gtest.h>

#include "alog/literal_converters.h"

namespace brimvale {
namespace {

using nlohmann::json;
using Channels = std::map<std::string, double>;

// A roast log written the way the originating program writes it.
json alog(const std::string& python_literal) { return json::parse(python_literal_to_json(python_literal)); }

// A refused log marks the test as failed but does not stop it; the caller goes on with an empty
// ImportResult.
ImportResult parse_ok(const json& log, const std::string& path = "/tmp/roast.alog") {
  auto r = parse_alog(log, path);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
  return r.ok() ? std::move(r).value() : ImportResult{};
}

// A curve of the wrong type counts as missing, and so does everything in a log that is not an
// object, where 'timex' is the one reported. The lengths are compared with all three lists
// present, and a difference in either temperature list is enough to refuse the log.
TEST(ParseAlog, RefusesLogsWithoutTheThreeCurves) {
  struct Case {
    const char* log;
    const char* message;
  } const cases[] = {
      {"[1, 2]", "Missing 'timex' array in Artisan file"},
      {"{'temp1': [], 'temp2': []}", "Missing 'timex' array in Artisan file"},
      {"{'timex': 5, 'temp1': [], 'temp2': []}", "Missing 'timex' array in Artisan file"},
      {"{'timex': [], 'temp2': []}", "Missing 'temp1' (ET) array in Artisan file"},
      {"{'timex': [], 'temp1': [], 'temp2': 'x'}", "Missing 'temp2' (BT) array in Artisan file"},
      {"{'timex': [0], 'temp1': [1, 2], 'temp2': [3]}", "Artisan file arrays have mismatched lengths"},
      {"{'timex': [0], 'temp1': [1], 'temp2': []}", "Artisan file arrays have mismatched lengths"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    const auto r = parse_alog(alog(c.log), "x.alog");
    // Stops the test here, since error() may be read only on a failed result.
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), AppError::import(c.message));
  }
}

TEST(ParseAlog, DropsSamplesWithoutABeanTemperature) {
  const auto r = parse_ok(alog("{'timex': [0.0, 2.0, 4.0], 'temp1': [200, 201, 202], 'temp2': [150, -1, 151],"
                               " 'brimvale_channels': {'drum': [10, 20, 30]}}"));
  ASSERT_EQ(r.point_count, 2u);
  ASSERT_EQ(r.curve_points.size(), 2u);
  EXPECT_EQ(r.curve_points[1].timestamp, 4.0);
  EXPECT_EQ(r.curve_points[1].bt, 151.0);
  // The second point kept is the third sample, so its drum value must be 30. A parser that counted
  // only the kept points would wrongly pick 20.
  EXPECT_EQ(r.curve_points[1].extra_channels, (Channels{{"drum", 30.0}}));
}

// Only the bean temperature decides whether a sample stays. The fourth sample has 'cold' there and
// is dropped, while a bad time or ET becomes 0 and leaves its sample in place, so four samples
// give three points.
TEST(ParseAlog, StandsInForReadingsOfTheWrongKind) {
  const auto r = parse_ok(
      alog("{'timex': [0, 'x', 4, 6], 'temp1': [-5, 'hot', 210.5, 1], 'temp2': [100, 101, 102, 'cold']}"));
  ASSERT_EQ(r.curve_points.size(), 3u);
  EXPECT_EQ(r.curve_points[0].et, 0.0);  // -5 raised to 0
  EXPECT_EQ(r.curve_points[1].timestamp, 0.0);  // a time that is text
  EXPECT_EQ(r.curve_points[1].et, 0.0);  // an ET that is text
  EXPECT_EQ(r.curve_points[2].et, 210.5);
  EXPECT_TRUE(r.curve_points[0].extra_channels.empty());
}

// A stored 0 means no reading for drum, but for burner_set it is a real setting and is kept.
// Negative values such as the damper's -3 pass unchanged, a text entry is left out for its sample
// alone, and 'notes' is ignored because it is not a list.
TEST(ParseAlog, OwnChannelsLeaveOutZeroExceptBurnerSetpoint) {
  const auto r = parse_ok(alog("{'timex': [0, 1], 'temp1': [1, 1], 'temp2': [1, 1], 'brimvale_channels':"
                               " {'burner_set': [0, 40], 'drum': [0, 55], 'damper': [-3, 'x'], 'notes': 'n'}}"));
  ASSERT_EQ(r.curve_points.size(), 2u);
  EXPECT_EQ(r.curve_points[0].extra_channels, (Channels{{"burner_set", 0.0}, {"damper", -3.0}}));
  EXPECT_EQ(r.curve_points[1].extra_channels, (Channels{{"burner_set", 40.0}, {"drum", 55.0}}));
}

// Both drum names lead to drum, and 'Power %' and 'Burner' both lead to burner_set, so two devices
// compete for each channel. The winner is chosen separately for each sample and channel: own value
// first, then the extratemp1 device, then the extratemp2 one. A device value of -1 counts as no
// reading.
TEST(ParseAlog, OwnChannelsWinOverExtraDevicesAndTheFirstDeviceWins) {
  const auto r = parse_ok(alog(
      "{'timex': [0, 1, 2], 'temp1': [1, 1, 1], 'temp2': [1, 1, 1],"
      " 'brimvale_channels': {'drum': [60, 0, 0]},"
      " 'extraname1': ['Drum Speed RPM', 'Power %'], 'extraname2': ['drum 2', 'Burner'],"
      " 'extratemp1': [[61, 62, -1], [10, -1, 30]], 'extratemp2': [[71, 72, 73], [11, 21, 31]]}"));
  ASSERT_EQ(r.curve_points.size(), 3u);
  // Sample 0: own drum stored; burner_set from the first device.
  EXPECT_EQ(r.curve_points[0].extra_channels, (Channels{{"burner_set", 10.0}, {"drum", 60.0}}));
  // Sample 1: own drum was 0 and left out, so the first device fills it;
  // the first burner device has no reading, the second one fills in.
  EXPECT_EQ(r.curve_points[1].extra_channels, (Channels{{"burner_set", 21.0}, {"drum", 62.0}}));
  // Sample 2: the first drum device has no reading, the second one fills in.
  EXPECT_EQ(r.curve_points[2].extra_channels, (Channels{{"burner_set", 30.0}, {"drum", 73.0}}));
}

// A name such as "{3}" points into 'etypes', counted from 0, so it resolves to 'Burner' here. The
// devices are the entries of 'extratemp1', and names are matched to them by index.
TEST(ParseAlog, NamesDevicesThroughPlaceholdersAndSkipsUnnamedOnes) {
  // The capture has to start before the parse. Reading it ends it, so the second parse below opens
  // a new one.
  testing::internal::CaptureStderr();
  const auto r = parse_ok(alog(
      "{'timex': [0], 'temp1': [1], 'temp2': [1], 'etypes': ['Air', 'Drum', 'Damper', 'Burner', '--'],"
      " 'extraname1': ['{3}', 5], 'extratemp1': [[1], [2], [3], 'not a device']}"));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(r.curve_points[0].extra_channels.empty());
  // The English rules read the raw name: "{3}" resolved to Burner matches none.
  EXPECT_NE(err.find("[alog] extradevice extratemp1[0] name=\"{3}\" resolved=\"Burner\" → SKIPPED\n"),
            std::string::npos) << err;
  // The name at index 1 is the number 5, and index 2 has no name at all; both are reported as
  // empty text.
  EXPECT_NE(err.find("[alog] extradevice extratemp1[1] name=\"\" resolved=\"\" → SKIPPED\n"), std::string::npos);
  EXPECT_NE(err.find("[alog] extradevice extratemp1[2] name=\"\" resolved=\"\" → SKIPPED\n"), std::string::npos);
  // With no channel found, the closing summary is not written.
  EXPECT_EQ(err.find("extradevice channels"), std::string::npos);

  // The Korean rules do read the resolved name. "{3}" becomes the fourth type and gives burner,
  // and "{0} %" shows that a placeholder may be followed by other text, which here gives
  // damper_per.
  testing::internal::CaptureStderr();
  const auto korean = parse_ok(alog("{'timex': [0], 'temp1': [1], 'temp2': [1], 'etypes': ['공기', '드럼', '댐퍼', '버너'],"
                                    " 'extraname1': ['{3}', '{0} %'], 'extratemp1': [[30], [45]]}"));
  const std::string korean_err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(korean.curve_points[0].extra_channels, (Channels{{"burner", 30.0}, {"damper_per", 45.0}}));
  EXPECT_NE(korean_err.find("[alog] extradevice extratemp1[0] name=\"{3}\" resolved=\"버너\" → code=\"burner\"\n"),
            std::string::npos) << korean_err;
  EXPECT_NE(korean_err.find("[alog] extradevice channels: [\"burner[1]\", \"damper_per[1]\"]\n"), std::string::npos);
}

// Resampling holds the latest device value at or before each sample time and does not interpolate.
// With device times 1, 10 and 20, the sample at 10 takes the second value, the one at 15 still has
// it (2, not 2.5), and the one at 25 keeps the last.
TEST(ParseAlog, TakesDeviceTimesFromExtratimexOrTheSampleTimes) {
  // Two devices, one time list: the second device uses the last entry.
  // Different lengths from timex mean resampling onto the sample times.
  const auto r = parse_ok(alog(
      "{'timex': [0, 5, 10, 15, 25], 'temp1': [1, 1, 1, 1, 1], 'temp2': [1, 1, 1, 1, 1],"
      " 'extraname1': ['Power', 'Airflow'], 'extratimex': [[1, 10, 20]],"
      " 'extratemp1': [[1, 2, 3], [7, 8, 9]]}"));
  // Gathers the channels of all points so that one comparison covers the whole course.
  std::vector<Channels> got;
  for (const auto& p : r.curve_points) got.push_back(p.extra_channels);
  const std::vector<Channels> want = {
      {},  // before the first device time: -1, never stored
      {{"burner_set", 1.0}, {"damper_per", 7.0}},
      {{"burner_set", 2.0}, {"damper_per", 8.0}},
      {{"burner_set", 2.0}, {"damper_per", 8.0}},
      {{"burner_set", 3.0}, {"damper_per", 9.0}},
  };
  EXPECT_EQ(got, want);

  // Without extratimex the sample times are used, index for index.
  const auto same = parse_ok(alog("{'timex': [0, 5], 'temp1': [1, 1], 'temp2': [1, 1], 'extratimex': [],"
                                  " 'extraname2': ['Drum'], 'extratemp2': [[40]]}"));
  EXPECT_EQ(same.curve_points[0].extra_channels, (Channels{{"drum", 40.0}}));
  // The device has one value for two samples, so the second sample gets no channel.
  EXPECT_TRUE(same.curve_points[1].extra_channels.empty());
}

// The log is refused for its missing 'timex', yet the dump is already written, so a failed import
// still shows what the log contained. The key list is sorted. 'zeta' and 'temp1' appear only
// there, while the other three keys also get a line with their content.
TEST(ParseAlog, DumpsTopLevelKeysBeforeAnyCheck) {
  testing::internal::CaptureStderr();
  const auto r = parse_alog(alog("{'zeta': 1, 'extraname1': ['a', 'b'], 'extratimex': [[0.0, 1, 2, 3], 5],"
                                 " 'mySlider': 'on', 'temp1': []}"),
                            "x.alog");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(r.ok());
  // Compares the whole output, so any extra line on stderr fails the test. Each sample is JSON
  // text quoted once more, which gives the doubled quotes, and the inner list of four numbers is
  // cut to three followed by dots.
  EXPECT_EQ(err,
            "[alog] Top-level keys (5 total): [\"extraname1\", \"extratimex\", \"mySlider\", \"temp1\", \"zeta\"]\n"
            "[alog]   extraname1 = array[2] samples=[\"\\\"a\\\"\", \"\\\"b\\\"\"]\n"
            "[alog]   extratimex = array[2] samples=[\"[0.0,1,2...]\", \"5\"]\n"
            "[alog]   mySlider = \"on\"\n");

  testing::internal::CaptureStderr();
  EXPECT_FALSE(parse_alog(json::array(), "x.alog").ok());
  // A log that is not an object is reported with zero keys.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[alog] Top-level keys (0 total): []\n");
}

}  // namespace
}  // namespace brimvale
