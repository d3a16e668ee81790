#include "storage/schema_migrations.h"

#include <string_view>
#include <vector>

#include "common/time_text.h"

namespace brimvale::cloud {

namespace {

struct Migration {
  std::string_view name;
  std::string_view sql;  // one statement, the same on both engines
  // Tables whose rows of every user the step reads: on PostgreSQL the owning
  // role lifts their forced row-level security for the step (DDL is
  // transactional, so no one else ever sees it lifted).
  std::vector<std::string_view> reads_every_user_of;
};

const std::vector<Migration>& migrations() {
  static const std::vector<Migration> steps{
      // A hand-over session id belongs to its first announcer: existing rows
      // give each session id to the user of its oldest row.
      {"claim live session ids", R"sql(
INSERT INTO live_session_owners (session_id, user_id, created_at)
SELECT l.session_id, l.user_id, l.created_at FROM live_roast_sessions l
WHERE l.session_id IS NOT NULL AND NOT EXISTS (
  SELECT 1 FROM live_roast_sessions e WHERE e.session_id = l.session_id
    AND (e.created_at < l.created_at OR (e.created_at = l.created_at AND e.id < l.id)))
ON CONFLICT (session_id) DO NOTHING)sql",
       {"live_roast_sessions", "live_session_owners"}},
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
    tx.run({std::string(m.sql), {}});
    if (lift) {
      for (std::string_view table : m.reads_every_user_of) force_row_security(tx, table, true);
    }
    tx.run({"INSERT INTO schema_migrations (name, applied_at) VALUES (?, ?)", {std::string(m.name), now_iso()}});
  }
}

}  // namespace brimvale::cloud
