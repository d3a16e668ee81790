#include "storage/schema_migrations.h"

namespace brimvale::cloud {

namespace {

std::string text_of(const SqlValue& value) {
  const auto* text = std::get_if<std::string>(&value);
  return text ? *text : std::string();
}

// general_settings.start_delay_seconds was a whole number; the setting takes fractions.
void start_delay_as_real(Transaction& tx, Engine engine) {
  if (engine == Engine::postgres) {
    SqlRows type = tx.run({"SELECT data_type FROM information_schema.columns WHERE table_schema = current_schema() "
                           "AND table_name = 'general_settings' AND column_name = 'start_delay_seconds'",
                           {}});
    if (type.rows.empty() || text_of(type.rows[0][0]) == "double precision") return;
    tx.run({"ALTER TABLE general_settings ALTER COLUMN start_delay_seconds TYPE double precision", {}});
    return;
  }
  SqlRows columns = tx.run({"SELECT type FROM pragma_table_info('general_settings') WHERE name = 'start_delay_seconds'", {}});
  if (columns.rows.empty() || text_of(columns.rows[0][0]) == "REAL") return;
  // SQLite cannot change a column's type in place: copy it into a new column.
  tx.run({"ALTER TABLE general_settings ADD COLUMN start_delay_seconds_real REAL", {}});
  tx.run({"UPDATE general_settings SET start_delay_seconds_real = start_delay_seconds", {}});
  tx.run({"ALTER TABLE general_settings DROP COLUMN start_delay_seconds", {}});
  tx.run({"ALTER TABLE general_settings RENAME COLUMN start_delay_seconds_real TO start_delay_seconds", {}});
}

}  // namespace

void upgrade_schema(Transaction& tx, Engine engine) { start_delay_as_real(tx, engine); }

}  // namespace brimvale::cloud
