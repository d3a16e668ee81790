/*
 * Builds the database schema as a chain of SQL texts, each paired in kMigrations with the version
 * string under which the runner records it. A text assumes the schema left by those before it, so
 * the order of the list is part of its meaning. Roast and profile details start as rows of child
 * tables (001, 002, 016); 034 and 040 copy several of these into JSON columns on the parent row
 * and then drop them. The engine has no IF NOT EXISTS for ADD COLUMN, so a text using it fails
 * when run twice and relies on the recorded version.
 */
#include "db/migrations.h"

// Each text runs inside one transaction with foreign keys off (see
// migration_runner.cpp), so a rebuild that drops a parent table never
// cascades into the rows that refer to it. The PRAGMA lines kept in 018 and
// 020 are part of their frozen texts and do nothing inside that transaction.

namespace brimvale {
namespace {

// IF NOT EXISTS lets this text pass over tables that are already there, but it does not compare
// their columns. With foreign keys on, deleting a bean or roaster clears the link in
// roast_profiles, while a session that refers to it blocks the delete; 018 later removes that
// block. Curve and data points go with their parent row, and the UNIQUE pairs allow one point per
// timestamp in a profile or session. The column name mailard_phase_end is part of the stored
// schema, so queries must spell it this way.
constexpr std::string_view k001 = R"sql(CREATE TABLE IF NOT EXISTS beans (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    origin TEXT NOT NULL,
    farm TEXT,
    variety TEXT,
    process TEXT NOT NULL DEFAULT 'washed',
    grade TEXT,
    altitude INTEGER,
    harvest_date TEXT,
    moisture REAL,
    density REAL,
    screen_size REAL,
    supplier TEXT,
    purchase_price REAL,
    notes TEXT DEFAULT '',
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS roasters (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    manufacturer TEXT NOT NULL,
    model TEXT NOT NULL,
    capacity REAL NOT NULL,
    heat_source TEXT NOT NULL DEFAULT 'gas',
    connection_type TEXT NOT NULL DEFAULT 'usb-serial',
    port_name TEXT,
    baud_rate INTEGER DEFAULT 19200,
    protocol TEXT NOT NULL DEFAULT 'modbus',
    is_active INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS roast_profiles (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    description TEXT DEFAULT '',
    bean_id TEXT REFERENCES beans(id) ON DELETE SET NULL,
    roaster_id TEXT REFERENCES roasters(id) ON DELETE SET NULL,
    is_ai_generated INTEGER NOT NULL DEFAULT 0,
    target_roast_level TEXT NOT NULL DEFAULT 'medium',
    charge_temp REAL NOT NULL,
    turning_point_temp REAL NOT NULL,
    first_crack_temp REAL NOT NULL,
    drop_temp REAL NOT NULL,
    total_time INTEGER NOT NULL,
    drying_phase_end INTEGER NOT NULL,
    mailard_phase_end INTEGER NOT NULL,
    development_time INTEGER NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS profile_curve_points (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    profile_id TEXT NOT NULL REFERENCES roast_profiles(id) ON DELETE CASCADE,
    timestamp INTEGER NOT NULL,
    target_bt REAL NOT NULL,
    target_ror REAL,
    power REAL,
    airflow REAL,
    UNIQUE(profile_id, timestamp)
);

CREATE TABLE IF NOT EXISTS roast_sessions (
    id TEXT PRIMARY KEY,
    bean_id TEXT NOT NULL REFERENCES beans(id),
    profile_id TEXT REFERENCES roast_profiles(id) ON DELETE SET NULL,
    roaster_id TEXT NOT NULL REFERENCES roasters(id),
    start_time TEXT NOT NULL,
    end_time TEXT,
    charge_temp REAL NOT NULL,
    charge_weight REAL NOT NULL,
    drop_temp REAL,
    drop_weight REAL,
    weight_loss REAL,
    development_ratio REAL,
    first_crack_time INTEGER,
    first_crack_temp REAL,
    second_crack_time INTEGER,
    roast_level TEXT,
    notes TEXT DEFAULT '',
    rating INTEGER,
    ambient_temp REAL,
    ambient_humidity REAL,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE TABLE IF NOT EXISTS roast_data_points (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    session_id TEXT NOT NULL REFERENCES roast_sessions(id) ON DELETE CASCADE,
    timestamp REAL NOT NULL,
    bt REAL NOT NULL,
    et REAL NOT NULL,
    ror REAL NOT NULL DEFAULT 0,
    power REAL,
    airflow REAL,
    drum_speed REAL,
    UNIQUE(session_id, timestamp)
);

CREATE TABLE IF NOT EXISTS schema_migrations (
    version TEXT PRIMARY KEY,
    applied_at TEXT NOT NULL DEFAULT (datetime('now'))
);

CREATE INDEX IF NOT EXISTS idx_sessions_bean ON roast_sessions(bean_id);
CREATE INDEX IF NOT EXISTS idx_sessions_roaster ON roast_sessions(roaster_id);
CREATE INDEX IF NOT EXISTS idx_sessions_start ON roast_sessions(start_time);
CREATE INDEX IF NOT EXISTS idx_data_points_session ON roast_data_points(session_id);
CREATE INDEX IF NOT EXISTS idx_data_points_timestamp ON roast_data_points(session_id, timestamp);
)sql";

// The two child tables hang off roast_profiles and cascade with it. A CHECK passes when its
// expression is NULL, so note and phase events can leave crack_type unset. The closed lists here
// are changed later by rebuilding the tables: 004 for crack_type and 020 for category.
constexpr std::string_view k002 = R"sql(ALTER TABLE roast_profiles ADD COLUMN start_weight REAL;
ALTER TABLE roast_profiles ADD COLUMN expected_weight_loss REAL;
ALTER TABLE roast_profiles ADD COLUMN end_weight REAL;
ALTER TABLE roast_profiles ADD COLUMN use_rpm INTEGER DEFAULT 0;

CREATE TABLE IF NOT EXISTS profile_setpoints (
    id TEXT PRIMARY KEY,
    profile_id TEXT NOT NULL REFERENCES roast_profiles(id) ON DELETE CASCADE,
    category TEXT NOT NULL CHECK (category IN ('air', 'power', 'pressure', 'speed')),
    time_seconds INTEGER NOT NULL,
    value REAL NOT NULL,
    created_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_profile_setpoints_profile ON profile_setpoints(profile_id);

CREATE TABLE IF NOT EXISTS profile_events (
    id TEXT PRIMARY KEY,
    profile_id TEXT NOT NULL REFERENCES roast_profiles(id) ON DELETE CASCADE,
    event_type TEXT NOT NULL CHECK (event_type IN ('crack', 'note', 'phase')),
    crack_type TEXT CHECK (crack_type IN ('first_crack_start', 'first_crack_end', 'second_crack_start', 'second_crack_end')),
    note_text TEXT,
    phase_name TEXT,
    time_seconds INTEGER,
    end_time_seconds INTEGER,
    created_at TEXT DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_profile_events_profile ON profile_events(profile_id);
)sql";

// The engine accepts a NOT NULL column on a table with rows only if it has a non-null default;
// existing profiles read as 0.
constexpr std::string_view k003 =
    R"sql(ALTER TABLE roast_profiles ADD COLUMN is_favorite INTEGER NOT NULL DEFAULT 0;
)sql";

// The engine cannot alter a CHECK in place, so the table is rebuilt: create, copy, drop, rename.
// The CASE must translate during the copy, since the new CHECK refuses the old words. A
// first_crack_start at 480 and a first_crack_end at 510 become two first_crack rows, still at 480
// and 510. A NULL crack_type falls to ELSE and stays NULL. Dropping the old table also drops its
// index, so the index is created again after the rename.
constexpr std::string_view k004 = R"sql(CREATE TABLE profile_events_new (
    id TEXT PRIMARY KEY,
    profile_id TEXT NOT NULL REFERENCES roast_profiles(id) ON DELETE CASCADE,
    event_type TEXT NOT NULL CHECK (event_type IN ('crack', 'note', 'phase')),
    crack_type TEXT CHECK (crack_type IN ('first_crack', 'second_crack')),
    note_text TEXT,
    phase_name TEXT,
    time_seconds INTEGER,
    end_time_seconds INTEGER,
    created_at TEXT DEFAULT (datetime('now'))
);

INSERT INTO profile_events_new (id, profile_id, event_type, crack_type, note_text, phase_name,
                                time_seconds, end_time_seconds, created_at)
SELECT id, profile_id, event_type,
       CASE
           WHEN crack_type IN ('first_crack_start', 'first_crack_end') THEN 'first_crack'
           WHEN crack_type IN ('second_crack_start', 'second_crack_end') THEN 'second_crack'
           ELSE crack_type
       END,
       note_text, phase_name, time_seconds, end_time_seconds, created_at
FROM profile_events;

DROP TABLE profile_events;
ALTER TABLE profile_events_new RENAME TO profile_events;
CREATE INDEX IF NOT EXISTS idx_profile_events_profile ON profile_events(profile_id);
)sql";

// This closes a loop, as roast_sessions already points at roast_profiles. With foreign keys on,
// dropping roast_sessions would first delete its rows and so clear this column; 018 drops that
// table, and the values survive because enforcement is off there.
constexpr std::string_view k005 =
    R"sql(ALTER TABLE roast_profiles ADD COLUMN reference_roast_id TEXT REFERENCES roast_sessions(id) ON DELETE SET NULL;
)sql";

// conditions and actions hold JSON text, with an empty array as the default, and the engine does
// not check that what is stored parses. display_order has no UNIQUE constraint, so two triggers of
// one profile may share a position and a reader needs its own tie-break.
constexpr std::string_view k006 = R"sql(CREATE TABLE IF NOT EXISTS profile_triggers (
    id TEXT PRIMARY KEY,
    profile_id TEXT NOT NULL REFERENCES roast_profiles(id) ON DELETE CASCADE,
    name TEXT NOT NULL,
    enabled INTEGER NOT NULL DEFAULT 1,
    before_tp INTEGER NOT NULL DEFAULT 0,
    persist_after_stop INTEGER NOT NULL DEFAULT 0,
    conditions TEXT NOT NULL DEFAULT '[]',
    actions TEXT NOT NULL DEFAULT '[]',
    display_order INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_profile_triggers_profile_id ON profile_triggers(profile_id);
)sql";

// Nullable and without a default, so roasters stored earlier read NULL here.
constexpr std::string_view k007 = R"sql(ALTER TABLE roasters ADD COLUMN ip_address TEXT;
)sql";

// Existing roasters get 0, which leaves the flag off until something sets it.
constexpr std::string_view k008 =
    R"sql(ALTER TABLE roasters ADD COLUMN use_external_access INTEGER NOT NULL DEFAULT 0;
)sql";

// The connection columns repeat those of roasters, including ip_address from 007, but no key ties
// the two tables together. Unlike roasters, capacity may be omitted here and becomes 0. A source
// outside the three listed words is refused by the CHECK, so a new kind of source needs a table
// rebuild like the one in 004.
constexpr std::string_view k009 = R"sql(CREATE TABLE IF NOT EXISTS roaster_presets (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    manufacturer TEXT NOT NULL,
    model TEXT NOT NULL,
    capacity REAL NOT NULL DEFAULT 0,
    heat_source TEXT NOT NULL DEFAULT 'gas',
    connection_type TEXT NOT NULL DEFAULT 'usb-serial',
    port_name TEXT,
    baud_rate INTEGER DEFAULT 19200,
    ip_address TEXT,
    protocol TEXT NOT NULL DEFAULT 'modbus',
    source TEXT NOT NULL DEFAULT 'user' CHECK (source IN ('built-in', 'user', 'community')),
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_roaster_presets_source ON roaster_presets(source);
)sql";

// Both tables get the column so that a preset and a roaster can hold the same map. Later map
// columns (012, 014) go to roasters alone.
constexpr std::string_view k010 = R"sql(ALTER TABLE roasters ADD COLUMN register_map TEXT;
ALTER TABLE roaster_presets ADD COLUMN register_map TEXT;
)sql";

// Separate from the use_external_access flag of 008: the schema does not tie them, so a row can
// have the flag set while this is NULL.
constexpr std::string_view k011 = R"sql(ALTER TABLE roasters ADD COLUMN external_access_url TEXT;
)sql";

// Nullable text on roasters only; roaster_presets does not get this column.
constexpr std::string_view k012 = R"sql(ALTER TABLE roasters ADD COLUMN command_map TEXT;
)sql";

// No default, unlike baud_rate in 001, so code that reads it has to handle NULL.
constexpr std::string_view k013 = R"sql(ALTER TABLE roasters ADD COLUMN external_port INTEGER;
)sql";

// These stand beside command_map from 012, which is neither copied nor dropped. A roaster saved
// before this entry therefore keeps its old map there and reads NULL in both new columns.
constexpr std::string_view k014 = R"sql(ALTER TABLE roasters ADD COLUMN switch_command_map TEXT;
ALTER TABLE roasters ADD COLUMN control_command_map TEXT;
)sql";

// Plain text without REFERENCES, so deleting a preset neither clears this value nor is blocked by
// it. A lookup through it must allow for a preset that no longer exists.
constexpr std::string_view k015 = R"sql(ALTER TABLE roasters ADD COLUMN preset_id TEXT;
)sql";

// ADD COLUMN appends at the end of the table, which is why the copy in 018 cannot go by position.
// The four new tables cascade with their session. The readings in roast_control_events are all
// nullable, so a row may carry a single one of them; 034 depends on this when it picks one value
// per row. Of the four, 034 drops roast_control_events, 040 drops roast_events and roast_phases,
// and roast_setpoints stays.
constexpr std::string_view k016 = R"sql(ALTER TABLE roast_sessions ADD COLUMN name TEXT;
ALTER TABLE roast_sessions ADD COLUMN operator TEXT;
ALTER TABLE roast_sessions ADD COLUMN roasting_time REAL;
ALTER TABLE roast_sessions ADD COLUMN development_time REAL;
ALTER TABLE roast_sessions ADD COLUMN weight_loss_amount REAL;
ALTER TABLE roast_sessions ADD COLUMN dry_end_time REAL;
ALTER TABLE roast_sessions ADD COLUMN dry_end_temp REAL;

ALTER TABLE roast_data_points ADD COLUMN pressure REAL;
ALTER TABLE roast_data_points ADD COLUMN air_setpoint REAL;
ALTER TABLE roast_data_points ADD COLUMN air_temp REAL;

CREATE TABLE IF NOT EXISTS roast_events (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    session_id TEXT NOT NULL REFERENCES roast_sessions(id) ON DELETE CASCADE,
    event_type TEXT NOT NULL,
    time REAL NOT NULL,
    bt REAL,
    et REAL,
    auto INTEGER NOT NULL DEFAULT 1,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
);
CREATE INDEX IF NOT EXISTS idx_roast_events_session ON roast_events(session_id);

CREATE TABLE IF NOT EXISTS roast_phases (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    session_id TEXT NOT NULL REFERENCES roast_sessions(id) ON DELETE CASCADE,
    phase TEXT NOT NULL CHECK (phase IN ('drying', 'maillard', 'development')),
    start_time REAL NOT NULL,
    end_time REAL NOT NULL,
    duration REAL NOT NULL,
    percentage REAL NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_roast_phases_session ON roast_phases(session_id);

CREATE TABLE IF NOT EXISTS roast_setpoints (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    session_id TEXT NOT NULL REFERENCES roast_sessions(id) ON DELETE CASCADE,
    time REAL NOT NULL,
    name TEXT NOT NULL,
    value REAL NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_roast_setpoints_session ON roast_setpoints(session_id);

CREATE TABLE IF NOT EXISTS roast_control_events (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    session_id TEXT NOT NULL REFERENCES roast_sessions(id) ON DELETE CASCADE,
    time REAL NOT NULL,
    air_setpoint REAL,
    air_temp REAL,
    bt REAL,
    et REAL,
    ror REAL,
    power REAL,
    drum_speed REAL,
    pressure REAL
);
CREATE INDEX IF NOT EXISTS idx_roast_control_events_session ON roast_control_events(session_id);
)sql";

// Touches no table, yet the runner still records its version, so the entry keeps its place in the
// list. The session references are really removed by 018, which rebuilds roast_sessions without
// REFERENCES on bean_id, profile_id and roaster_id.
constexpr std::string_view k017 = "SELECT 1;";

// The copy names every column on both sides: the old table's order differs
// from the new one (the columns added by 016 sit at its end), so a copy by
// bare position would put values into the wrong columns and lose rows.
constexpr std::string_view k018 = R"sql(PRAGMA foreign_keys=OFF;

DROP TABLE IF EXISTS roast_sessions_new;
DROP TABLE IF EXISTS roast_sessions_tmp;

CREATE TABLE roast_sessions_tmp (
    id TEXT PRIMARY KEY,
    bean_id TEXT NOT NULL DEFAULT '',
    profile_id TEXT,
    roaster_id TEXT NOT NULL DEFAULT '',
    start_time TEXT NOT NULL,
    end_time TEXT,
    charge_temp REAL NOT NULL DEFAULT 0,
    charge_weight REAL NOT NULL DEFAULT 0,
    drop_temp REAL,
    drop_weight REAL,
    weight_loss REAL,
    weight_loss_amount REAL,
    development_ratio REAL,
    development_time REAL,
    first_crack_time REAL,
    first_crack_temp REAL,
    second_crack_time REAL,
    roast_level TEXT,
    notes TEXT DEFAULT '',
    rating INTEGER,
    ambient_temp REAL,
    ambient_humidity REAL,
    name TEXT,
    operator TEXT,
    roasting_time REAL,
    dry_end_time REAL,
    dry_end_temp REAL,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);

INSERT OR IGNORE INTO roast_sessions_tmp (
    id, bean_id, profile_id, roaster_id, start_time, end_time, charge_temp, charge_weight,
    drop_temp, drop_weight, weight_loss, weight_loss_amount, development_ratio, development_time,
    first_crack_time, first_crack_temp, second_crack_time, roast_level, notes, rating,
    ambient_temp, ambient_humidity, name, operator, roasting_time, dry_end_time, dry_end_temp,
    created_at, updated_at)
SELECT
    id, bean_id, profile_id, roaster_id, start_time, end_time, charge_temp, charge_weight,
    drop_temp, drop_weight, weight_loss, weight_loss_amount, development_ratio, development_time,
    first_crack_time, first_crack_temp, second_crack_time, roast_level, notes, rating,
    ambient_temp, ambient_humidity, name, operator, roasting_time, dry_end_time, dry_end_temp,
    created_at, updated_at
FROM roast_sessions;

DROP TABLE roast_sessions;
ALTER TABLE roast_sessions_tmp RENAME TO roast_sessions;

CREATE INDEX IF NOT EXISTS idx_sessions_bean ON roast_sessions(bean_id);
CREATE INDEX IF NOT EXISTS idx_sessions_roaster ON roast_sessions(roaster_id);
CREATE INDEX IF NOT EXISTS idx_sessions_start ON roast_sessions(start_time);

PRAGMA foreign_keys=ON;
)sql";

// These must come after the rebuild in 018, whose new table and copy list do not include them.
// Existing sessions read NULL for both times and 0 for pending_sync. That column lacks NOT NULL,
// so an explicit NULL can still be written to it.
constexpr std::string_view k019 = R"sql(ALTER TABLE roast_sessions ADD COLUMN deleted_at TEXT;
ALTER TABLE roast_sessions ADD COLUMN synced_at TEXT;
ALTER TABLE roast_sessions ADD COLUMN pending_sync INTEGER DEFAULT 0;
)sql";

// Rebuilds the table in the manner of 004, this time to drop the CHECK on category, so names
// beyond the first four are accepted. Since category may now be any text, 034 passes it through
// json_quote before using it as an object key. The copy is a plain INSERT, so a row that breaks a
// constraint fails the entry instead of being skipped.
constexpr std::string_view k020 = R"sql(PRAGMA foreign_keys=OFF;

CREATE TABLE profile_setpoints_new (
    id TEXT PRIMARY KEY,
    profile_id TEXT NOT NULL REFERENCES roast_profiles(id) ON DELETE CASCADE,
    category TEXT NOT NULL,
    time_seconds INTEGER NOT NULL,
    value REAL NOT NULL,
    created_at TEXT DEFAULT (datetime('now'))
);

INSERT INTO profile_setpoints_new (id, profile_id, category, time_seconds, value, created_at)
SELECT id, profile_id, category, time_seconds, value, created_at FROM profile_setpoints;

DROP TABLE profile_setpoints;
ALTER TABLE profile_setpoints_new RENAME TO profile_setpoints;
CREATE INDEX IF NOT EXISTS idx_profile_setpoints_profile ON profile_setpoints(profile_id);

PRAGMA foreign_keys=ON;
)sql";

// Only the table is created; no row is inserted, so a reader must cope with an empty table. An
// insert that omits id gets 'local', and a second such insert conflicts with the primary key,
// which keeps the defaults to one row. The three phase columns hold JSON text whose ranges meet
// end to end: 30 to 160, 160 to 190 and 190 to 230. Moving one boundary means changing the max of
// one phase and the min of the next.
constexpr std::string_view k021 = R"sql(CREATE TABLE IF NOT EXISTS general_settings (
    id TEXT PRIMARY KEY DEFAULT 'local',
    theme_mode TEXT NOT NULL DEFAULT 'system',
    ignore_errors INTEGER NOT NULL DEFAULT 0,
    auto_save_session INTEGER NOT NULL DEFAULT 0,
    offset_tracking INTEGER NOT NULL DEFAULT 0,
    reset_setpoints_on_load INTEGER NOT NULL DEFAULT 1,
    start_delay_enabled INTEGER NOT NULL DEFAULT 1,
    start_delay_seconds INTEGER NOT NULL DEFAULT 5,
    default_playback_mode TEXT NOT NULL DEFAULT 'playback',
    reset_setpoints_on_complete INTEGER NOT NULL DEFAULT 1,
    show_profile_preview_on_load INTEGER NOT NULL DEFAULT 1,
    software_bean_ror INTEGER NOT NULL DEFAULT 1,
    air_ror_enabled INTEGER NOT NULL DEFAULT 1,
    ror_period TEXT NOT NULL DEFAULT '20s',
    duplicate_interpolation REAL NOT NULL DEFAULT 0,
    spike_filter_level REAL NOT NULL DEFAULT 0,
    base_smooth_window REAL NOT NULL DEFAULT 3,
    charge_detection_enabled INTEGER NOT NULL DEFAULT 0,
    charge_detection_temp_drop REAL NOT NULL DEFAULT 5,
    charge_detection_timeout REAL NOT NULL DEFAULT 15,
    discharge_detection_enabled INTEGER NOT NULL DEFAULT 1,
    discharge_detection_countdown REAL NOT NULL DEFAULT 15,
    drying_phase TEXT NOT NULL DEFAULT '{"min":30,"max":160,"color":"#4ade80"}',
    maillard_phase TEXT NOT NULL DEFAULT '{"min":160,"max":190,"color":"#d4a017"}',
    development_phase TEXT NOT NULL DEFAULT '{"min":190,"max":230,"color":"#f97316"}',
    temperature_unit TEXT NOT NULL DEFAULT 'celsius',
    weight_unit TEXT NOT NULL DEFAULT 'kg',
    live_handoff_enabled INTEGER NOT NULL DEFAULT 0,
    auto_export_alog INTEGER NOT NULL DEFAULT 0,
    export_dir TEXT NOT NULL DEFAULT '',
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
);
)sql";

// Since 018 a session can outlive its bean, profile or roaster, and these columns let it carry the
// names itself. They are not filled for sessions already stored, so a reader needs a fallback for
// NULL.
constexpr std::string_view k022 = R"sql(ALTER TABLE roast_sessions ADD COLUMN bean_name TEXT;
ALTER TABLE roast_sessions ADD COLUMN profile_name TEXT;
ALTER TABLE roast_sessions ADD COLUMN roaster_name TEXT;
)sql";

// Every existing profile starts with NULL here, and 025 uses that NULL to find the rows to fill.
constexpr std::string_view k023 = R"sql(ALTER TABLE roast_profiles ADD COLUMN synced_at TEXT;
)sql";

// The same step for roasters; 025 needs both columns, so it cannot move ahead of 023 or 024.
constexpr std::string_view k024 = R"sql(ALTER TABLE roasters ADD COLUMN synced_at TEXT;
)sql";

// Copies each row's own updated_at, so the two times are equal afterwards and a test for
// updated_at later than synced_at finds nothing in the filled rows. The NULL test protects a
// synced_at that was written between the entries. updated_at itself is left as it was, because the
// engine does not touch it on UPDATE.
constexpr std::string_view k025 = R"sql(UPDATE roast_profiles SET synced_at = updated_at WHERE synced_at IS NULL;
UPDATE roasters SET synced_at = updated_at WHERE synced_at IS NULL;
)sql";

// Created after the rebuild in 018, which would have dropped them along with the old table. The
// first index is stored newest first. When 028 rewrites created_at, the engine updates the index
// entries in the same statement.
constexpr std::string_view k026 =
    R"sql(CREATE INDEX IF NOT EXISTS idx_sessions_created_at ON roast_sessions(created_at DESC);
CREATE INDEX IF NOT EXISTS idx_sessions_deleted_at ON roast_sessions(deleted_at);
)sql";

// Settings rows already stored read as an empty JSON object, so a parser gets valid text and not
// NULL. Single keys inside the object may still be absent.
constexpr std::string_view k027 =
    R"sql(ALTER TABLE general_settings ADD COLUMN chart_settings TEXT NOT NULL DEFAULT '{}';
ALTER TABLE general_settings ADD COLUMN event_settings TEXT NOT NULL DEFAULT '{}';
)sql";

// YYYY-MM-DD HH:MM:SS (the engine's own form) becomes YYYY-MM-DDTHH:MM:SSZ.
constexpr std::string_view k028 = R"sql(UPDATE roast_sessions
SET created_at = replace(created_at, ' ', 'T') || 'Z'
WHERE created_at LIKE '____-__-__ __:__:__';
UPDATE roast_sessions
SET updated_at = replace(updated_at, ' ', 'T') || 'Z'
WHERE updated_at LIKE '____-__-__ __:__:__';
UPDATE roast_sessions
SET synced_at = replace(synced_at, ' ', 'T') || 'Z'
WHERE synced_at LIKE '____-__-__ __:__:__';
)sql";

// Nullable, so NULL can be told apart from any stored port number; external_port from 013 is left
// unchanged.
constexpr std::string_view k029 = R"sql(ALTER TABLE roasters ADD COLUMN default_port INTEGER;
)sql";

// Address and port are independent nullable columns, so one can be set without the other. They are
// separate from ip_address (007) and external_port (013), and nothing is copied from those.
constexpr std::string_view k030 = R"sql(ALTER TABLE roasters ADD COLUMN wifi_address TEXT;
ALTER TABLE roasters ADD COLUMN wifi_port INTEGER;
)sql";

// The default applies to stored settings as well as new ones: an existing row reads 1 after this
// entry.
constexpr std::string_view k031 =
    R"sql(ALTER TABLE general_settings ADD COLUMN auto_sync_enabled INTEGER NOT NULL DEFAULT 1;
)sql";

// Left NULL here, which is how 034 recognises sessions to fill. A data point becomes [timestamp,
// bt, et, ror, power, airflow, drum_speed, pressure]. A control event becomes [time, code, value],
// taking the first reading that is set, in the order power (3), drum_speed (1), pressure (0),
// air_setpoint (2). A row at 12.5 with only drum_speed 60 gives [12.5,1,60.0]; a row with none of
// the four gives [12.5,3,0]. Sessions without rows stay NULL, while sessions whose rows are all
// filtered out get an empty array.
constexpr std::string_view k032 = R"sql(ALTER TABLE roast_sessions ADD COLUMN data_points_json TEXT;
ALTER TABLE roast_sessions ADD COLUMN control_events_json TEXT;
)sql";

// Filled by 034, in three shapes. Curve points are arrays of [timestamp, target_bt, target_ror,
// power, airflow], sorted by timestamp. Setpoints are one object keyed by category, such as
// {"air":[{"time":30,"value":50.0}]}. Events are one object with the lists cracks, notes and
// phases, and a list without rows is written as empty, not left out. A phase at 120 without an end
// time gets startTime 120 and endTime 120. Code that reads these columns must expect NULL for
// profiles that had no rows.
constexpr std::string_view k033 = R"sql(ALTER TABLE roast_profiles ADD COLUMN curve_points_json TEXT;
ALTER TABLE roast_profiles ADD COLUMN setpoints_json TEXT;
ALTER TABLE roast_profiles ADD COLUMN events_json TEXT;
)sql";

// Each backfill builds its JSON text from the rows of a table dropped at the
// end. Ordered elements come from a sub-query with ORDER BY: the engine feeds
// group_concat in that order (it cannot order inside the aggregate itself).
constexpr std::string_view k034 = R"sql(UPDATE roast_sessions
SET data_points_json = (
    SELECT '[' || COALESCE(group_concat(element, ','), '') || ']'
    FROM (
        SELECT json_array(timestamp, bt, et, ror, power, airflow, drum_speed, pressure) AS element
        FROM roast_data_points AS p
        WHERE p.session_id = roast_sessions.id
          AND p.timestamp IS NOT NULL AND p.bt IS NOT NULL AND p.et IS NOT NULL
        ORDER BY p.timestamp
    )
)
WHERE data_points_json IS NULL
  AND EXISTS (SELECT 1 FROM roast_data_points AS p WHERE p.session_id = roast_sessions.id);

UPDATE roast_sessions
SET control_events_json = (
    SELECT '[' || COALESCE(group_concat(element, ','), '') || ']'
    FROM (
        SELECT json_array(
                   time,
                   CASE
                       WHEN power IS NOT NULL THEN 3
                       WHEN drum_speed IS NOT NULL THEN 1
                       WHEN pressure IS NOT NULL THEN 0
                       WHEN air_setpoint IS NOT NULL THEN 2
                       ELSE 3
                   END,
                   COALESCE(power, drum_speed, pressure, air_setpoint, 0)) AS element
        FROM roast_control_events AS c
        WHERE c.session_id = roast_sessions.id AND c.time IS NOT NULL
        ORDER BY c.time
    )
)
WHERE control_events_json IS NULL
  AND EXISTS (SELECT 1 FROM roast_control_events AS c WHERE c.session_id = roast_sessions.id);

UPDATE roast_profiles
SET curve_points_json = (
    SELECT '[' || COALESCE(group_concat(element, ','), '') || ']'
    FROM (
        SELECT json_array(timestamp, target_bt, target_ror, power, airflow) AS element
        FROM profile_curve_points AS cp
        WHERE cp.profile_id = roast_profiles.id
          AND cp.timestamp IS NOT NULL AND cp.target_bt IS NOT NULL
        ORDER BY cp.timestamp
    )
)
WHERE curve_points_json IS NULL
  AND EXISTS (SELECT 1 FROM profile_curve_points AS cp WHERE cp.profile_id = roast_profiles.id);

UPDATE roast_profiles
SET setpoints_json = (
    SELECT '{' || COALESCE(group_concat(member, ','), '') || '}'
    FROM (
        SELECT json_quote(category) || ':[' ||
               group_concat(json_object('time', time_seconds, 'value', value), ',') || ']' AS member
        FROM profile_setpoints AS s
        WHERE s.profile_id = roast_profiles.id
          AND s.category IS NOT NULL AND s.time_seconds IS NOT NULL AND s.value IS NOT NULL
        GROUP BY category
    )
)
WHERE setpoints_json IS NULL
  AND EXISTS (SELECT 1 FROM profile_setpoints AS s WHERE s.profile_id = roast_profiles.id);

UPDATE roast_profiles
SET events_json =
    '{"cracks":[' || COALESCE((
        SELECT group_concat(json_object('type', crack_type, 'time', time_seconds), ',')
        FROM profile_events AS e
        WHERE e.profile_id = roast_profiles.id AND e.event_type = 'crack'
          AND e.crack_type IS NOT NULL AND e.time_seconds IS NOT NULL), '') ||
    '],"notes":[' || COALESCE((
        SELECT group_concat(json_object('text', COALESCE(note_text, ''), 'time', time_seconds), ',')
        FROM profile_events AS e
        WHERE e.profile_id = roast_profiles.id AND e.event_type = 'note'
          AND e.time_seconds IS NOT NULL), '') ||
    '],"phases":[' || COALESCE((
        SELECT group_concat(json_object('name', COALESCE(phase_name, ''),
                                        'startTime', time_seconds,
                                        'endTime', COALESCE(end_time_seconds, time_seconds)), ',')
        FROM profile_events AS e
        WHERE e.profile_id = roast_profiles.id AND e.event_type = 'phase'
          AND e.time_seconds IS NOT NULL), '') ||
    ']}'
WHERE events_json IS NULL
  AND EXISTS (SELECT 1 FROM profile_events AS e WHERE e.profile_id = roast_profiles.id);

DROP TABLE IF EXISTS roast_data_points;
DROP TABLE IF EXISTS roast_control_events;
DROP TABLE IF EXISTS profile_curve_points;
DROP TABLE IF EXISTS profile_setpoints;
DROP TABLE IF EXISTS profile_events;
)sql";

// Neither column has a REFERENCES clause or a default, so the engine does not check the id, and
// older sessions read NULL in both.
constexpr std::string_view k035 = R"sql(ALTER TABLE roast_sessions ADD COLUMN product_id TEXT;
ALTER TABLE roast_sessions ADD COLUMN product_name TEXT;
)sql";

// The profile counterpart of the id added to sessions in 035, likewise unchecked by the engine.
constexpr std::string_view k036 = R"sql(ALTER TABLE roast_profiles ADD COLUMN product_id TEXT;
)sql";

// Has its own version apart from 036, so the two commit separately: a failure here leaves
// product_id in place, and a later run resumes with this entry.
constexpr std::string_view k037 = R"sql(ALTER TABLE roast_profiles ADD COLUMN product_name TEXT;
)sql";

// Three independent nullable columns. No default is stored, so code that needs an interval has to
// choose one when it reads NULL.
constexpr std::string_view k038 = R"sql(ALTER TABLE roasters ADD COLUMN sampling_interval INTEGER;
ALTER TABLE roasters ADD COLUMN wifi_sampling_interval INTEGER;
ALTER TABLE roasters ADD COLUMN external_sampling_interval INTEGER;
)sql";

// Free text to the engine, which neither checks its form nor fills it for older sessions.
constexpr std::string_view k039 = R"sql(ALTER TABLE roast_sessions ADD COLUMN device_info TEXT;
)sql";

// The columns are added in this same entry and are NULL throughout, so the updates need no IS NULL
// test as in 034. The json() call embeds auto as a real boolean instead of a quoted string: 1
// gives true, and other values give false. An event without bt or et is kept with null in that
// place, while a phase row missing any of its values is left out. The drops must come last, since
// both updates read those tables; if one fails, the rollback restores columns and rows together.
constexpr std::string_view k040 = R"sql(ALTER TABLE roast_sessions ADD COLUMN events_json TEXT;
ALTER TABLE roast_sessions ADD COLUMN phases_json TEXT;

UPDATE roast_sessions
SET events_json = (
    SELECT '[' || COALESCE(group_concat(element, ','), '') || ']'
    FROM (
        SELECT json_object('type', event_type, 'time', time, 'bt', bt, 'et', et,
                           'auto', json(CASE WHEN auto = 1 THEN 'true' ELSE 'false' END)) AS element
        FROM roast_events AS e
        WHERE e.session_id = roast_sessions.id AND e.event_type IS NOT NULL AND e.time IS NOT NULL
        ORDER BY e.time
    )
)
WHERE EXISTS (SELECT 1 FROM roast_events AS e WHERE e.session_id = roast_sessions.id);

UPDATE roast_sessions
SET phases_json = (
    SELECT '[' || COALESCE(group_concat(element, ','), '') || ']'
    FROM (
        SELECT json_object('phase', phase, 'startTime', start_time, 'endTime', end_time,
                           'duration', duration, 'percentage', percentage) AS element
        FROM roast_phases AS ph
        WHERE ph.session_id = roast_sessions.id
          AND ph.phase IS NOT NULL AND ph.start_time IS NOT NULL AND ph.end_time IS NOT NULL
          AND ph.duration IS NOT NULL AND ph.percentage IS NOT NULL
        ORDER BY ph.start_time
    )
)
WHERE EXISTS (SELECT 1 FROM roast_phases AS ph WHERE ph.session_id = roast_sessions.id);

DROP TABLE IF EXISTS roast_events;
DROP TABLE IF EXISTS roast_phases;
)sql";

}  // namespace

// The version string is the key looked up in schema_migrations. Renaming an entry makes it count
// as pending, so it would run again on databases that already have it; editing the text under a
// recorded name has no effect there. Schema changes therefore go into a new entry at the end, with
// the array size raised to match. Extra entries beyond the size do not compile, but a size larger
// than the list does, and leaves blank entries at the end. The runner goes by position and does
// not read the numeric prefixes.
const std::array<Migration, 40> kMigrations = {{
    {"001_initial_schema", k001},
    {"002_profile_management", k002},
    {"003_profile_favorite", k003},
    {"004_crack_type_update", k004},
    {"005_reference_roast", k005},
    {"006_profile_triggers", k006},
    {"007_roaster_ip_address", k007},
    {"008_roaster_external_access", k008},
    {"009_roaster_presets", k009},
    {"010_register_map", k010},
    {"011_roaster_external_access_url", k011},
    {"012_command_map", k012},
    {"013_external_port", k013},
    {"014_split_command_map", k014},
    {"015_preset_id", k015},
    {"016_batch_log", k016},
    {"017_relax_session_fk", k017},
    {"018_relax_session_fk_v2", k018},
    {"019_batch_sync_columns", k019},
    {"020_dynamic_setpoint_category", k020},
    {"021_general_settings", k021},
    {"022_session_name_snapshot", k022},
    {"023_profile_synced_at", k023},
    {"024_roaster_synced_at", k024},
    {"025_backfill_synced_at", k025},
    {"026_session_created_at_index", k026},
    {"027_settings_json_columns", k027},
    {"028_normalize_utc_dates", k028},
    {"029_roaster_default_port", k029},
    {"030_roaster_wifi_address", k030},
    {"031_auto_sync_enabled", k031},
    {"032_data_points_json", k032},
    {"033_profile_json_blobs", k033},
    {"034_backfill_json_blobs", k034},
    {"035_add_product_to_roast_sessions", k035},
    {"036_add_product_to_roast_profiles", k036},
    {"037_add_product_name_to_roast_profiles", k037},
    {"038_roaster_sampling_intervals", k038},
    {"039_session_device_info", k039},
    {"040_events_phases_json", k040},
}};

}  // namespace brimvale
