#include "alog/channel_columns.h"

#include <gtest/gtest.h>

namespace brimvale {
namespace {

TEST(ExtraDeviceChannelCode, RulesInOrder) {
  struct Case {
    const char* raw;
    const char* resolved;
    const char* code;
  } const cases[] = {
      {"버너 %", "버너 %", "burner_set"},
      {"{3}%", "버너", "burner_set"},  // the percent sign may be in the raw name
      {"{3}", "버너", "burner"},
      {"드럼", "드럼", "drum"},
      {"댐퍼", "댐퍼", "air_set"},
      {"공기 Pa", "공기 Pa", "damper_set"},
      {"공기 %", "공기 %", "damper_per"},
      {"{0}", "공기", "damper"},
      {"Power %", "Power %", "burner_set"},
      {"BURNER", "BURNER", "burner_set"},
      {"Airflow %", "Airflow %", "damper_per"},
      {"Drum Speed RPM", "Drum Speed RPM", "drum"},
      {"Pressure mbar", "Pressure mbar", "damper_set"},
      {"Damper", "Damper", "damper_set"},
      {"{3}", "Burner", ""},  // English rules read the raw name
      {"", "", ""},
      {"Exhaust", "Exhaust", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(extra_device_channel_code(c.raw, c.resolved), c.code);
  }
}

TEST(ResampleOnto, TakesTheLatestValueNotAfterEachSampleTime) {
  EXPECT_EQ(resample_onto({0, 10, 20}, {1, 2, 3}, {0, 5, 10, 15, 25}), (std::vector<double>{1, 1, 2, 2, 3}));
  EXPECT_EQ(resample_onto({5, 10}, {1, 2}, {0, 4}), (std::vector<double>{-1, -1}));
  // Only indices below the shorter of the two lists count.
  EXPECT_EQ(resample_onto({0, 10, 20}, {1, 2}, {30}), (std::vector<double>{2}));
  EXPECT_EQ(resample_onto({0, 10}, {1, 2, 3}, {30}), (std::vector<double>{2}));
  // Out of order: the highest index whose time is not after t wins.
  EXPECT_EQ(resample_onto({0, 20, 5, 30}, {1, 2, 3, 4}, {6, 25}), (std::vector<double>{3, 3}));
  EXPECT_EQ(resample_onto({}, {}, {1, 2}), (std::vector<double>{-1, -1}));
}

TEST(CollectChannelColumns, ListsInKeyOrderWithZeroForNonNumbers) {
  const auto columns = collect_channel_columns(nlohmann::json::parse(R"({"b": [1, "x"], "a": [2.5], "c": 7})"));
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(columns[0].name, "a");
  EXPECT_EQ(columns[1].values, (std::vector<double>{1, 0}));
  EXPECT_EQ(channel_summaries(columns), (std::vector<std::string>{"a[1]", "b[2]"}));
}

}  // namespace
}  // namespace brimvale
