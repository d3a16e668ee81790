// Upgrading a file written by older versions: rows in every table that ever
// existed survive the rebuilds with their values in the right columns, and
// the JSON texts built from the dropped tables are exact.

#include <algorithm>

#include "db_test_support.h"

namespace brimvale {
namespace {

using testing::exec_raw;
using testing::query_json;
using testing::TempDir;

// Rows of the tables as they stood after 003 (profile events still use the
// four crack kinds; the first form of roast_sessions).
constexpr std::string_view kRowsAt003 = R"sql(
INSERT INTO beans (id, name, origin, process, altitude, moisture, notes)
  VALUES ('b1', 'Kenya AA', 'Kenya', 'natural', 1800, 10.5, 'fruity');
INSERT INTO roasters (id, name, manufacturer, model, capacity, protocol, updated_at)
  VALUES ('r1', 'Shop roaster', 'Maker', 'M1', 1.5, 's7', '2024-04-04 04:04:04');
INSERT INTO roast_profiles (id, name, bean_id, roaster_id, charge_temp, turning_point_temp, first_crack_temp,
                            drop_temp, total_time, drying_phase_end, mailard_phase_end, development_time,
                            updated_at, start_weight, use_rpm, is_favorite)
  VALUES ('p1', 'House', 'b1', 'r1', 200, 95, 196, 210, 720, 300, 540, 180, '2024-05-05 05:05:05', 5000, 1, 1);
INSERT INTO roast_profiles (id, name, charge_temp, turning_point_temp, first_crack_temp, drop_temp, total_time,
                            drying_phase_end, mailard_phase_end, development_time)
  VALUES ('p2', 'Cracks only', 1, 1, 1, 1, 1, 1, 1, 1), ('p3', 'Empty', 1, 1, 1, 1, 1, 1, 1, 1);

INSERT INTO profile_curve_points (profile_id, timestamp, target_bt) VALUES ('p1', 60, 150.5);
INSERT INTO profile_curve_points (profile_id, timestamp, target_bt, target_ror, power, airflow)
  VALUES ('p1', 0, 200, 10.5, 50, 60);

INSERT INTO profile_setpoints (id, profile_id, category, time_seconds, value) VALUES
  ('sp1', 'p1', 'air', 60, 4.5), ('sp2', 'p1', 'power', 30, 70), ('sp3', 'p1', 'air', 0, 3);

INSERT INTO profile_events (id, profile_id, event_type, crack_type, note_text, phase_name, time_seconds,
                            end_time_seconds) VALUES
  ('e1', 'p1', 'crack', 'first_crack_start', NULL, NULL, 400, NULL),
  ('e2', 'p1', 'crack', 'second_crack_end', NULL, NULL, 600, NULL),
  ('e3', 'p1', 'note', NULL, 'He said "hi" \ and' || char(10) || 'next', NULL, 100, NULL),
  ('e4', 'p1', 'note', NULL, NULL, NULL, 120, NULL),
  ('e5', 'p1', 'phase', NULL, NULL, 'Drying', 0, 300),
  ('e6', 'p1', 'phase', NULL, NULL, NULL, 300, NULL),
  ('e7', 'p1', 'note', NULL, 'no time', NULL, NULL, NULL),
  ('e8', 'p1', 'crack', NULL, NULL, NULL, 500, NULL),
  ('f1', 'p2', 'crack', 'second_crack_start', NULL, NULL, 500, NULL);

INSERT INTO roast_sessions (id, bean_id, profile_id, roaster_id, start_time, end_time, charge_temp, charge_weight,
                            drop_temp, drop_weight, weight_loss, development_ratio, first_crack_time,
                            first_crack_temp, second_crack_time, roast_level, notes, rating, ambient_temp,
                            ambient_humidity, created_at, updated_at)
  VALUES ('s1', 'b1', 'p1', 'r1', '2024-01-02T03:00:00Z', '2024-01-02T03:15:00Z', 200.5, 5000, 210.25, 4200, 16,
          0.2, 400, 196.5, 700, 'medium', 'first', 4, 21.5, 45, '2024-01-02 03:04:05', '2024-01-02T03:04:05.123Z');
INSERT INTO roast_sessions (id, bean_id, roaster_id, start_time, charge_temp, charge_weight, created_at, updated_at)
  VALUES ('s2', 'b1', 'r1', '2024-02-03T04:05:06Z', 0, 0, '2024-02-03 04:05:06', '2024-02-03 04:05:06');

INSERT INTO roast_data_points (session_id, timestamp, bt, et, ror, power) VALUES ('s1', 1.0, 150, 200, 5.5, 60);
INSERT INTO roast_data_points (session_id, timestamp, bt, et) VALUES ('s1', 0.5, 149.5, 201);
)sql";

// Rows of the tables added up to 017, the last version with the first form of
// roast_sessions.
constexpr std::string_view kRowsAt017 = R"sql(
UPDATE roast_sessions SET name = 'Roast 1', operator = 'Ann', roasting_time = 900.5, development_time = 180.25,
                          weight_loss_amount = 800, dry_end_temp = 150
  WHERE id = 's1';
INSERT INTO roast_sessions (id, bean_id, profile_id, roaster_id, start_time, charge_temp, charge_weight,
                            first_crack_time, name, operator, dry_end_time, dry_end_temp, created_at, updated_at)
  VALUES ('s3', 'b1', NULL, 'r1', '2024-03-01T10:00:00Z', 190, 1000, 455, 'Roast 3', 'Bo', 240.5, 151.25,
          '2024-03-01T10:00:00Z', '2024-03-01T10:20:00Z');
UPDATE roast_profiles SET reference_roast_id = 's1' WHERE id = 'p1';

INSERT INTO roast_data_points (session_id, timestamp, bt, et, ror, power, airflow, drum_speed, pressure,
                               air_setpoint, air_temp)
  VALUES ('s1', 2, 151, 199, 6, 61, 40, 55, 1.25, 3, 99);
INSERT INTO roast_data_points (session_id, timestamp, bt, et) VALUES ('s3', 0, 190, 230);

INSERT INTO roast_control_events (session_id, time, power) VALUES ('s1', 50, NULL);
INSERT INTO roast_control_events (session_id, time, power, drum_speed) VALUES ('s1', 30, 50, 70);
INSERT INTO roast_control_events (session_id, time, drum_speed) VALUES ('s1', 10, 60);
INSERT INTO roast_control_events (session_id, time, air_setpoint, air_temp, bt, et, ror)
  VALUES ('s1', 40, 3, 99, 1, 2, 3);
INSERT INTO roast_control_events (session_id, time, pressure) VALUES ('s1', 20, 1.5);

INSERT INTO roast_events (session_id, event_type, time, bt, et, auto) VALUES ('s1', 'drop', 300, NULL, NULL, 0);
INSERT INTO roast_events (session_id, event_type, time, bt, et) VALUES ('s1', 'charge', 100, 150.5, 200);
INSERT INTO roast_events (session_id, event_type, time, bt, et, auto) VALUES ('s3', 'fc_start', 400.25, 196, 205, 1);

INSERT INTO roast_phases (session_id, phase, start_time, end_time, duration, percentage) VALUES
  ('s1', 'development', 400, 500, 100, 20),
  ('s1', 'drying', 0, 250, 250, 50),
  ('s1', 'maillard', 250, 400, 150, 30);

INSERT INTO roast_setpoints (session_id, time, name, value) VALUES ('s1', 10, 'air', 3), ('s3', 20, 'power', 50);
INSERT INTO profile_triggers (id, profile_id, name, conditions) VALUES ('t1', 'p1', 'Fan up', '[{"bt":180}]');
INSERT INTO roaster_presets (id, name, manufacturer, model, source, register_map)
  VALUES ('pr1', 'Preset', 'Maker', 'M1', 'built-in', '{"protocol":"s7"}');
)sql";

// Sorts every array inside the value by its elements' text, for JSON whose
// element order is not defined.
nlohmann::json normalized(nlohmann::json j) {
  // Children are normalized before their parent array is sorted, because the sort compares their
  // dumped text. Objects need no sorting: nlohmann::json keeps members ordered by key, so a dump
  // does not depend on the order they were written in. Text order is not number order (10 sorts
  // before 9), which matters when an expected value is written by hand. Duplicates are kept, so an
  // element stored twice still makes a comparison fail.
  if (j.is_object()) {
    for (auto& [key, value] : j.items()) value = normalized(value);
  } else if (j.is_array()) {
    for (auto& element : j) element = normalized(element);
    std::sort(j.begin(), j.end(), [](const auto& a, const auto& b) { return a.dump() < b.dump(); });
  }
  return j;
}

// The tests only read, so one upgraded file serves them all.
class MigrationUpgradeTest : public ::testing::Test {
 protected:
  // Builds the old file in steps: entries up to 003, rows in that schema, entries up to 017, more
  // rows, then open_database_in for the rest. The rows must go in between, since each batch uses
  // columns or values that belong to its own version. The first batch thus passes through every
  // later entry, the second only through those after 017.
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    sqlite3* raw = testing::open_raw(dir_->db_file());
    testing::migrate_to(raw, 3);
    exec_raw(raw, std::string(kRowsAt003));
    testing::migrate_to(raw, 17);
    exec_raw(raw, std::string(kRowsAt017));
    // The raw connection is closed before the database is opened the regular way, so the remaining
    // entries run without a second connection on the file.
    sqlite3_close(raw);
    state_ = testing::open_database_in(*dir_);
  }
  static void TearDownTestSuite() {
    // The database state is released before the folder it lives in is deleted.
    state_.reset();
    delete dir_;
  }

  // Only the id is bound; column and table are pasted into the SQL, so they must be plain names
  // from the tests. The result is a JSON dump, so a text value keeps its quotes: s1 comes back as
  // "s1" with them. An error or a missing row comes back as text and fails the comparison with a
  // readable reason.
  std::string column_json(const std::string& column, const std::string& table, const std::string& id) {
    auto rows = run_query(*state_, "SELECT " + column + " AS v FROM " + table + " WHERE id = ?1", {id});
    if (!rows) return "error: " + rows.error().message();
    const auto parsed = nlohmann::json::parse(rows->to_json());
    return parsed.size() == 1 ? parsed[0]["v"].dump() : "no row";
  }

  // The stored JSON text of a column, exactly as the engine holds it.
  std::string stored_text(const std::string& column, const std::string& table, const std::string& id) {
    auto rows = run_query(*state_, "SELECT " + column + " AS v FROM " + table + " WHERE id = ?1", {id});
    if (!rows) return "error: " + rows.error().message();
    const auto parsed = nlohmann::json::parse(rows->to_json());
    if (parsed.size() != 1) return "no row";
    // Taking the string out of the parsed row undoes the one layer of escaping that to_json added.
    // A SQL NULL is no string and is dumped as null, which is what the tests below expect where no
    // backfill took place.
    return parsed[0]["v"].is_string() ? parsed[0]["v"].get<std::string>() : parsed[0]["v"].dump();
  }

  // Static because gtest's suite-wide set-up and tear-down are static and each test runs in a
  // fresh fixture object. dir_ is a plain pointer, so TearDownTestSuite has to delete it.
  static inline TempDir* dir_ = nullptr;
  static inline std::shared_ptr<DatabaseState> state_;
};

TEST_F(MigrationUpgradeTest, AllVersionsRecordedAndOldTablesGone) {
  // One row per applied entry, so this number has to grow with every migration added.
  EXPECT_EQ(query_json(*state_, "SELECT COUNT(*) AS n FROM schema_migrations"), R"([{"n":40}])");
  // Besides the dropped tables, the list holds the _tmp and _new names used during rebuilds; one
  // of them left over would mean a rebuild stopped short of its rename or drop.
  EXPECT_EQ(query_json(*state_,
                       "SELECT name FROM sqlite_master WHERE name IN ('roast_data_points', 'roast_control_events', "
                       "'profile_curve_points', 'profile_setpoints', 'profile_events', 'roast_events', "
                       "'roast_phases', 'roast_sessions_tmp', 'profile_events_new', 'profile_setpoints_new')"),
            "[]");
}

TEST_F(MigrationUpgradeTest, SessionsKeepEveryValueInTheRightColumn) {
  // Columns are named one by one so that a rebuild that copies by position and shifts a value is
  // caught. The numbers in s1 all differ for the same reason: swapping, say, drop_temp 210.25 and
  // first_crack_temp 196.5 changes the text. The expected JSON lists its keys alphabetically, not
  // in this order.
  constexpr std::string_view kColumns =
      "id, bean_id, profile_id, roaster_id, start_time, end_time, charge_temp, charge_weight, drop_temp, "
      "drop_weight, weight_loss, weight_loss_amount, development_ratio, development_time, first_crack_time, "
      "first_crack_temp, second_crack_time, roast_level, notes, rating, ambient_temp, ambient_humidity, name, "
      "operator, roasting_time, dry_end_time, dry_end_temp, created_at, updated_at, synced_at";
  // Three points are easy to break here. Times written as "2024-01-02 03:04:05" become
  // "2024-01-02T03:04:05Z", while one already in that form, such as s1's updated_at with its .123,
  // is left alone. The zeros in s2 stay 0.0 and do not turn into null. Notes that were not given
  // in s2 and s3 read as an empty string, while other unset columns stay null.
  EXPECT_EQ(query_json(*state_, "SELECT " + std::string(kColumns) + " FROM roast_sessions ORDER BY id"),
            R"([{"ambient_humidity":45.0,"ambient_temp":21.5,"bean_id":"b1","charge_temp":200.5,)"
            R"("charge_weight":5000.0,"created_at":"2024-01-02T03:04:05Z","development_ratio":0.2,)"
            R"("development_time":180.25,"drop_temp":210.25,"drop_weight":4200.0,"dry_end_temp":150.0,)"
            R"("dry_end_time":null,"end_time":"2024-01-02T03:15:00Z","first_crack_temp":196.5,)"
            R"("first_crack_time":400.0,"id":"s1","name":"Roast 1","notes":"first","operator":"Ann",)"
            R"("profile_id":"p1","rating":4,"roast_level":"medium","roaster_id":"r1","roasting_time":900.5,)"
            R"("second_crack_time":700.0,"start_time":"2024-01-02T03:00:00Z","synced_at":null,)"
            R"("updated_at":"2024-01-02T03:04:05.123Z","weight_loss":16.0,"weight_loss_amount":800.0},)"
            R"({"ambient_humidity":null,"ambient_temp":null,"bean_id":"b1","charge_temp":0.0,)"
            R"("charge_weight":0.0,"created_at":"2024-02-03T04:05:06Z","development_ratio":null,)"
            R"("development_time":null,"drop_temp":null,"drop_weight":null,"dry_end_temp":null,)"
            R"("dry_end_time":null,"end_time":null,"first_crack_temp":null,"first_crack_time":null,)"
            R"("id":"s2","name":null,"notes":"","operator":null,"profile_id":null,"rating":null,)"
            R"("roast_level":null,"roaster_id":"r1","roasting_time":null,"second_crack_time":null,)"
            R"("start_time":"2024-02-03T04:05:06Z","synced_at":null,"updated_at":"2024-02-03T04:05:06Z",)"
            R"("weight_loss":null,"weight_loss_amount":null},)"
            R"({"ambient_humidity":null,"ambient_temp":null,"bean_id":"b1","charge_temp":190.0,)"
            R"("charge_weight":1000.0,"created_at":"2024-03-01T10:00:00Z","development_ratio":null,)"
            R"("development_time":null,"drop_temp":null,"drop_weight":null,"dry_end_temp":151.25,)"
            R"("dry_end_time":240.5,"end_time":null,"first_crack_temp":null,"first_crack_time":455.0,)"
            R"("id":"s3","name":"Roast 3","notes":"","operator":"Bo","profile_id":null,"rating":null,)"
            R"("roast_level":null,"roaster_id":"r1","roasting_time":null,"second_crack_time":null,)"
            R"("start_time":"2024-03-01T10:00:00Z","synced_at":null,"updated_at":"2024-03-01T10:20:00Z",)"
            R"("weight_loss":null,"weight_loss_amount":null}])");
}

TEST_F(MigrationUpgradeTest, RowsThatReferToSessionsSurviveTheRebuild) {
  // No id was given on insert, so ordering by it follows the order of insertion. One row belongs
  // to a session from each batch, s1 from 003 and s3 from 017.
  EXPECT_EQ(query_json(*state_, "SELECT session_id, time, name, value FROM roast_setpoints ORDER BY id"),
            R"([{"name":"air","session_id":"s1","time":10.0,"value":3.0},)"
            R"({"name":"power","session_id":"s3","time":20.0,"value":50.0}])");
  // The profile's link to s1 would be lost if replacing roast_sessions fired a foreign key action
  // on the rows pointing to it.
  EXPECT_EQ(column_json("reference_roast_id", "roast_profiles", "p1"), R"("s1")");
  // Conditions, and register_map below, are JSON kept as text. They come back as escaped strings,
  // not as nested arrays or objects, and have to stay unchanged.
  EXPECT_EQ(query_json(*state_, "SELECT id, profile_id, conditions FROM profile_triggers"),
            R"([{"conditions":"[{\"bt\":180}]","id":"t1","profile_id":"p1"}])");
  EXPECT_EQ(query_json(*state_, "SELECT id, source, register_map FROM roaster_presets"),
            R"([{"id":"pr1","register_map":"{\"protocol\":\"s7\"}","source":"built-in"}])");
  EXPECT_EQ(query_json(*state_, "SELECT id, process, altitude, moisture, notes FROM beans"),
            R"([{"altitude":1800,"id":"b1","moisture":10.5,"notes":"fruity","process":"natural"}])");
}

TEST_F(MigrationUpgradeTest, SyncedAtBackfilledFromUpdatedAt) {
  // The value is copied as it stands, with the space between date and time, unlike the session
  // times above. The profile and the roaster have different dates, so a copy from the wrong table
  // or the current time would fail.
  EXPECT_EQ(column_json("synced_at", "roast_profiles", "p1"), R"("2024-05-05 05:05:05")");
  EXPECT_EQ(column_json("synced_at", "roasters", "r1"), R"("2024-04-04 04:04:04")");
}

TEST_F(MigrationUpgradeTest, SessionJsonBackfillsAreExact) {
  // Each point is [timestamp, bt, et, ror, power, airflow, drum_speed, pressure]. The rows went in
  // as 1.0, 0.5, 2 and come out sorted by time. A point without ror gets 0.0, while the other
  // unset readings stay null. The air_setpoint 3 and air_temp 99 of the last row have no place in
  // the array.
  EXPECT_EQ(stored_text("data_points_json", "roast_sessions", "s1"),
            "[[0.5,149.5,201.0,0.0,null,null,null,null],[1.0,150.0,200.0,5.5,60.0,null,null,null],"
            "[2.0,151.0,199.0,6.0,61.0,40.0,55.0,1.25]]");
  EXPECT_EQ(stored_text("data_points_json", "roast_sessions", "s3"), "[[0.0,190.0,230.0,0.0,null,null,null,null]]");
  // A session without points keeps NULL instead of an empty array.
  EXPECT_EQ(stored_text("data_points_json", "roast_sessions", "s2"), "null");

  // Each event is [time, kind, value], with kind 0 for pressure, 1 for drum_speed, 2 for
  // air_setpoint and 3 for power. A row gives one event even if several fields are set: at time 30
  // power 50 wins over drum_speed 70. The row at 50 has no value at all and falls back to kind 3
  // with 0. The rows were inserted out of order, so the sorting by time is tested as well.
  EXPECT_EQ(stored_text("control_events_json", "roast_sessions", "s1"),
            "[[10.0,1,60.0],[20.0,0,1.5],[30.0,3,50.0],[40.0,2,3.0],[50.0,3,0]]");
  EXPECT_EQ(stored_text("control_events_json", "roast_sessions", "s3"), "null");

  // The charge was inserted after the drop but comes first by time. Its auto was left out and
  // reads true, the drop's 0 reads false; both must be JSON booleans, not 1 and 0. The comparison
  // is on raw text, so member order counts too.
  EXPECT_EQ(stored_text("events_json", "roast_sessions", "s1"),
            R"([{"type":"charge","time":100.0,"bt":150.5,"et":200.0,"auto":true},)"
            R"({"type":"drop","time":300.0,"bt":null,"et":null,"auto":false}])");
  EXPECT_EQ(stored_text("events_json", "roast_sessions", "s3"),
            R"([{"type":"fc_start","time":400.25,"bt":196.0,"et":205.0,"auto":true}])");
  EXPECT_EQ(stored_text("events_json", "roast_sessions", "s2"), "null");

  // The phases were inserted as development, drying, maillard and come out by start time: 0, 250,
  // 400. The member names switch to startTime and endTime.
  EXPECT_EQ(stored_text("phases_json", "roast_sessions", "s1"),
            R"([{"phase":"drying","startTime":0.0,"endTime":250.0,"duration":250.0,"percentage":50.0},)"
            R"({"phase":"maillard","startTime":250.0,"endTime":400.0,"duration":150.0,"percentage":30.0},)"
            R"({"phase":"development","startTime":400.0,"endTime":500.0,"duration":100.0,"percentage":20.0}])");
  EXPECT_EQ(stored_text("phases_json", "roast_sessions", "s3"), "null");
}

TEST_F(MigrationUpgradeTest, ProfileJsonBackfills) {
  // Each point is [timestamp, target_bt, target_ror, power, airflow], sorted by time although 60
  // was inserted first. Timestamps stay integers, and an unset target_ror stays null, unlike the
  // 0.0 in a session's points.
  EXPECT_EQ(stored_text("curve_points_json", "roast_profiles", "p1"),
            "[[0,200.0,10.5,50.0,60.0],[60,150.5,null,null,null]]");

  // Member and element order are not defined for these two; compare content.
  const std::string setpoints = stored_text("setpoints_json", "roast_profiles", "p1");
  // Rows are grouped by category: sp3 and sp1 end up under air, sp2 under power. This literal is
  // already in normalized order, with time 0 before time 60.
  EXPECT_EQ(normalized(nlohmann::json::parse(setpoints)).dump(),
            R"({"air":[{"time":0,"value":3.0},{"time":60,"value":4.5}],"power":[{"time":30,"value":70.0}]})");
  // Parsing hides whitespace, so the compact form is checked on the raw text. No name or value in
  // it contains a space.
  EXPECT_EQ(setpoints.find(' '), std::string::npos) << setpoints;

  const std::string events = stored_text("events_json", "roast_profiles", "p1");
  // The _start and _end crack kinds shrink to first_crack and second_crack. Two rows do not
  // appear: e8, a crack without a kind, and e7, a note without a time. Missing texts and names
  // become empty strings, and e6, a phase without an end, ends where it starts, at 300. The note
  // in e3 checks that a quote, a backslash and a newline are escaped properly.
  EXPECT_EQ(normalized(nlohmann::json::parse(events)).dump(),
            normalized(nlohmann::json::parse(
                           R"({"cracks":[{"type":"first_crack","time":400},{"type":"second_crack","time":600}],)"
                           R"("notes":[{"text":"He said \"hi\" \\ and\nnext","time":100},{"text":"","time":120}],)"
                           R"("phases":[{"name":"Drying","startTime":0,"endTime":300},)"
                           R"({"name":"","startTime":300,"endTime":300}]})"))
                .dump());
  // Checked on the raw text, because the dump above sorts members by key and would hide a
  // different first member.
  EXPECT_TRUE(events.starts_with(R"({"cracks":[)")) << events;

  // With a single event there is no element order to worry about, so the exact text can be
  // compared. Groups without entries are written as empty arrays, whereas p3, which has no events
  // at all, keeps NULL.
  EXPECT_EQ(stored_text("events_json", "roast_profiles", "p2"),
            R"({"cracks":[{"type":"second_crack","time":500}],"notes":[],"phases":[]})");
  EXPECT_EQ(stored_text("events_json", "roast_profiles", "p3"), "null");
  EXPECT_EQ(stored_text("setpoints_json", "roast_profiles", "p3"), "null");
  EXPECT_EQ(stored_text("curve_points_json", "roast_profiles", "p3"), "null");
}

TEST_F(MigrationUpgradeTest, BackfillLeavesJsonTheFrontEndAlreadyWrote) {
  // A file at 033 whose session already holds a recording written by the page.
  TempDir dir;
  sqlite3* raw = testing::open_raw(dir.db_file());
  // At 033 the data_points_json column is there and roast_data_points has not been dropped yet, so
  // the session can hold both forms at once.
  testing::migrate_to(raw, 33);
  // The two sources disagree on purpose: a backfill from the row would start with 1, 2, 3, so
  // finding the nines afterwards shows that existing JSON was left alone.
  exec_raw(raw,
           "INSERT INTO roast_sessions (id, start_time, data_points_json) VALUES ('s', 't', '[[9,9,9]]');"
           "INSERT INTO roast_data_points (session_id, timestamp, bt, et) VALUES ('s', 1, 2, 3);");
  sqlite3_close(raw);
  auto state = testing::open_database_in(dir);
  EXPECT_EQ(query_json(*state, "SELECT data_points_json FROM roast_sessions"), R"([{"data_points_json":"[[9,9,9]]"}])");
}

}  // namespace
}  // namespace brimvale
