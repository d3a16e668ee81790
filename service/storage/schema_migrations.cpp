#include "storage/schema_migrations.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "common/time_text.h"

namespace brimvale::cloud {

namespace {

struct Migration {
  std::string_view name;
  void (*apply)(Transaction& tx, Engine engine);
  // Tables whose rows of every user the step reads: on PostgreSQL the owning
  // role lifts their forced row-level security for the step (DDL is
  // transactional, so no one else ever sees it lifted).
  std::vector<std::string_view> reads_every_user_of;
};

std::string text_of(const SqlValue& value) {
  const auto* text = std::get_if<std::string>(&value);
  return text ? *text : std::string();
}

// A hand-over session id belongs to its first announcer. Existing rows cannot
// tell who that was (clients set their times), so an id named by one user's
// rows goes to that user, and one named by several users' rows stays unowned
// until one of them announces it again.
void claim_live_session_ids(Transaction& tx, Engine) {
  tx.run({R"sql(
INSERT INTO live_session_owners (session_id, user_id, created_at)
SELECT session_id, min(user_id), min(created_at) FROM live_roast_sessions
WHERE session_id IS NOT NULL
GROUP BY session_id HAVING count(DISTINCT user_id) = 1
ON CONFLICT (session_id) DO NOTHING)sql",
          {}});
  SqlRows shared = tx.run({"SELECT session_id, count(DISTINCT user_id) FROM live_roast_sessions "
                           "WHERE session_id IS NOT NULL GROUP BY session_id HAVING count(DISTINCT user_id) > 1",
                           {}});
  for (const auto& row : shared.rows) {
    const auto* users = std::get_if<std::int64_t>(&row[1]);
    std::fprintf(stderr, "[cloud] hand-over session id %s is named by rows of %lld users: left unowned\n",
                 text_of(row[0]).c_str(), static_cast<long long>(users ? *users : 0));
  }
}

// general_settings.start_delay_seconds was a whole number; the setting takes
// fractions. A database created by this version already has the real column.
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

const std::vector<Migration>& migrations() {
  static const std::vector<Migration> steps{
      {"claim live session ids", claim_live_session_ids, {"live_roast_sessions", "live_session_owners"}},
      {"start delay as real", start_delay_as_real, {}},
  };
  return steps;
}

void force_row_security(Transaction& tx, std::string_view table, bool force) {
  tx.run({"ALTER TABLE " + std::string(table) + (force ? " FORCE" : " NO FORCE") + " ROW LEVEL SECURITY", {}});
}

}  // namespace

void apply_schema_migrations(Transaction& tx, Engine engine) {
  tx.run({"CREATE TABLE IF NOT EXISTS schema_migrations (name text PRIMARY KEY, applied_at text NOT NULL)", {}});
  for (const Migration& m : migrations()) {
    if (!tx.run({"SELECT 1 FROM schema_migrations WHERE name = ?", {std::string(m.name)}}).rows.empty()) continue;
    bool lift = engine == Engine::postgres;
    if (lift) {
      for (std::string_view table : m.reads_every_user_of) force_row_security(tx, table, false);
    }
    m.apply(tx, engine);
    if (lift) {
      for (std::string_view table : m.reads_every_user_of) force_row_security(tx, table, true);
    }
    tx.run({"INSERT INTO schema_migrations (name, applied_at) VALUES (?, ?)", {std::string(m.name), now_iso()}});
  }
}

}  // namespace brimvale::cloud
