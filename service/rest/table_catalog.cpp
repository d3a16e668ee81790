/*
 * Keeps the fixed list of tables and columns that requests may use, and looks entries up by exact
 * name. The list is built once, inside all_tables(), and find_table() hands out pointers into it;
 * Table::find() then does the same for the columns of one table. A name that is not listed gives a
 * null pointer, which the caller has to turn into a refusal. TableOperations reads everything it
 * needs about a table from its entry here: who owns the rows, which key an upsert may name, how a
 * value is cast and which columns are filled by the service.
 */
#include "rest/table_catalog.h"

#include <algorithm>

namespace brimvale::cloud {

// The pointer leads into this table's own `columns` vector, so it lives as long as the Table and
// identifies the column: insert() compares such pointers to tell whether two names mean the same
// column. Pointers taken from a copy of the Table would not compare equal.
const Column* Table::find(std::string_view column) const {
  // Compared byte for byte, so "Name" does not find "name". An empty name finds nothing, as no
  // column listed below has one.
  auto it = std::find_if(columns.begin(), columns.end(), [&](const Column& c) { return c.name == column; });
  // Null stands for an unknown column. Callers depend on it: some answer with an error, while
  // insert() uses it to leave out a service column that a table does not have.
  return it == columns.end() ? nullptr : &*it;
}

// Tells whether an upsert may name the column in ON CONFLICT, which both engines accept only for a
// column with a matching unique index. For general_settings "id" and "user_id" give true, so
// settings can be merged by user; "theme_mode" gives false although it is a real column.
bool Table::is_conflict_key(std::string_view column) const {
  return std::find(conflict_keys.begin(), conflict_keys.end(), column) != conflict_keys.end();
}

// Each entry gives, in the order of the struct's fields, the name, the ownership, the primary key,
// the conflict keys and the columns. The last two fields keep their defaults except in
// live_roast_sessions, where session_id is the claimed column and created_at is set by the
// service. Column order matters, since it is the order of the answer when a request selects no
// columns. The names go into SQL and into the answer's JSON exactly as spelled here, without
// escaping, so they must stay plain identifiers.
const std::vector<Table>& all_tables() {
  // Must match service/schema/*.sql (the catalog test compares them).
  static const std::vector<Table> tables{
    Table{"general_settings", Ownership::user_rows, "id",
          {"id", "user_id"},
          {{"id", ColumnKind::text}, {"user_id", ColumnKind::text}, {"theme_mode", ColumnKind::text},
           {"ignore_errors", ColumnKind::boolean}, {"auto_save_session", ColumnKind::boolean}, {"offset_tracking", ColumnKind::boolean},
           {"reset_setpoints_on_load", ColumnKind::boolean}, {"start_delay_enabled", ColumnKind::boolean}, {"start_delay_seconds", ColumnKind::real},
           {"default_playback_mode", ColumnKind::text}, {"reset_setpoints_on_complete", ColumnKind::boolean}, {"show_profile_preview_on_load", ColumnKind::boolean},
           {"software_bean_ror", ColumnKind::boolean}, {"air_ror_enabled", ColumnKind::boolean}, {"ror_period", ColumnKind::text},
           {"duplicate_interpolation", ColumnKind::real}, {"spike_filter_level", ColumnKind::real}, {"base_smooth_window", ColumnKind::real},
           {"charge_detection_enabled", ColumnKind::boolean}, {"charge_detection_temp_drop", ColumnKind::real}, {"charge_detection_timeout", ColumnKind::real},
           {"discharge_detection_enabled", ColumnKind::boolean}, {"discharge_detection_countdown", ColumnKind::real}, {"drying_phase", ColumnKind::json},
           {"maillard_phase", ColumnKind::json}, {"development_phase", ColumnKind::json}, {"temperature_unit", ColumnKind::text},
           {"weight_unit", ColumnKind::text}, {"live_handoff_enabled", ColumnKind::boolean}, {"auto_sync_enabled", ColumnKind::boolean},
           {"auto_export_alog", ColumnKind::boolean}, {"export_dir", ColumnKind::text}, {"chart_settings", ColumnKind::json},
           {"event_settings", ColumnKind::json}, {"created_at", ColumnKind::text}, {"updated_at", ColumnKind::text}}},
    Table{"roast_sessions", Ownership::user_rows, "id",
          {"id"},
          {{"id", ColumnKind::text}, {"user_id", ColumnKind::text}, {"bean_id", ColumnKind::text},
           {"profile_id", ColumnKind::text}, {"product_id", ColumnKind::text}, {"roaster_id", ColumnKind::text},
           {"start_time", ColumnKind::text}, {"end_time", ColumnKind::text}, {"charge_temp", ColumnKind::real},
           {"charge_weight", ColumnKind::real}, {"drop_temp", ColumnKind::real}, {"drop_weight", ColumnKind::real},
           {"weight_loss", ColumnKind::real}, {"weight_loss_amount", ColumnKind::real}, {"development_ratio", ColumnKind::real},
           {"development_time", ColumnKind::real}, {"roasting_time", ColumnKind::real}, {"first_crack_time", ColumnKind::real},
           {"first_crack_temp", ColumnKind::real}, {"second_crack_time", ColumnKind::real}, {"dry_end_time", ColumnKind::real},
           {"dry_end_temp", ColumnKind::real}, {"roast_level", ColumnKind::text}, {"notes", ColumnKind::text},
           {"rating", ColumnKind::integer}, {"ambient_temp", ColumnKind::real}, {"ambient_humidity", ColumnKind::real},
           {"name", ColumnKind::text}, {"operator", ColumnKind::text}, {"bean_name", ColumnKind::text},
           {"profile_name", ColumnKind::text}, {"product_name", ColumnKind::text}, {"roaster_name", ColumnKind::text},
           {"data_points_json", ColumnKind::json}, {"control_events_json", ColumnKind::json}, {"events_json", ColumnKind::json},
           {"phases_json", ColumnKind::json}, {"device_info", ColumnKind::json}, {"created_at", ColumnKind::text},
           {"updated_at", ColumnKind::text}, {"deleted_at", ColumnKind::text}}},
    Table{"roast_profiles", Ownership::user_rows, "id",
          {"id"},
          {{"id", ColumnKind::text}, {"user_id", ColumnKind::text}, {"name", ColumnKind::text},
           {"description", ColumnKind::text}, {"bean_id", ColumnKind::text}, {"roaster_id", ColumnKind::text},
           {"is_ai_generated", ColumnKind::json}, {"target_roast_level", ColumnKind::json}, {"charge_temp", ColumnKind::real},
           {"turning_point_temp", ColumnKind::real}, {"first_crack_temp", ColumnKind::real}, {"drop_temp", ColumnKind::real},
           {"total_time", ColumnKind::real}, {"drying_phase_end", ColumnKind::real}, {"mailard_phase_end", ColumnKind::real},
           {"development_time", ColumnKind::real}, {"start_weight", ColumnKind::real}, {"expected_weight_loss", ColumnKind::real},
           {"end_weight", ColumnKind::real}, {"use_rpm", ColumnKind::json}, {"reference_roast_id", ColumnKind::text},
           {"product_id", ColumnKind::text}, {"product_name", ColumnKind::text}, {"is_favorite", ColumnKind::json},
           {"curve_points_json", ColumnKind::json}, {"setpoints_json", ColumnKind::json}, {"events_json", ColumnKind::json},
           {"created_at", ColumnKind::text}, {"updated_at", ColumnKind::text}}},
    Table{"profile_triggers", Ownership::through_profile, "id",
          {"id"},
          {{"id", ColumnKind::text}, {"profile_id", ColumnKind::text}, {"name", ColumnKind::text},
           {"enabled", ColumnKind::boolean}, {"before_tp", ColumnKind::boolean}, {"persist_after_stop", ColumnKind::boolean},
           {"conditions", ColumnKind::json}, {"actions", ColumnKind::json}, {"display_order", ColumnKind::integer},
           {"created_at", ColumnKind::text}, {"updated_at", ColumnKind::text}}},
    Table{"roasters", Ownership::user_rows, "id",
          {"id"},
          {{"id", ColumnKind::text}, {"user_id", ColumnKind::text}, {"name", ColumnKind::text},
           {"manufacturer", ColumnKind::text}, {"model", ColumnKind::text}, {"capacity", ColumnKind::real},
           {"heat_source", ColumnKind::text}, {"connection_type", ColumnKind::text}, {"port_name", ColumnKind::text},
           {"baud_rate", ColumnKind::integer}, {"ip_address", ColumnKind::text}, {"default_port", ColumnKind::integer},
           {"wifi_address", ColumnKind::text}, {"wifi_port", ColumnKind::integer}, {"use_external_access", ColumnKind::boolean},
           {"external_access_url", ColumnKind::text}, {"external_port", ColumnKind::integer}, {"sampling_interval", ColumnKind::real},
           {"wifi_sampling_interval", ColumnKind::real}, {"external_sampling_interval", ColumnKind::real}, {"protocol", ColumnKind::text},
           {"preset_id", ColumnKind::text}, {"register_map", ColumnKind::json}, {"switch_command_map", ColumnKind::json},
           {"control_command_map", ColumnKind::json}, {"is_active", ColumnKind::boolean}, {"created_at", ColumnKind::text},
           {"updated_at", ColumnKind::text}, {"deleted_at", ColumnKind::text}}},
    Table{"live_roast_sessions", Ownership::user_rows, "id",
          {"id"},
          {{"id", ColumnKind::text}, {"user_id", ColumnKind::text}, {"session_id", ColumnKind::text},
           {"source_device", ColumnKind::text}, {"status", ColumnKind::text}, {"created_at", ColumnKind::text},
           {"updated_at", ColumnKind::text}},
          "session_id", true},
    Table{"roaster_presets", Ownership::read_only, "id",
          {"id"},
          {{"id", ColumnKind::text}, {"name", ColumnKind::text}, {"manufacturer", ColumnKind::text},
           {"model", ColumnKind::text}, {"capacity", ColumnKind::real}, {"heat_source", ColumnKind::text},
           {"connection_type", ColumnKind::text}, {"port_name", ColumnKind::text}, {"serial_port", ColumnKind::text},
           {"baud_rate", ColumnKind::integer}, {"ip_address", ColumnKind::text}, {"port", ColumnKind::integer},
           {"protocol", ColumnKind::text}, {"controller_type", ColumnKind::text}, {"channels", ColumnKind::json},
           {"register_map", ColumnKind::json}, {"switch_command_map", ColumnKind::json}, {"control_command_map", ColumnKind::json},
           {"sampling_interval", ColumnKind::real}, {"source", ColumnKind::text}, {"created_at", ColumnKind::text},
           {"updated_at", ColumnKind::text}}},
    Table{"manufacturers", Ownership::read_only, "id",
          {"id"},
          {{"id", ColumnKind::text}, {"name", ColumnKind::text}, {"logo_url", ColumnKind::text},
           {"country", ColumnKind::text}, {"created_at", ColumnKind::text}, {"updated_at", ColumnKind::text}}},
    Table{"product_master", Ownership::roastery_rows, "product_id",
          {"product_id"},
          {{"product_id", ColumnKind::text}, {"roastery_id", ColumnKind::text}, {"product_name", ColumnKind::text},
           {"product_code", ColumnKind::text}, {"status", ColumnKind::text}, {"display_order", ColumnKind::integer},
           {"created_at", ColumnKind::text}, {"updated_at", ColumnKind::text}}},
    Table{"roastery_user", Ownership::read_own_rows, "id",
          {"id"},
          {{"id", ColumnKind::text}, {"roastery_id", ColumnKind::text}, {"user_id", ColumnKind::text},
           {"is_active", ColumnKind::boolean}, {"role", ColumnKind::text}, {"created_at", ColumnKind::text},
           {"updated_at", ColumnKind::text}}},
  };
  // The static is built on the first call, even if several threads arrive together, and is const
  // from then on. References and pointers into it therefore stay valid until the program's static
  // objects are destroyed.
  return tables;
}

// Finds the entry for a table name taken from a request, by exact spelling. A table that the
// service uses only for itself is left out of the list: live_session_owners, which claim_values()
// writes, gives null here and so cannot be requested by name.
const Table* find_table(std::string_view name) {
  const auto& tables = all_tables();
  // A plain scan is enough for a list this short, and table names are unique in it, so the first
  // match is the only one.
  auto it = std::find_if(tables.begin(), tables.end(), [&](const Table& t) { return t.name == name; });
  // The result points into the static list, so the caller must not free it and may keep it. It is
  // null for an unknown name and has to be checked before use.
  return it == tables.end() ? nullptr : &*it;
}

}  // namespace brimvale::cloud
