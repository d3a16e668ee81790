CREATE TABLE IF NOT EXISTS general_settings (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  theme_mode TEXT,
  ignore_errors INTEGER,
  auto_save_session INTEGER,
  offset_tracking INTEGER,
  reset_setpoints_on_load INTEGER,
  start_delay_enabled INTEGER,
  start_delay_seconds INTEGER,
  default_playback_mode TEXT,
  reset_setpoints_on_complete INTEGER,
  show_profile_preview_on_load INTEGER,
  software_bean_ror INTEGER,
  air_ror_enabled INTEGER,
  ror_period TEXT,
  duplicate_interpolation REAL,
  spike_filter_level REAL,
  base_smooth_window REAL,
  charge_detection_enabled INTEGER,
  charge_detection_temp_drop REAL,
  charge_detection_timeout REAL,
  discharge_detection_enabled INTEGER,
  discharge_detection_countdown REAL,
  drying_phase TEXT,
  maillard_phase TEXT,
  development_phase TEXT,
  temperature_unit TEXT,
  weight_unit TEXT,
  live_handoff_enabled INTEGER,
  auto_sync_enabled INTEGER,
  auto_export_alog INTEGER,
  export_dir TEXT,
  chart_settings TEXT,
  event_settings TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT,
  UNIQUE (user_id)
);

CREATE TABLE IF NOT EXISTS roast_sessions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  bean_id TEXT,
  profile_id TEXT,
  product_id TEXT,
  roaster_id TEXT,
  start_time TEXT,
  end_time TEXT,
  charge_temp REAL,
  charge_weight REAL,
  drop_temp REAL,
  drop_weight REAL,
  weight_loss REAL,
  weight_loss_amount REAL,
  development_ratio REAL,
  development_time REAL,
  roasting_time REAL,
  first_crack_time REAL,
  first_crack_temp REAL,
  second_crack_time REAL,
  dry_end_time REAL,
  dry_end_temp REAL,
  roast_level TEXT,
  notes TEXT,
  rating INTEGER,
  ambient_temp REAL,
  ambient_humidity REAL,
  name TEXT,
  operator TEXT,
  bean_name TEXT,
  profile_name TEXT,
  product_name TEXT,
  roaster_name TEXT,
  data_points_json TEXT,
  control_events_json TEXT,
  events_json TEXT,
  phases_json TEXT,
  device_info TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT,
  deleted_at TEXT
);

CREATE INDEX IF NOT EXISTS roast_sessions_user_id ON roast_sessions (user_id);

CREATE TABLE IF NOT EXISTS roast_profiles (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  name TEXT,
  description TEXT,
  bean_id TEXT,
  roaster_id TEXT,
  is_ai_generated TEXT,
  target_roast_level TEXT,
  charge_temp REAL,
  turning_point_temp REAL,
  first_crack_temp REAL,
  drop_temp REAL,
  total_time REAL,
  drying_phase_end REAL,
  mailard_phase_end REAL,
  development_time REAL,
  start_weight REAL,
  expected_weight_loss REAL,
  end_weight REAL,
  use_rpm TEXT,
  reference_roast_id TEXT,
  product_id TEXT,
  product_name TEXT,
  is_favorite TEXT,
  curve_points_json TEXT,
  setpoints_json TEXT,
  events_json TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT
);

CREATE INDEX IF NOT EXISTS roast_profiles_user_id ON roast_profiles (user_id);

CREATE TABLE IF NOT EXISTS profile_triggers (
  id TEXT PRIMARY KEY,
  profile_id TEXT NOT NULL,
  name TEXT,
  enabled INTEGER,
  before_tp INTEGER,
  persist_after_stop INTEGER,
  conditions TEXT,
  actions TEXT,
  display_order INTEGER,
  created_at TEXT NOT NULL,
  updated_at TEXT
);

CREATE INDEX IF NOT EXISTS profile_triggers_profile_id ON profile_triggers (profile_id);

CREATE TABLE IF NOT EXISTS roasters (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  name TEXT,
  manufacturer TEXT,
  model TEXT,
  capacity REAL,
  heat_source TEXT,
  connection_type TEXT,
  port_name TEXT,
  baud_rate INTEGER,
  ip_address TEXT,
  default_port INTEGER,
  wifi_address TEXT,
  wifi_port INTEGER,
  use_external_access INTEGER,
  external_access_url TEXT,
  external_port INTEGER,
  sampling_interval REAL,
  wifi_sampling_interval REAL,
  external_sampling_interval REAL,
  protocol TEXT,
  preset_id TEXT,
  register_map TEXT,
  switch_command_map TEXT,
  control_command_map TEXT,
  is_active INTEGER,
  created_at TEXT NOT NULL,
  updated_at TEXT,
  deleted_at TEXT
);

CREATE INDEX IF NOT EXISTS roasters_user_id ON roasters (user_id);

CREATE TABLE IF NOT EXISTS live_roast_sessions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  session_id TEXT,
  source_device TEXT,
  status TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT
);

CREATE INDEX IF NOT EXISTS live_roast_sessions_user_id ON live_roast_sessions (user_id);

CREATE INDEX IF NOT EXISTS live_roast_sessions_session_id ON live_roast_sessions (session_id);

-- Each hand-over session id belongs to the first user who announced it; only
-- that user may announce it again or join its channel.
CREATE TABLE IF NOT EXISTS live_session_owners (
  session_id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  created_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS roaster_presets (
  id TEXT PRIMARY KEY,
  name TEXT,
  manufacturer TEXT,
  model TEXT,
  capacity REAL,
  heat_source TEXT,
  connection_type TEXT,
  port_name TEXT,
  serial_port TEXT,
  baud_rate INTEGER,
  ip_address TEXT,
  port INTEGER,
  protocol TEXT,
  controller_type TEXT,
  channels TEXT,
  register_map TEXT,
  switch_command_map TEXT,
  control_command_map TEXT,
  sampling_interval REAL,
  source TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT
);

CREATE INDEX IF NOT EXISTS roaster_presets_source ON roaster_presets (source);

CREATE TABLE IF NOT EXISTS manufacturers (
  id TEXT PRIMARY KEY,
  name TEXT,
  logo_url TEXT,
  country TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT
);

CREATE TABLE IF NOT EXISTS product_master (
  product_id TEXT PRIMARY KEY,
  roastery_id TEXT,
  product_name TEXT,
  product_code TEXT,
  status TEXT,
  display_order INTEGER,
  created_at TEXT NOT NULL,
  updated_at TEXT
);

CREATE TABLE IF NOT EXISTS roastery_user (
  id TEXT PRIMARY KEY,
  roastery_id TEXT,
  user_id TEXT,
  is_active INTEGER,
  role TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT
);

CREATE INDEX IF NOT EXISTS roastery_user_user_id ON roastery_user (user_id);

-- Accounts. Never reachable through /rest/v1: only the ten tables above are on its allow-list.
CREATE TABLE IF NOT EXISTS auth_users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  password_hash TEXT NOT NULL,
  user_metadata TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);

CREATE TABLE IF NOT EXISTS auth_sessions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS auth_sessions_user_id ON auth_sessions (user_id);

-- Refresh and recovery tokens are kept as SHA-256 hashes only. A refresh
-- token's revoked is 0 while it may be used, else the unix time it was spent
-- (1 on rows of earlier versions).
CREATE TABLE IF NOT EXISTS auth_refresh_tokens (
  token_hash TEXT PRIMARY KEY,
  session_id TEXT NOT NULL,
  user_id TEXT NOT NULL,
  revoked INTEGER NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS auth_refresh_tokens_session_id ON auth_refresh_tokens (session_id);

CREATE TABLE IF NOT EXISTS auth_recovery_tokens (
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL,
  redirect_to TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  used INTEGER NOT NULL
);

CREATE TABLE IF NOT EXISTS service_settings (
  name TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
