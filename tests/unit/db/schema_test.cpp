// The schema a fresh file ends with, compared with the golden listing below
// (columns in engine order, foreign keys, indexes), and the constraints the
// front end relies on.

#include <regex>
#include <sstream>

#include "db_test_support.h"

namespace brimvale {
namespace {

using testing::TempDir;

// One line per column: name TYPE [NN] [= default] [PK]; then its foreign keys
// and the indexes created on it.
constexpr std::string_view kGoldenSchema = R"(table beans
  id TEXT PK
  name TEXT NN
  origin TEXT NN
  farm TEXT
  variety TEXT
  process TEXT NN = 'washed'
  grade TEXT
  altitude INTEGER
  harvest_date TEXT
  moisture REAL
  density REAL
  screen_size REAL
  supplier TEXT
  purchase_price REAL
  notes TEXT = ''
  created_at TEXT NN = datetime('now')
  updated_at TEXT NN = datetime('now')
table general_settings
  id TEXT = 'local' PK
  theme_mode TEXT NN = 'system'
  ignore_errors INTEGER NN = 0
  auto_save_session INTEGER NN = 0
  offset_tracking INTEGER NN = 0
  reset_setpoints_on_load INTEGER NN = 1
  start_delay_enabled INTEGER NN = 1
  start_delay_seconds INTEGER NN = 5
  default_playback_mode TEXT NN = 'playback'
  reset_setpoints_on_complete INTEGER NN = 1
  show_profile_preview_on_load INTEGER NN = 1
  software_bean_ror INTEGER NN = 1
  air_ror_enabled INTEGER NN = 1
  ror_period TEXT NN = '20s'
  duplicate_interpolation REAL NN = 0
  spike_filter_level REAL NN = 0
  base_smooth_window REAL NN = 3
  charge_detection_enabled INTEGER NN = 0
  charge_detection_temp_drop REAL NN = 5
  charge_detection_timeout REAL NN = 15
  discharge_detection_enabled INTEGER NN = 1
  discharge_detection_countdown REAL NN = 15
  drying_phase TEXT NN = '{"min":30,"max":160,"color":"#4ade80"}'
  maillard_phase TEXT NN = '{"min":160,"max":190,"color":"#d4a017"}'
  development_phase TEXT NN = '{"min":190,"max":230,"color":"#f97316"}'
  temperature_unit TEXT NN = 'celsius'
  weight_unit TEXT NN = 'kg'
  live_handoff_enabled INTEGER NN = 0
  auto_export_alog INTEGER NN = 0
  export_dir TEXT NN = ''
  updated_at TEXT NN = datetime('now')
  chart_settings TEXT NN = '{}'
  event_settings TEXT NN = '{}'
  auto_sync_enabled INTEGER NN = 1
table profile_triggers
  id TEXT PK
  profile_id TEXT NN
  name TEXT NN
  enabled INTEGER NN = 1
  before_tp INTEGER NN = 0
  persist_after_stop INTEGER NN = 0
  conditions TEXT NN = '[]'
  actions TEXT NN = '[]'
  display_order INTEGER NN = 0
  created_at TEXT NN = datetime('now')
  updated_at TEXT NN = datetime('now')
  fk profile_id -> roast_profiles(id) ON DELETE CASCADE
  index idx_profile_triggers_profile_id (profile_id)
table roast_profiles
  id TEXT PK
  name TEXT NN
  description TEXT = ''
  bean_id TEXT
  roaster_id TEXT
  is_ai_generated INTEGER NN = 0
  target_roast_level TEXT NN = 'medium'
  charge_temp REAL NN
  turning_point_temp REAL NN
  first_crack_temp REAL NN
  drop_temp REAL NN
  total_time INTEGER NN
  drying_phase_end INTEGER NN
  mailard_phase_end INTEGER NN
  development_time INTEGER NN
  created_at TEXT NN = datetime('now')
  updated_at TEXT NN = datetime('now')
  start_weight REAL
  expected_weight_loss REAL
  end_weight REAL
  use_rpm INTEGER = 0
  is_favorite INTEGER NN = 0
  reference_roast_id TEXT
  synced_at TEXT
  curve_points_json TEXT
  setpoints_json TEXT
  events_json TEXT
  product_id TEXT
  product_name TEXT
  fk bean_id -> beans(id) ON DELETE SET NULL
  fk reference_roast_id -> roast_sessions(id) ON DELETE SET NULL
  fk roaster_id -> roasters(id) ON DELETE SET NULL
table roast_sessions
  id TEXT PK
  bean_id TEXT NN = ''
  profile_id TEXT
  roaster_id TEXT NN = ''
  start_time TEXT NN
  end_time TEXT
  charge_temp REAL NN = 0
  charge_weight REAL NN = 0
  drop_temp REAL
  drop_weight REAL
  weight_loss REAL
  weight_loss_amount REAL
  development_ratio REAL
  development_time REAL
  first_crack_time REAL
  first_crack_temp REAL
  second_crack_time REAL
  roast_level TEXT
  notes TEXT = ''
  rating INTEGER
  ambient_temp REAL
  ambient_humidity REAL
  name TEXT
  operator TEXT
  roasting_time REAL
  dry_end_time REAL
  dry_end_temp REAL
  created_at TEXT NN = datetime('now')
  updated_at TEXT NN = datetime('now')
  deleted_at TEXT
  synced_at TEXT
  pending_sync INTEGER = 0
  bean_name TEXT
  profile_name TEXT
  roaster_name TEXT
  data_points_json TEXT
  control_events_json TEXT
  product_id TEXT
  product_name TEXT
  device_info TEXT
  events_json TEXT
  phases_json TEXT
  index idx_sessions_bean (bean_id)
  index idx_sessions_created_at (created_at DESC)
  index idx_sessions_deleted_at (deleted_at)
  index idx_sessions_roaster (roaster_id)
  index idx_sessions_start (start_time)
table roast_setpoints
  id INTEGER PK
  session_id TEXT NN
  time REAL NN
  name TEXT NN
  value REAL NN
  fk session_id -> roast_sessions(id) ON DELETE CASCADE
  index idx_roast_setpoints_session (session_id)
table roaster_presets
  id TEXT PK
  name TEXT NN
  manufacturer TEXT NN
  model TEXT NN
  capacity REAL NN = 0
  heat_source TEXT NN = 'gas'
  connection_type TEXT NN = 'usb-serial'
  port_name TEXT
  baud_rate INTEGER = 19200
  ip_address TEXT
  protocol TEXT NN = 'modbus'
  source TEXT NN = 'user'
  created_at TEXT NN = datetime('now')
  updated_at TEXT NN = datetime('now')
  register_map TEXT
  index idx_roaster_presets_source (source)
table roasters
  id TEXT PK
  name TEXT NN
  manufacturer TEXT NN
  model TEXT NN
  capacity REAL NN
  heat_source TEXT NN = 'gas'
  connection_type TEXT NN = 'usb-serial'
  port_name TEXT
  baud_rate INTEGER = 19200
  protocol TEXT NN = 'modbus'
  is_active INTEGER NN = 1
  created_at TEXT NN = datetime('now')
  updated_at TEXT NN = datetime('now')
  ip_address TEXT
  use_external_access INTEGER NN = 0
  register_map TEXT
  external_access_url TEXT
  command_map TEXT
  external_port INTEGER
  switch_command_map TEXT
  control_command_map TEXT
  preset_id TEXT
  synced_at TEXT
  default_port INTEGER
  wifi_address TEXT
  wifi_port INTEGER
  sampling_interval INTEGER
  wifi_sampling_interval INTEGER
  external_sampling_interval INTEGER
table schema_migrations
  version TEXT PK
  applied_at TEXT NN = datetime('now')
table sqlite_sequence
  name
  seq
)";

// Runs one query and returns each row as text cells. A NULL cell comes back as "", so callers
// cannot tell NULL from empty text. If the prepare fails, the test is marked failed and the result
// is empty: stepping a null statement returns SQLITE_MISUSE, not SQLITE_ROW, and finalizing null
// does nothing.
std::vector<std::vector<std::string>> rows_of(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  // EXPECT, not ASSERT, because googletest's fatal assertions return without a value and so
  // compile only in void functions.
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  std::vector<std::vector<std::string>> rows;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      // SQLite owns this buffer and may reuse it on the next step, so the text is copied into the
      // row at once.
      const auto* text = sqlite3_column_text(stmt, i);
      row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    rows.push_back(std::move(row));
  }
  // A statement left open would keep the connection from closing cleanly, so it is released before
  // the rows are returned.
  sqlite3_finalize(stmt);
  return rows;
}

// The listing of the live schema in the golden form.
std::string describe_schema(sqlite3* db) {
  std::ostringstream out;
  // Sorting by name makes the listing independent of the order in which migrations create tables.
  // The catalog also lists sqlite_sequence, which SQLite adds itself for AUTOINCREMENT, so the
  // golden text has an entry for it.
  for (const auto& table : rows_of(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
    const std::string& name = table[0];
    out << "table " << name << "\n";
    // cid, name, type, notnull, dflt_value, pk
    for (const auto& c : rows_of(db, "PRAGMA table_info(" + name + ")")) {
      out << "  " << c[1];
      // A column may be declared without a type, as both columns of sqlite_sequence are; then only
      // the name is printed.
      if (!c[2].empty()) out << " " << c[2];
      // The flag reflects a declared NOT NULL only. A TEXT primary key does not imply it in
      // SQLite, which is why the id lines in the golden text show PK without NN.
      if (c[3] == "1") out << " NN";
      // The default arrives as SQL source text, so an empty-string default is the two characters
      // '' and prints as "= ''". A column with no default gives NULL, which rows_of turns into "",
      // and nothing is printed.
      if (!c[4].empty()) out << " = " << c[4];
      // The pk cell is 0 outside the key and otherwise the column's position in it, counted from
      // 1. Comparing with "0" therefore marks each column of a composite key, not just the first.
      if (c[5] != "0") out << " PK";
      out << "\n";
    }
    // id, seq, table, from, to, on_update, on_delete, match
    for (const auto& fk : rows_of(db, "SELECT \"from\", \"table\", \"to\", on_delete FROM pragma_foreign_key_list('" +
                                          name + "') ORDER BY \"from\"")) {
      // The query quotes from, table and to because they are SQL keywords, and sorts by column so
      // that the engine's own key numbering does not matter. The ON UPDATE action is not printed,
      // so a change to it would not show here.
      out << "  fk " << fk[0] << " -> " << fk[1] << "(" << fk[2] << ") ON DELETE " << fk[3] << "\n";
    }
    // Origin 'c' means made by CREATE INDEX. The automatic indexes behind PRIMARY KEY and UNIQUE
    // constraints have other origins and are left out, so a UNIQUE constraint has to be tested by
    // inserting rows.
    for (const auto& index : rows_of(db, "SELECT name FROM pragma_index_list('" + name +
                                             "') WHERE origin = 'c' ORDER BY name")) {
      out << "  index " << index[0] << " (";
      // index_xinfo is used rather than index_info because only it reports the sort direction. It
      // also returns the rowid or other trailing columns that the index stores; key = 1 drops
      // those. For idx_sessions_created_at this leaves one row, printed as "created_at DESC".
      const auto columns =
          rows_of(db, "SELECT name, \"desc\" FROM pragma_index_xinfo('" + index[0] + "') WHERE key = 1 ORDER BY seqno");
      for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i) out << ", ";
        out << columns[i][0] << (columns[i][1] == "1" ? " DESC" : "");
      }
      out << ")\n";
    }
  }
  // Each line, the last included, ends with a newline, as in the golden text, whose raw string
  // closes on a line of its own.
  return out.str();
}

// Compares the whole listing as one string, so a schema change must update the golden text in the
// same step. CHECK constraints do not appear in the listing; ChecksAndKeysRefuseBadRows covers one
// of them.
TEST(SchemaTest, FreshFileMatchesGoldenSchema) {
  // Declared first so that it is destroyed last, after the guard and the database state opened in
  // it. The other tests keep the same order.
  TempDir dir;
  auto state = testing::open_database_in(dir);
  auto guard = state->lock();
  EXPECT_EQ(describe_schema(guard.connection()), kGoldenSchema);
  // No triggers and no views.
  EXPECT_TRUE(rows_of(guard.connection(), "SELECT name FROM sqlite_master WHERE type IN ('trigger', 'view')").empty());
}

TEST(SchemaTest, FreshFileRecordsAllFortyVersionsInOrderWithEngineTimes) {
  TempDir dir;
  auto state = testing::open_database_in(dir);
  auto guard = state->lock();
  // The primary key is text, so the table still has a separate rowid that grows with each insert.
  // Sorting by it gives the order in which versions were recorded, which sorting by version would
  // hide.
  const auto rows = rows_of(guard.connection(), "SELECT version, applied_at FROM schema_migrations ORDER BY rowid");
  // A fatal check, because the loop below uses the row number as an index into kMigrations.
  ASSERT_EQ(rows.size(), 40u);
  // The form SQLite's datetime('now') gives, with a space between date and time and no zone
  // letter. Session times written from the clock look different: 2025-03-14T09:26:53Z.
  const std::regex engine_time(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i][0], kMigrations[i].version);
    EXPECT_TRUE(std::regex_match(rows[i][1], engine_time)) << rows[i][1];
  }
}

TEST(SchemaTest, ConnectionUsesWalAndForeignKeys) {
  TempDir dir;
  auto state = testing::open_fresh(dir);
  // WAL mode is stored in the database file itself, unlike the setting checked next.
  EXPECT_EQ(testing::query_json(*state, "PRAGMA journal_mode"), R"([{"journal_mode":"wal"}])");
  // SQLite keeps this setting per connection, and it is normally off, so it must be turned on at
  // each open. Without it the ON DELETE clauses in the schema would have no effect.
  EXPECT_EQ(testing::query_json(*state, "PRAGMA foreign_keys"), R"([{"foreign_keys":1}])");
}

// The inner block ends the first state's lifetime before the second open, so the later checks read
// what the first one left in the file.
TEST(SchemaTest, SecondOpenRunsNothingAndKeepsRows) {
  TempDir dir;
  {
    auto state = testing::open_fresh(dir);
    testing::exec(*state, "INSERT INTO beans (id, name, origin) VALUES ('b1', 'Bean', 'Kenya')");
    // A version the list does not hold is kept and ignored.
    testing::exec(*state, "INSERT INTO schema_migrations (version) VALUES ('999_from_the_future')");
  }
  auto state = testing::open_database_in(dir);
  // 40 recorded versions plus the made-up one give 41. A count of 40 would mean that the second
  // open had removed the unknown version.
  EXPECT_EQ(testing::query_json(*state, "SELECT COUNT(*) AS n FROM schema_migrations"), R"([{"n":41}])");
  EXPECT_EQ(testing::query_json(*state, "SELECT name FROM beans"), R"([{"name":"Bean"}])");
}

TEST(SchemaTest, SessionRowWithOnlyIdAndStartTimeTakesDefaults) {
  TempDir dir;
  auto state = testing::open_fresh(dir);
  testing::exec(*state, "INSERT INTO roast_sessions (id, start_time) VALUES ('s1', 't')");
  // Both timestamps default to datetime('now'), and SQLite holds 'now' fixed within one step, so
  // they are equal; their form, YYYY-MM-DD HH:MM:SS, is 19 characters long. The zeros differ by
  // column type: REAL gives 0.0, INTEGER gives 0.
  EXPECT_EQ(testing::query_json(*state,
                                "SELECT bean_id, roaster_id, charge_temp, charge_weight, notes, pending_sync, "
                                "created_at = updated_at AS same, length(created_at) AS len FROM roast_sessions"),
            R"([{"bean_id":"","charge_temp":0.0,"charge_weight":0.0,"len":19,"notes":"","pending_sync":0,"roaster_id":"","same":1}])");
}

TEST(SchemaTest, ForeignKeyActionsOutsideBatches) {
  TempDir dir;
  auto state = testing::open_fresh(dir);
  // Parents go in before children, since keys are enforced on insert: the profile needs the bean,
  // the roaster and the session, while the trigger needs the profile and the setpoint needs the
  // session.
  testing::exec(*state,
                "INSERT INTO beans (id, name, origin) VALUES ('b1', 'Bean', 'Kenya')");
  testing::exec(*state,
                "INSERT INTO roasters (id, name, manufacturer, model, capacity) VALUES ('r1', 'R', 'M', 'X', 1)");
  testing::exec(*state, "INSERT INTO roast_sessions (id, start_time, bean_id, bean_name) VALUES ('s1', 't', 'b1', 'Bean')");
  // The eight trailing values fill the NOT NULL columns that have no default; their size does not
  // matter here.
  testing::exec(*state,
                "INSERT INTO roast_profiles (id, name, bean_id, roaster_id, reference_roast_id, charge_temp, "
                "turning_point_temp, first_crack_temp, drop_temp, total_time, drying_phase_end, mailard_phase_end, "
                "development_time) VALUES ('p1', 'P', 'b1', 'r1', 's1', 1, 1, 1, 1, 1, 1, 1, 1)");
  testing::exec(*state, "INSERT INTO profile_triggers (id, profile_id, name) VALUES ('t1', 'p1', 'T')");
  testing::exec(*state, "INSERT INTO roast_setpoints (session_id, time, name, value) VALUES ('s1', 1, 'air', 2)");

  // Each table holds one row, so the deletes need no WHERE clause. The profile still refers to all
  // three parents, and the deletes succeed only because its keys set the reference to NULL.
  testing::exec(*state, "DELETE FROM beans");
  testing::exec(*state, "DELETE FROM roasters");
  testing::exec(*state, "DELETE FROM roast_sessions");
  // The profile itself must survive with all three references cleared. Deleting the session acts
  // in two ways: it clears this reference and, as checked next, removes the setpoint.
  EXPECT_EQ(testing::query_json(*state, "SELECT bean_id, roaster_id, reference_roast_id FROM roast_profiles"),
            R"([{"bean_id":null,"reference_roast_id":null,"roaster_id":null}])");
  EXPECT_EQ(testing::query_json(*state, "SELECT COUNT(*) AS n FROM roast_setpoints"), R"([{"n":0}])");
  testing::exec(*state, "DELETE FROM roast_profiles");
  EXPECT_EQ(testing::query_json(*state, "SELECT COUNT(*) AS n FROM profile_triggers"), R"([{"n":0}])");
}

TEST(SchemaTest, ChecksAndKeysRefuseBadRows) {
  TempDir dir;
  auto state = testing::open_fresh(dir);
  // run_execute hands the failure back as a value, so its text can be compared. The other required
  // columns are filled in, which leaves the source value as the one thing wrong with the row.
  auto refused = run_execute(*state, "INSERT INTO roaster_presets (id, name, manufacturer, model, source) "
                                     "VALUES ('x', 'n', 'm', 'o', 'vendor')", {});
  ASSERT_FALSE(refused.ok());
  // SQLite quotes the source of an unnamed CHECK in its message, so rewording the constraint in
  // the schema changes this text too.
  EXPECT_EQ(refused.error().message(), "Execute failed: CHECK constraint failed: source IN ('built-in', 'user', 'community')");

  testing::exec(*state, "INSERT INTO general_settings DEFAULT VALUES");
  EXPECT_EQ(testing::query_json(*state, "SELECT id FROM general_settings"), R"([{"id":"local"}])");
  // The id defaults to 'local', so a second insert that relies on defaults meets the same primary
  // key. SQLite reports a clash on a text primary key as a UNIQUE failure.
  auto second = run_execute(*state, "INSERT INTO general_settings DEFAULT VALUES", {});
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().message(), "Execute failed: UNIQUE constraint failed: general_settings.id");
}

}  // namespace
}  // namespace brimvale
