-- Run at every start inside one transaction, under an advisory lock so that
-- instances starting together do not race each other's DDL.
SELECT pg_advisory_xact_lock(7318240561);

CREATE TABLE IF NOT EXISTS general_settings (
  id text PRIMARY KEY,
  user_id text NOT NULL,
  theme_mode text,
  ignore_errors boolean,
  auto_save_session boolean,
  offset_tracking boolean,
  reset_setpoints_on_load boolean,
  start_delay_enabled boolean,
  start_delay_seconds bigint,
  default_playback_mode text,
  reset_setpoints_on_complete boolean,
  show_profile_preview_on_load boolean,
  software_bean_ror boolean,
  air_ror_enabled boolean,
  ror_period text,
  duplicate_interpolation double precision,
  spike_filter_level double precision,
  base_smooth_window double precision,
  charge_detection_enabled boolean,
  charge_detection_temp_drop double precision,
  charge_detection_timeout double precision,
  discharge_detection_enabled boolean,
  discharge_detection_countdown double precision,
  drying_phase text,
  maillard_phase text,
  development_phase text,
  temperature_unit text,
  weight_unit text,
  live_handoff_enabled boolean,
  auto_sync_enabled boolean,
  auto_export_alog boolean,
  export_dir text,
  chart_settings text,
  event_settings text,
  created_at text NOT NULL,
  updated_at text,
  UNIQUE (user_id)
);

CREATE TABLE IF NOT EXISTS roast_sessions (
  id text PRIMARY KEY,
  user_id text NOT NULL,
  bean_id text,
  profile_id text,
  product_id text,
  roaster_id text,
  start_time text,
  end_time text,
  charge_temp double precision,
  charge_weight double precision,
  drop_temp double precision,
  drop_weight double precision,
  weight_loss double precision,
  weight_loss_amount double precision,
  development_ratio double precision,
  development_time double precision,
  roasting_time double precision,
  first_crack_time double precision,
  first_crack_temp double precision,
  second_crack_time double precision,
  dry_end_time double precision,
  dry_end_temp double precision,
  roast_level text,
  notes text,
  rating bigint,
  ambient_temp double precision,
  ambient_humidity double precision,
  name text,
  operator text,
  bean_name text,
  profile_name text,
  product_name text,
  roaster_name text,
  data_points_json text,
  control_events_json text,
  events_json text,
  phases_json text,
  device_info text,
  created_at text NOT NULL,
  updated_at text,
  deleted_at text
);

CREATE INDEX IF NOT EXISTS roast_sessions_user_id ON roast_sessions (user_id);

CREATE TABLE IF NOT EXISTS roast_profiles (
  id text PRIMARY KEY,
  user_id text NOT NULL,
  name text,
  description text,
  bean_id text,
  roaster_id text,
  is_ai_generated text,
  target_roast_level text,
  charge_temp double precision,
  turning_point_temp double precision,
  first_crack_temp double precision,
  drop_temp double precision,
  total_time double precision,
  drying_phase_end double precision,
  mailard_phase_end double precision,
  development_time double precision,
  start_weight double precision,
  expected_weight_loss double precision,
  end_weight double precision,
  use_rpm text,
  reference_roast_id text,
  product_id text,
  product_name text,
  is_favorite text,
  curve_points_json text,
  setpoints_json text,
  events_json text,
  created_at text NOT NULL,
  updated_at text
);

CREATE INDEX IF NOT EXISTS roast_profiles_user_id ON roast_profiles (user_id);

CREATE TABLE IF NOT EXISTS profile_triggers (
  id text PRIMARY KEY,
  profile_id text NOT NULL,
  name text,
  enabled boolean,
  before_tp boolean,
  persist_after_stop boolean,
  conditions text,
  actions text,
  display_order bigint,
  created_at text NOT NULL,
  updated_at text
);

CREATE INDEX IF NOT EXISTS profile_triggers_profile_id ON profile_triggers (profile_id);

CREATE TABLE IF NOT EXISTS roasters (
  id text PRIMARY KEY,
  user_id text NOT NULL,
  name text,
  manufacturer text,
  model text,
  capacity double precision,
  heat_source text,
  connection_type text,
  port_name text,
  baud_rate bigint,
  ip_address text,
  default_port bigint,
  wifi_address text,
  wifi_port bigint,
  use_external_access boolean,
  external_access_url text,
  external_port bigint,
  sampling_interval double precision,
  wifi_sampling_interval double precision,
  external_sampling_interval double precision,
  protocol text,
  preset_id text,
  register_map text,
  switch_command_map text,
  control_command_map text,
  is_active boolean,
  created_at text NOT NULL,
  updated_at text,
  deleted_at text
);

CREATE INDEX IF NOT EXISTS roasters_user_id ON roasters (user_id);

CREATE TABLE IF NOT EXISTS live_roast_sessions (
  id text PRIMARY KEY,
  user_id text NOT NULL,
  session_id text,
  source_device text,
  status text,
  created_at text NOT NULL,
  updated_at text
);

CREATE INDEX IF NOT EXISTS live_roast_sessions_user_id ON live_roast_sessions (user_id);

CREATE INDEX IF NOT EXISTS live_roast_sessions_session_id ON live_roast_sessions (session_id);

-- Each hand-over session id belongs to the first user who announced it; only
-- that user may announce it again or join its channel.
CREATE TABLE IF NOT EXISTS live_session_owners (
  session_id text PRIMARY KEY,
  user_id text NOT NULL,
  created_at text NOT NULL
);

CREATE TABLE IF NOT EXISTS roaster_presets (
  id text PRIMARY KEY,
  name text,
  manufacturer text,
  model text,
  capacity double precision,
  heat_source text,
  connection_type text,
  port_name text,
  serial_port text,
  baud_rate bigint,
  ip_address text,
  port bigint,
  protocol text,
  controller_type text,
  channels text,
  register_map text,
  switch_command_map text,
  control_command_map text,
  sampling_interval double precision,
  source text,
  created_at text NOT NULL,
  updated_at text
);

CREATE INDEX IF NOT EXISTS roaster_presets_source ON roaster_presets (source);

CREATE TABLE IF NOT EXISTS manufacturers (
  id text PRIMARY KEY,
  name text,
  logo_url text,
  country text,
  created_at text NOT NULL,
  updated_at text
);

CREATE TABLE IF NOT EXISTS product_master (
  product_id text PRIMARY KEY,
  roastery_id text,
  product_name text,
  product_code text,
  status text,
  display_order bigint,
  created_at text NOT NULL,
  updated_at text
);

CREATE TABLE IF NOT EXISTS roastery_user (
  id text PRIMARY KEY,
  roastery_id text,
  user_id text,
  is_active boolean,
  role text,
  created_at text NOT NULL,
  updated_at text
);

CREATE INDEX IF NOT EXISTS roastery_user_user_id ON roastery_user (user_id);

-- Accounts. Never reachable through /rest/v1: only the ten tables above are on its allow-list.
CREATE TABLE IF NOT EXISTS auth_users (
  id text PRIMARY KEY,
  email text NOT NULL UNIQUE,
  password_hash text NOT NULL,
  user_metadata text NOT NULL,
  created_at text NOT NULL,
  updated_at text NOT NULL
);

CREATE TABLE IF NOT EXISTS auth_sessions (
  id text PRIMARY KEY,
  user_id text NOT NULL,
  created_at text NOT NULL
);
CREATE INDEX IF NOT EXISTS auth_sessions_user_id ON auth_sessions (user_id);

-- Refresh and recovery tokens are kept as SHA-256 hashes only. A refresh
-- token's revoked is 0 while it may be used, else the unix time it was spent
-- (1 on rows of earlier versions).
CREATE TABLE IF NOT EXISTS auth_refresh_tokens (
  token_hash text PRIMARY KEY,
  session_id text NOT NULL,
  user_id text NOT NULL,
  revoked integer NOT NULL,
  created_at text NOT NULL
);
CREATE INDEX IF NOT EXISTS auth_refresh_tokens_session_id ON auth_refresh_tokens (session_id);

CREATE TABLE IF NOT EXISTS auth_recovery_tokens (
  token_hash text PRIMARY KEY,
  user_id text NOT NULL,
  redirect_to text NOT NULL,
  expires_at bigint NOT NULL,
  used integer NOT NULL
);

CREATE TABLE IF NOT EXISTS service_settings (
  name text PRIMARY KEY,
  value text NOT NULL
);

-- Row-level security repeats the service's ownership rules inside the
-- database. Table requests run under the request role (see the end of this
-- file), which owns nothing; the service sets brimvale.user_id (and
-- brimvale.role = 'admin' for the preset loader) per transaction. FORCE makes
-- the policies bind the tables' owner too, which is the role the service
-- connects as.
ALTER TABLE general_settings ENABLE ROW LEVEL SECURITY;
ALTER TABLE general_settings FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS own_rows ON general_settings;
CREATE POLICY own_rows ON general_settings USING (user_id = current_setting('brimvale.user_id', true)) WITH CHECK (user_id = current_setting('brimvale.user_id', true));

ALTER TABLE roast_sessions ENABLE ROW LEVEL SECURITY;
ALTER TABLE roast_sessions FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS own_rows ON roast_sessions;
CREATE POLICY own_rows ON roast_sessions USING (user_id = current_setting('brimvale.user_id', true)) WITH CHECK (user_id = current_setting('brimvale.user_id', true));

ALTER TABLE roast_profiles ENABLE ROW LEVEL SECURITY;
ALTER TABLE roast_profiles FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS own_rows ON roast_profiles;
CREATE POLICY own_rows ON roast_profiles USING (user_id = current_setting('brimvale.user_id', true)) WITH CHECK (user_id = current_setting('brimvale.user_id', true));

ALTER TABLE roasters ENABLE ROW LEVEL SECURITY;
ALTER TABLE roasters FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS own_rows ON roasters;
CREATE POLICY own_rows ON roasters USING (user_id = current_setting('brimvale.user_id', true)) WITH CHECK (user_id = current_setting('brimvale.user_id', true));

ALTER TABLE live_roast_sessions ENABLE ROW LEVEL SECURITY;
ALTER TABLE live_roast_sessions FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS own_rows ON live_roast_sessions;
CREATE POLICY own_rows ON live_roast_sessions USING (user_id = current_setting('brimvale.user_id', true)) WITH CHECK (user_id = current_setting('brimvale.user_id', true));

ALTER TABLE live_session_owners ENABLE ROW LEVEL SECURITY;
ALTER TABLE live_session_owners FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS own_rows ON live_session_owners;
CREATE POLICY own_rows ON live_session_owners USING (user_id = current_setting('brimvale.user_id', true)) WITH CHECK (user_id = current_setting('brimvale.user_id', true));

ALTER TABLE profile_triggers ENABLE ROW LEVEL SECURITY;
ALTER TABLE profile_triggers FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS through_profile ON profile_triggers;
CREATE POLICY through_profile ON profile_triggers USING (EXISTS (SELECT 1 FROM roast_profiles p WHERE p.id = profile_triggers.profile_id AND p.user_id = current_setting('brimvale.user_id', true))) WITH CHECK (EXISTS (SELECT 1 FROM roast_profiles p WHERE p.id = profile_triggers.profile_id AND p.user_id = current_setting('brimvale.user_id', true)));

ALTER TABLE roaster_presets ENABLE ROW LEVEL SECURITY;
ALTER TABLE roaster_presets FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS readable ON roaster_presets;
CREATE POLICY readable ON roaster_presets FOR SELECT USING (true);
DROP POLICY IF EXISTS admin_writes ON roaster_presets;
CREATE POLICY admin_writes ON roaster_presets USING (current_setting('brimvale.role', true) = 'admin') WITH CHECK (current_setting('brimvale.role', true) = 'admin');

ALTER TABLE manufacturers ENABLE ROW LEVEL SECURITY;
ALTER TABLE manufacturers FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS readable ON manufacturers;
CREATE POLICY readable ON manufacturers FOR SELECT USING (true);
DROP POLICY IF EXISTS admin_writes ON manufacturers;
CREATE POLICY admin_writes ON manufacturers USING (current_setting('brimvale.role', true) = 'admin') WITH CHECK (current_setting('brimvale.role', true) = 'admin');

-- A roastery's products are read by its active members only.
ALTER TABLE product_master ENABLE ROW LEVEL SECURITY;
ALTER TABLE product_master FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS readable ON product_master;
DROP POLICY IF EXISTS members_read ON product_master;
CREATE POLICY members_read ON product_master FOR SELECT USING (roastery_id IN (SELECT ru.roastery_id FROM roastery_user ru WHERE ru.user_id = current_setting('brimvale.user_id', true) AND ru.is_active));
DROP POLICY IF EXISTS admin_writes ON product_master;
CREATE POLICY admin_writes ON product_master USING (current_setting('brimvale.role', true) = 'admin') WITH CHECK (current_setting('brimvale.role', true) = 'admin');

ALTER TABLE roastery_user ENABLE ROW LEVEL SECURITY;
ALTER TABLE roastery_user FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS readable ON roastery_user;
CREATE POLICY readable ON roastery_user FOR SELECT USING (user_id = current_setting('brimvale.user_id', true));
DROP POLICY IF EXISTS admin_writes ON roastery_user;
CREATE POLICY admin_writes ON roastery_user USING (current_setting('brimvale.role', true) = 'admin') WITH CHECK (current_setting('brimvale.role', true) = 'admin');

-- Realtime frames too large for a NOTIFY payload, relayed between instances.
CREATE TABLE IF NOT EXISTS realtime_relay (
  id bigserial PRIMARY KEY,
  body text NOT NULL,
  created_at timestamptz NOT NULL
);

-- Whether a token's session still exists, for the request role, which cannot
-- read the account tables themselves.
CREATE OR REPLACE FUNCTION brimvale_session_is_live(session text, who text) RETURNS boolean
  LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp
  AS $$ SELECT EXISTS (SELECT 1 FROM auth_sessions WHERE id = session AND user_id = who) $$;
REVOKE ALL ON FUNCTION brimvale_session_is_live(text, text) FROM PUBLIC;

-- The request role, <login role>_request, runs every table and channel
-- request: it owns nothing (so it can neither drop nor lift row-level
-- security) and holds only the grants of the data tables. The accounts, the
-- signing secret and the relay stay with the owning role.
DO $$
DECLARE
  request_role text := current_user || '_request';
BEGIN
  EXECUTE format('REVOKE ALL ON auth_users, auth_sessions, auth_refresh_tokens, auth_recovery_tokens, service_settings, realtime_relay FROM %I', request_role);
  EXECUTE format('GRANT SELECT, INSERT, UPDATE, DELETE ON general_settings, roast_sessions, roast_profiles, profile_triggers, roasters, live_roast_sessions TO %I', request_role);
  EXECUTE format('GRANT SELECT, INSERT ON live_session_owners TO %I', request_role);
  EXECUTE format('GRANT SELECT ON roaster_presets, manufacturers, product_master, roastery_user TO %I', request_role);
  EXECUTE format('GRANT EXECUTE ON FUNCTION brimvale_session_is_live(text, text) TO %I', request_role);
END $$;
