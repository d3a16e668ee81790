#pragma once

#include <string_view>
#include <vector>

namespace brimvale::cloud {

// How a column's JSON value is checked and stored. `json` keeps any JSON value
// exactly as sent (stored as its text), for columns the clients fill with
// objects or with JSON text alike.
enum class ColumnKind { text, integer, real, boolean, json };

// Who may read and write a table's rows.
enum class Ownership {
  user_rows,        // rows carry user_id; only the owner reads or writes them
  through_profile,  // profile_triggers: owned through their roast_profiles row
  read_only,        // anyone with the publishable key reads; only the loader writes
  read_own_rows,    // read-only, and each user reads only the rows naming them
  roastery_rows,    // read-only, read by the active members (roastery_user) of the row's roastery_id
};

struct Column {
  std::string_view name;
  ColumnKind kind;
};

struct Table {
  std::string_view name;
  Ownership ownership;
  std::string_view primary_key;
  std::vector<std::string_view> conflict_keys;  // columns with a unique index
  std::vector<Column> columns;
  // A column whose values belong to the first user who writes them
  // (live_session_owners); other users may not write them.
  std::string_view claimed_column = {};
  // created_at is the service's time of insert, whatever the client sends
  // (readers order by it); elsewhere it is stored as sent.
  bool created_at_by_service = false;

  const Column* find(std::string_view column) const;
  bool is_conflict_key(std::string_view column) const;
  bool writable_by_users() const { return ownership == Ownership::user_rows || ownership == Ownership::through_profile; }
};

// The allow-list: the only tables (and, through them, columns) a request can
// name. Anything else never reaches SQL text.
const Table* find_table(std::string_view name);
const std::vector<Table>& all_tables();

}  // namespace brimvale::cloud
