/*
 * Sends a JSON roast payload through the export command, imports the written .alog file again, and
 * compares the answer with values worked out from the payload. Two further tests pin how failure
 * messages begin and what a CSV export answers for a session with no data. The commands take and
 * return JSON text, so results are parsed before they are compared. The tests share only a scratch
 * folder path, whose contents are removed before and after each test.
 */
#include "commands/import_export.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

namespace brimvale {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class ImportExportCommandsTest : public testing::Test {
 protected:
  // Only clears the path and does not create the folder. The process id keeps parallel test
  // programs apart, and the removal drops leftovers from an earlier run that had the same id.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("import_export_test_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// A payload shaped like the front end's export: title with an apostrophe
// and non-ASCII text, the extra devices, own channels and control events.
json front_end_payload() {
  // The samples are one second apart and CHARGE is at sample 1, so imported times are timex minus
  // 1. In timeindex, slot 0 holds CHARGE, slot 2 first crack (sample 4) and slot 6 the drop
  // (sample 5); a 0 in the other slots means the mark was not set. The -1 entries in the extra
  // channels mean no reading.
  json p = json::object();
  p["recording_version"] = "3";
  p["mode"] = "C";
  p["title"] = "Yirgacheffe 'G1' — 원두 café";
  p["roastertype"] = "Maker Model";
  p["weight"] = {250, 212, "g"};
  p["timex"] = {0.0, 1.0, 2.0, 3.0, 4.0, 5.0};
  p["temp1"] = {210.0, 205.5, 207.0, 212.0, 220.0, 230.0};
  p["temp2"] = {180.0, 150.0, 148.5, 160.0, 175.0, 190.0};
  p["timeindex"] = {1, 0, 4, 0, 0, 0, 5, 0};
  p["specialevents"] = {2, 3};
  p["specialeventstype"] = {3, 1};
  p["specialeventsvalue"] = {6.0, 6.5};
  p["specialeventsStrings"] = {"50", "55"};
  p["etypes"] = {"Air", "Drum", "SP", "Burner", "--"};
  p["extratimex"] = {p["timex"], p["timex"]};
  p["extratemp1"] = {{50, 50, 50, 60, -1, 60}, {30, 30, 35, 35, 35, 35}};
  p["extratemp2"] = {{55, 55, 55, 55, 55, 55}, {-1, -1, 12, 12, 12, 12}};
  p["extraname1"] = {"Power %", "Airflow %"};
  p["extraname2"] = {"Drum Speed RPM", "Pressure mbar"};
  p["samplinginterval"] = 1;
  p["brimvale_channels"] = {{"exhaust", {90, 91, 92, 93, 94, 95}}};
  p["flags"] = {true, false, nullptr};
  return p;
}

TEST_F(ImportExportCommandsTest, ExportedRoastImportsBackUnchanged) {
  // The roasts folder does not exist yet, so the export has to create the missing parent folders
  // itself. The space in the file name is part of the check.
  const std::string path = (dir_ / "roasts" / "batch 7.alog").string();
  const auto exported = export_alog_command({front_end_payload().dump(), path});
  ASSERT_TRUE(exported.ok()) << exported.error().message();
  const json export_answer = json::parse(exported.value());
  EXPECT_EQ(export_answer["success"], true);
  EXPECT_EQ(export_answer["path"], path);
  EXPECT_EQ(export_answer["file_size"], fs::file_size(path));

  const auto imported = import_artisan_command({path});
  ASSERT_TRUE(imported.ok()) << imported.error().message();
  const json r = json::parse(imported.value());
  EXPECT_EQ(r["name"], "Yirgacheffe 'G1' — 원두 café");
  EXPECT_EQ(r["roaster_name"], "Maker Model");
  EXPECT_EQ(r["point_count"], 6);
  // Times relative to CHARGE at sample 1.
  const json want_points = json::parse(R"([
    {"timestamp":-1.0,"bt":180.0,"et":210.0,"extra_channels":{"burner_set":50.0,"damper_per":30.0,"drum":55.0,"exhaust":90.0}},
    {"timestamp":0.0,"bt":150.0,"et":205.5,"extra_channels":{"burner_set":50.0,"damper_per":30.0,"drum":55.0,"exhaust":91.0}},
    {"timestamp":1.0,"bt":148.5,"et":207.0,"extra_channels":{"burner_set":50.0,"damper_per":35.0,"damper_set":12.0,"drum":55.0,"exhaust":92.0}},
    {"timestamp":2.0,"bt":160.0,"et":212.0,"extra_channels":{"burner_set":60.0,"damper_per":35.0,"damper_set":12.0,"drum":55.0,"exhaust":93.0}},
    {"timestamp":3.0,"bt":175.0,"et":220.0,"extra_channels":{"damper_per":35.0,"damper_set":12.0,"drum":55.0,"exhaust":94.0}},
    {"timestamp":4.0,"bt":190.0,"et":230.0,"extra_channels":{"burner_set":60.0,"damper_per":35.0,"damper_set":12.0,"drum":55.0,"exhaust":95.0}}
  ])");
  // JSON objects compare without regard to key order. Channels come from the extra device names,
  // for example "Power %" becomes burner_set. Where the payload holds -1 the key is absent, not
  // null: burner_set is missing at 3.0 (sample 4), and damper_set at -1.0 and 0.0.
  EXPECT_EQ(r["curve_points"], want_points);
  // The events sit at samples 2 and 3, hence times 1.0 and 2.0. Their types 3 and 1 index etypes,
  // giving Burner, answered as power, and Drum.
  EXPECT_EQ(r["control_events"], json::parse(R"([{"timestamp":1.0,"eventType":"power","value":50.0},
                                                  {"timestamp":2.0,"eventType":"drum","value":55.0}])"));
  EXPECT_EQ(r["first_crack_time"], 3.0);
  EXPECT_EQ(r["drop_time"], 4.0);
  // The lowest bean temperature, 148.5, is at sample 2, which is 1.0 after CHARGE.
  EXPECT_EQ(r["turning_point_time"], 1.0);
  EXPECT_EQ(r["tp_bt"], 148.5);
  EXPECT_EQ(r["dry_end_time"], nullptr);
  EXPECT_EQ(r["phases"], nullptr);
  EXPECT_EQ(r["total_roast_time"], 4.0);
  EXPECT_EQ(r["weight"], 250.0);
}

TEST_F(ImportExportCommandsTest, FailureTextsCarryTheirVariant) {
  // rfind with position 0 tests for a prefix. The rest of the message is left open, because it
  // carries the detail of the particular failure.
  const auto missing = import_artisan_command({"/nonexistent/roast.alog"});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().display().rfind("Import error: Cannot read file /nonexistent/roast.alog: ", 0), 0u);

  const auto bad_payload = export_alog_command({"not json", (dir_ / "x.alog").string()});
  ASSERT_FALSE(bad_payload.ok());
  EXPECT_EQ(bad_payload.error().display().rfind("Export error: Invalid JSON payload: ", 0), 0u);
}

TEST_F(ImportExportCommandsTest, CsvExportAnswersItsRecord) {
  // SetUp leaves no folder behind, so this test makes its own. An unknown session is no error: the
  // file is still written, with zero rows counted.
  fs::create_directories(dir_);
  const std::string path = (dir_ / "s.csv").string();
  const auto r = export_csv_command({"no-such-session", path});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(json::parse(r.value()), (json{{"success", true}, {"path", path}, {"row_count", 0}}));
  EXPECT_EQ(fs::file_size(path), 45u);
}

}  // namespace
}  // namespace brimvale
