/*
 * Turns a table request into parameterised SQL for SQLite or PostgreSQL and runs it on the
 * transaction held in tx_. Each operation resolves the names it was given against the catalog,
 * builds its statement piece by piece in an Sql object and passes resulting rows to the RowsAnswer
 * as they come. Reads, updates and deletes carry the caller's ownership as a condition in the SQL;
 * inserts check it before and after the write. Some refusals are thrown after rows have been
 * written, so the transaction must not be committed once an exception has left these methods.
 */
#include "rest/table_operations.h"

#include <algorithm>
#include <set>

#include "common/random_text.h"
#include "common/time_text.h"
#include "rest/column_values.h"
#include "rest/rest_error.h"

namespace brimvale::cloud {

// SQL text with `?` placeholders and their values, in textual order.
struct TableOperations::Sql {
  bool cast_params = false;  // PostgreSQL: give every column value its type
  std::string text;
  std::vector<SqlValue> params;

  // Appends SQL text as it is. Only fixed fragments belong here; a value from the request goes
  // through param() or typed().
  Sql& add(std::string_view s) {
    text += s;
    return *this;
  }
  Sql& name(std::string_view identifier) {  // identifiers come from the catalog only
    text += '"';
    text += identifier;
    text += '"';
    return *this;
  }
  // Placeholder and value are added together, which keeps the n-th `?` paired with the n-th entry
  // of `params`. Build a statement strictly from left to right, subqueries included, or the values
  // shift to the wrong places.
  Sql& param(SqlValue value) {
    text += '?';
    params.push_back(std::move(value));
    return *this;
  }
  // Binds a value that is compared with or written to a column. On PostgreSQL a real column gives
  // "?::double precision", on SQLite just "?".
  Sql& typed(SqlValue value, const Column& column) {
    param(std::move(value));
    if (cast_params) {
      switch (column.kind) {
        case ColumnKind::integer:
          text += "::bigint";
          break;
        case ColumnKind::real:
          text += "::double precision";
          break;
        case ColumnKind::boolean:
          text += "::boolean";
          break;
        // Text and json columns both end here, because a json value is stored as its text.
        default:
          text += "::text";
          break;
      }
    }
    return *this;
  }
  Statement statement() const { return Statement{text, params}; }
};

namespace {

constexpr std::string_view profiles_table = "roast_profiles";
constexpr std::string_view claims_table = "live_session_owners";
// Describes the is_active column of roastery_user for the membership subquery. That query runs
// while table_ is another table, so column() could not supply it.
const Column membership_flag{"is_active", ColumnKind::boolean};
// Both engines cap the parameters of one statement (SQLite 32766, PostgreSQL
// 65535); a request beyond this is refused up front with a clear error.
constexpr std::size_t max_bound_values = 30000;

// Builds the error without throwing it; the callers write the throw themselves.
RestError too_many_values(std::size_t count) {
  return RestError(400, "PGRST100", "too many values in one request",
                   std::to_string(count) + " values; at most " + std::to_string(max_bound_values) + " per request");
}

bool is_null_value(const SqlValue& v) { return std::holds_alternative<std::nullptr_t>(v); }

// PostgreSQL refuses a merge that would update one row twice; SQLite would
// quietly keep the last. Both refuse it up front, the same way.
void refuse_repeated_keys(const std::vector<SqlValue>& keys) {
  // The prefix keeps the two kinds of key apart: text "5" is stored as "t5" and the number 5 as
  // "n5", so they do not count as a repeat. Null keys match neither branch and are passed over, as
  // NULLs do not conflict with each other in a unique index by default.
  std::set<std::string> seen;
  bool repeated = false;
  for (const SqlValue& key : keys) {
    // Conflict keys are text or whole numbers.
    if (const auto* text = std::get_if<std::string>(&key)) repeated |= !seen.insert("t" + *text).second;
    if (const auto* number = std::get_if<std::int64_t>(&key)) repeated |= !seen.insert("n" + std::to_string(*number)).second;
  }
  if (repeated) {
    throw RestError(400, "21000", "ON CONFLICT DO UPDATE command cannot affect row a second time",
                    "the rows of one upsert name the same key more than once");
  }
}

}  // namespace

TableOperations::Sql TableOperations::new_sql() const {
  Sql sql;
  sql.cast_params = engine_ == Engine::postgres;
  return sql;
}

// For names that must exist: an unknown one ends the request with an exception, so callers can use
// the reference at once.
const Column& TableOperations::column(std::string_view name) const {
  const Column* found = table_.find(name);
  if (!found) throw unknown_column(table_.name, name);
  return *found;
}

// Gives the columns of the answer in the order requested, or in catalog order when nothing was
// selected. RowsAnswer::add() pairs cells with its own columns by position, so its list must have
// this same order.
std::vector<const Column*> TableOperations::output_columns(const TableQuery& query) const {
  std::vector<const Column*> columns;
  if (query.select.empty()) {
    for (const Column& c : table_.columns) columns.push_back(&c);
  } else {
    for (const std::string& name : query.select) columns.push_back(&column(name));
  }
  return columns;
}

// Adds the condition that limits a statement to rows the caller may touch. It writes a complete
// condition for each kind of ownership, so callers can put " AND " before or after it without
// checking. `qualified` puts the table name in front of the outer column, which DO UPDATE needs
// because "user_id" alone could mean the stored row or the `excluded` one.
void TableOperations::add_owner_condition(Sql& sql, bool qualified) const {
  auto qualify = [&] {
    if (qualified) sql.name(table_.name).add(".");
  };
  switch (table_.ownership) {
    case Ownership::user_rows:
    case Ownership::read_own_rows:
      qualify();
      sql.name("user_id").add(" = ").param(user_id_);
      break;
    // The row has no user_id of its own, so it belongs to whoever owns its profile. A NULL
    // profile_id matches no one, since NULL IN (...) is not true.
    case Ownership::through_profile:
      qualify();
      sql.name("profile_id").add(" IN (SELECT ").name("id").add(" FROM ").name(profiles_table).add(" WHERE ");
      sql.name("user_id").add(" = ").param(user_id_).add(")");
      break;
    // Membership is looked up in the statement itself, so switching is_active off takes effect
    // with the next query.
    case Ownership::roastery_rows:
      qualify();
      sql.name("roastery_id").add(" IN (SELECT ").name("roastery_id").add(" FROM ").name("roastery_user");
      sql.add(" WHERE ").name("user_id").add(" = ").param(user_id_).add(" AND ").name(membership_flag.name).add(" = ");
      sql.typed(true, membership_flag).add(")");
      break;
    // A condition that is true for each row, so that " AND " and the filters can still follow.
    case Ownership::read_only:
      sql.add("1 = 1");
      break;
  }
}

void TableOperations::add_filter(Sql& sql, const Filter& filter) const {
  const Column& c = column(filter.column);
  // The parentheses make NOT cover the whole condition. NULL follows SQL's rules: a row whose
  // column is NULL matches neither a = 5 nor NOT (a = 5).
  if (filter.negated) sql.add("NOT (");
  switch (filter.op) {
    case FilterOp::eq:
    case FilterOp::neq:
      sql.name(c.name).add(filter.op == FilterOp::eq ? " = " : " <> ").typed(value_from_filter_text(filter.value, c), c);
      break;
    case FilterOp::in:
      if (filter.values.size() > max_bound_values) throw too_many_values(filter.values.size());
      // PostgreSQL does not accept an empty IN (). The constant 1 = 0 matches no row, and negated
      // it becomes NOT (1 = 0), which matches each row, as an empty list should.
      if (filter.values.empty()) {
        sql.add("1 = 0");
        break;
      }
      sql.name(c.name).add(" IN (");
      for (std::size_t i = 0; i < filter.values.size(); ++i) {
        if (i) sql.add(", ");
        sql.typed(value_from_filter_text(filter.values[i], c), c);
      }
      sql.add(")");
      break;
    case FilterOp::is:
      // The NULL test works for a column of any kind, while the truth tests are refused unless the
      // column is boolean.
      if (filter.value == "null") {
        sql.name(c.name).add(" IS NULL");
      } else {
        if (c.kind != ColumnKind::boolean) {
          throw RestError(400, "42804", "argument of IS " + filter.value + " must be type boolean",
                          "column " + std::string(c.name));
        }
        sql.name(c.name).add(filter.value == "true" ? " IS TRUE" : " IS FALSE");
      }
      break;
  }
  if (filter.negated) sql.add(")");
}

// The ownership condition comes first and each filter is joined to it with AND, so a filter can
// narrow the caller's rows but not reach beyond them. With one filter the text is WHERE "user_id"
// = ? AND "name" = ?.
void TableOperations::add_where(Sql& sql, const TableQuery& query) const {
  sql.add(" WHERE ");
  add_owner_condition(sql, false);
  for (const Filter& filter : query.filters) {
    sql.add(" AND ");
    add_filter(sql, filter);
  }
}

void TableOperations::add_order(Sql& sql, const TableQuery& query, bool key_breaks_ties) const {
  // Remembers whether the request already sorts by the primary key, in which case there are no
  // ties left to break.
  bool key_ordered = false;
  for (std::size_t i = 0; i < query.order.size(); ++i) {
    const OrderTerm& term = query.order[i];
    const Column& c = column(term.column);
    key_ordered |= c.name == table_.primary_key;
    sql.add(i ? ", " : " ORDER BY ").name(c.name).add(term.descending ? " DESC" : " ASC");
    // Both engines sort NULLs as PostgreSQL does unless told otherwise.
    bool nulls_first = term.nulls_first.value_or(term.descending);
    // Spelled out for each term because SQLite by itself treats NULL as the smallest value and
    // PostgreSQL as the largest. Without a choice in the request, DESC gives NULLS FIRST and ASC
    // gives NULLS LAST.
    sql.add(nulls_first ? " NULLS FIRST" : " NULLS LAST");
  }
  // select() does not ask for this, so rows that are equal in the requested order may come in any
  // order there.
  if (key_breaks_ties && !key_ordered) sql.add(query.order.empty() ? " ORDER BY " : ", ").name(table_.primary_key);
  if (query.limit) {
    sql.add(" LIMIT ").param(*query.limit);
  } else if (query.offset) {
    // SQLite accepts OFFSET only after a LIMIT, so an offset on its own needs a limit that cuts
    // nothing off: -1 for SQLite, ALL for PostgreSQL.
    sql.add(engine_ == Engine::sqlite ? " LIMIT -1" : " LIMIT ALL");
  }
  if (query.offset) sql.add(" OFFSET ").param(*query.offset);
}

// The rows an update or delete changes. With limit or offset only the rows of
// that page of the given order, the key breaking ties, so the same request
// always changes the same rows; one statement on both engines.
void TableOperations::add_target(Sql& sql, const TableQuery& query) const {
  // Without a page the filters can stand directly on the statement, and no order is needed because
  // each matching row is changed.
  if (!query.limit && !query.offset) {
    add_where(sql, query);
    return;
  }
  if (query.order.empty()) {
    throw RestError(400, "PGRST109", "A 'limit' or 'offset' was applied without an explicit 'order'",
                    "a limited update or delete needs an order, so that it changes known rows");
  }
  // PostgreSQL has no LIMIT on UPDATE or DELETE, so the page is chosen by a subquery over the
  // primary key. A limit on roasters sorted by name gives WHERE "id" IN (SELECT "id" FROM
  // "roasters" WHERE "user_id" = ? ORDER BY "name" ASC NULLS LAST, "id" LIMIT ?). The ownership
  // condition sits inside the subquery, which is enough because only keys found there are changed.
  sql.add(" WHERE ").name(table_.primary_key).add(" IN (SELECT ").name(table_.primary_key).add(" FROM ");
  sql.name(table_.name);
  add_where(sql, query);
  add_order(sql, query, true);
  sql.add(")");
}

// The list must not be empty, as RETURNING needs at least one column.
void TableOperations::add_returning(Sql& sql, const std::vector<const Column*>& columns) const {
  sql.add(" RETURNING ");
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i) sql.add(", ");
    sql.name(columns[i]->name);
  }
}

// A null `answer` means the client wants no rows back, and only the count is returned. With an
// answer, the statement must be a SELECT or end in RETURNING, or there would be no rows to pass
// on. insert() and update() use the result as the number of rows written.
std::int64_t TableOperations::run_answered(const Sql& sql, RowsAnswer* answer) const {
  if (!answer) return tx_.run(sql.statement()).affected;
  return tx_.run_each(sql.statement(), [answer](std::span<const SqlCell> row) { answer->add(row); });
}

// Reading is open to each kind of ownership; what the caller sees is decided by the condition that
// add_where() puts in.
void TableOperations::select(const TableQuery& query, RowsAnswer& answer) {
  auto columns = output_columns(query);
  Sql sql = new_sql();
  sql.add("SELECT ");
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i) sql.add(", ");
    sql.name(columns[i]->name);
  }
  sql.add(" FROM ").name(table_.name);
  add_where(sql, query);
  add_order(sql, query, false);
  run_answered(sql, &answer);
}

// Refuses the request unless each profile named belongs to the caller. Profile ids are unique, so
// the number of rows found must equal the number of distinct ids: for a, a, b two rows are
// expected, and if b is someone else's only one comes back. An id that does not exist is refused
// in the same way, so the answer does not tell the two cases apart.
void TableOperations::check_profiles_owned(const std::vector<std::string>& profile_ids) const {
  std::set<std::string> distinct(profile_ids.begin(), profile_ids.end());
  if (distinct.empty()) return;
  Sql sql = new_sql();
  sql.add("SELECT ").name("id").add(" FROM ").name(profiles_table).add(" WHERE ").name("user_id").add(" = ");
  sql.param(user_id_).add(" AND ").name("id").add(" IN (");
  bool first = true;
  for (const std::string& id : distinct) {
    if (!first) sql.add(", ");
    first = false;
    sql.param(id);
  }
  sql.add(")");
  if (tx_.run(sql.statement()).rows.size() != distinct.size()) throw policy_violation(table_.name);
}

// After an upsert, every key it named must be a row of the caller's: a key
// that was someone else's was skipped (merge: the owner condition of DO UPDATE;
// ignore: DO NOTHING), and the whole request is refused. Counting what the
// caller sees is what row-level security cannot hide.
void TableOperations::check_keys_owned(const Column& key, const std::vector<SqlValue>& values) const {
  std::set<std::string> distinct;
  for (const SqlValue& v : values) {
    // The conflict keys in the catalog are all text columns, so this takes in each key that is not
    // null.
    if (const auto* text = std::get_if<std::string>(&v)) distinct.insert(*text);
  }
  if (distinct.empty()) return;
  Sql sql = new_sql();
  sql.add("SELECT count(*) FROM ").name(table_.name).add(" WHERE ").name(key.name).add(" IN (");
  bool first = true;
  for (const std::string& value : distinct) {
    if (!first) sql.add(", ");
    first = false;
    sql.typed(value, key);
  }
  sql.add(") AND ");
  add_owner_condition(sql, false);
  SqlRows rows = tx_.run(sql.statement());
  // A count that cannot be read is treated as a refusal. With three keys of which one is another
  // user's, the count is 2 and not 3, and the request fails.
  const auto* seen = rows.rows.empty() ? nullptr : std::get_if<std::int64_t>(&rows.rows[0][0]);
  if (!seen || static_cast<std::size_t>(*seen) != distinct.size()) throw policy_violation(table_.name);
}

// The first user to write a claimed value (a hand-over session id) owns it;
// writing a value someone else owns is refused.
void TableOperations::claim_values(const std::vector<std::string>& values) const {
  // Repeated values are merged first, because the count at the end is compared with the number of
  // different values. An empty list returns without running a statement, which is the usual case
  // for tables with no claimed column.
  std::set<std::string> distinct(values.begin(), values.end());
  if (distinct.empty()) return;
  std::string now = now_iso();
  Sql claim = new_sql();
  claim.add("INSERT INTO ").name(claims_table).add(" (").name("session_id").add(", ").name("user_id");
  claim.add(", ").name("created_at").add(") VALUES ");
  bool first = true;
  for (const std::string& value : distinct) {
    claim.add(first ? "(" : ", (").param(value).add(", ").param(user_id_).add(", ").param(now).add(")");
    first = false;
  }
  // A value that already has an owner keeps it, whether that is the caller or someone else. The
  // insert alone therefore does not show who owns what, and the second query has to ask.
  claim.add(" ON CONFLICT (").name("session_id").add(") DO NOTHING");
  tx_.run(claim.statement());

  Sql owned = new_sql();
  owned.add("SELECT count(*) FROM ").name(claims_table).add(" WHERE ").name("user_id").add(" = ").param(user_id_);
  owned.add(" AND ").name("session_id").add(" IN (");
  first = true;
  for (const std::string& value : distinct) {
    if (!first) owned.add(", ");
    first = false;
    owned.param(value);
  }
  owned.add(")");
  SqlRows rows = tx_.run(owned.statement());
  const auto* mine = rows.rows.empty() ? nullptr : std::get_if<std::int64_t>(&rows.rows[0][0]);
  // Values the caller owned before count just like new ones, so claiming again does no harm. A
  // smaller count means that at least one value belongs to another user.
  if (!mine || static_cast<std::size_t>(*mine) != distinct.size()) throw policy_violation(table_.name);
}

// Refuses values someone else owns without making the caller their owner:
// the claims are tried and taken back.
void TableOperations::refuse_values_of_others(const std::vector<std::string>& values) const {
  if (values.empty()) return;
  tx_.run({"SAVEPOINT claim_probe", {}});
  claim_values(values);
  // Rolling back to a savepoint undoes the claims but leaves the savepoint in place, so it still
  // has to be released.
  tx_.run({"ROLLBACK TO SAVEPOINT claim_probe", {}});
  tx_.run({"RELEASE SAVEPOINT claim_probe", {}});
}

// Works in a fixed order: check the body, settle the columns, build each row's values, check
// profiles and claims, write all rows with one statement, then check that no key belonged to
// another user. The later checks are needed because an ON CONFLICT clause skips such a row without
// an error.
void TableOperations::insert(const TableQuery& query, const nlohmann::json& body, const InsertMode& mode,
                             RowsAnswer* answer) {
  if (!table_.writable_by_users()) throw permission_denied(table_.name, 403);
  if (!body.is_object() && !body.is_array()) {
    throw RestError(400, "PGRST102", "Empty or invalid json", "the body must be a JSON object or array");
  }
  std::vector<nlohmann::json> rows;
  if (body.is_object()) {
    rows.push_back(body);
  } else {
    for (const auto& element : body) {
      if (!element.is_object()) throw RestError(400, "PGRST102", "Empty or invalid json", "array elements must be objects");
      rows.push_back(element);
    }
  }
  // Resolved before the return for an empty array, so an unknown selected column is reported even
  // when there is nothing to insert.
  auto returned = output_columns(query);
  if (rows.empty()) return;

  // The columns the client writes: `columns` when given, else every key met.
  std::vector<const Column*> client_columns;
  // Keeps the columns in the order they are first met and adds each one once, however many rows
  // name it.
  auto add_client_column = [&](std::string_view name) {
    const Column* c = table_.find(name);
    if (!c) {
      throw RestError(400, "PGRST204",
                      "Could not find the '" + std::string(name) + "' column of '" + std::string(table_.name) +
                          "' in the schema cache");
    }
    if (std::find(client_columns.begin(), client_columns.end(), c) == client_columns.end()) client_columns.push_back(c);
  };
  // When `columns` is given it alone decides what is written: other keys in the rows are ignored,
  // even ones the table does not have.
  if (query.columns) {
    for (const std::string& name : *query.columns) add_client_column(name);
  } else {
    for (const auto& row : rows) {
      for (const auto& item : row.items()) add_client_column(item.key());
    }
  }

  // Columns the service fills when the client sends none (or null).
  std::vector<const Column*> all_columns = client_columns;
  auto ensure = [&](std::string_view name) {
    const Column* c = table_.find(name);
    if (c && std::find(all_columns.begin(), all_columns.end(), c) == all_columns.end()) all_columns.push_back(c);
  };
  // Only these tables carry the user's id in the row; profile_triggers gets its owner through
  // profile_id.
  bool owned_by_user = table_.ownership == Ownership::user_rows;
  if (owned_by_user) ensure("user_id");
  if (table_.primary_key == "id") ensure("id");
  ensure("created_at");
  ensure("updated_at");
  // Counts the columns added by the service as well, since they are bound too: 1000 rows of 31
  // columns make 31000 values and are refused.
  if (rows.size() * all_columns.size() > max_bound_values) throw too_many_values(rows.size() * all_columns.size());
  // Taken once, so the rows of one request share the same time.
  std::string now = now_iso();

  std::vector<std::vector<SqlValue>> values;
  std::vector<std::string> profile_ids;
  std::vector<std::string> claimed;
  for (const auto& row : rows) {
    std::vector<SqlValue> row_values;
    for (const Column* c : all_columns) {
      auto it = row.find(std::string(c->name));
      bool sent = std::find(client_columns.begin(), client_columns.end(), c) != client_columns.end();
      // All rows share one column list, so a row lacking a key that another row has gets NULL for
      // it. That is an explicit NULL, and the column's default in the database does not apply. A
      // service column that `columns` leaves out counts as not sent, even if the row contains it.
      SqlValue v = (sent && it != row.end()) ? value_from_json(*it, *c) : SqlValue(nullptr);
      // The caller's id is filled in when missing and may be sent if it is the right one; another
      // user's id ends the request.
      if (c->name == "user_id" && owned_by_user) {
        if (!is_null_value(v) && std::get<std::string>(v) != user_id_) throw policy_violation(table_.name);
        v = user_id_;
      } else if (is_null_value(v) && c->name == "id" && table_.primary_key == "id") {
        v = new_uuid();
      } else if (c->name == "created_at" && table_.created_at_by_service) {
        v = now;
      } else if (is_null_value(v) && (c->name == "created_at" || c->name == "updated_at")) {
        v = now;
      }
      if (c->name == "profile_id" && table_.ownership == Ownership::through_profile && !is_null_value(v)) {
        profile_ids.push_back(std::get<std::string>(v));
      }
      // Tables with no claimed column have an empty name here, which equals no column, so nothing
      // is collected for them.
      if (c->name == table_.claimed_column && !is_null_value(v)) claimed.push_back(std::get<std::string>(v));
      row_values.push_back(std::move(v));
    }
    values.push_back(std::move(row_values));
  }
  // A plain INSERT has no WHERE that could test the new rows, so the profiles they refer to are
  // checked beforehand.
  if (table_.ownership == Ownership::through_profile) check_profiles_owned(profile_ids);
  // A row skipped as a duplicate writes nothing, so its value is not claimed:
  // the values of the rows inserted are, once they are known.
  bool claims_follow_insert = mode.ignore_duplicates && !claimed.empty();
  if (claims_follow_insert) {
    refuse_values_of_others(claimed);
  } else {
    claim_values(claimed);
  }

  // Stays null for a plain insert. The statement then has no ON CONFLICT, and a duplicate key is
  // an error from the engine.
  const Column* conflict_key = nullptr;
  std::vector<SqlValue> conflict_keys;  // each row's, when the client sent the key
  if (mode.upsert || mode.ignore_duplicates) {
    // Without on_conflict the primary key decides. A request for general_settings can name user_id
    // instead and so update the user's settings without knowing their id.
    std::string_view key = query.on_conflict ? std::string_view(*query.on_conflict) : table_.primary_key;
    conflict_key = table_.find(key);
    if (!conflict_key) throw unknown_column(table_.name, key);
    if (!table_.is_conflict_key(key)) {
      throw RestError(400, "42P10", "there is no unique or exclusion constraint matching the ON CONFLICT target");
    }
    auto key_index = std::find(all_columns.begin(), all_columns.end(), conflict_key) - all_columns.begin();
    if (static_cast<std::size_t>(key_index) < all_columns.size()) {
      for (const auto& row_values : values) conflict_keys.push_back(row_values[key_index]);
    }
    // Repeats are allowed when duplicates are ignored: the second row is then skipped like any
    // other duplicate.
    if (!mode.ignore_duplicates) refuse_repeated_keys(conflict_keys);
  }

  Sql sql = new_sql();
  sql.add("INSERT INTO ").name(table_.name).add(" (");
  for (std::size_t i = 0; i < all_columns.size(); ++i) {
    if (i) sql.add(", ");
    sql.name(all_columns[i]->name);
  }
  sql.add(") VALUES ");
  for (std::size_t r = 0; r < values.size(); ++r) {
    sql.add(r ? ", (" : "(");
    for (std::size_t i = 0; i < values[r].size(); ++i) {
      if (i) sql.add(", ");
      sql.typed(values[r][i], *all_columns[i]);
    }
    sql.add(")");
  }
  if (conflict_key) {
    sql.add(" ON CONFLICT (").name(conflict_key->name).add(")");
    if (mode.ignore_duplicates) {
      sql.add(" DO NOTHING");
    } else {
      // Merge only what the client sent (and a fresh updated_at when it sent none).
      std::vector<const Column*> updated;
      // Goes through the client's columns and not all of them, so an id generated above for a
      // possible insert does not replace the id of the existing row.
      for (const Column* c : client_columns) {
        bool service_owned = (c->name == "user_id" && owned_by_user) ||
                             (c->name == "created_at" && table_.created_at_by_service);
        if (c != conflict_key && !service_owned) updated.push_back(c);
      }
      const Column* stamp = table_.find("updated_at");
      if (stamp && std::find(client_columns.begin(), client_columns.end(), stamp) == client_columns.end()) {
        updated.push_back(stamp);
      }
      // DO UPDATE SET needs at least one assignment. Writing the key onto itself changes nothing
      // but still counts the row as affected, which the check after the statement relies on.
      if (updated.empty()) updated.push_back(conflict_key);
      sql.add(" DO UPDATE SET ");
      for (std::size_t i = 0; i < updated.size(); ++i) {
        if (i) sql.add(", ");
        sql.name(updated[i]->name).add(" = excluded.").name(updated[i]->name);
      }
      sql.add(" WHERE ");
      // If the existing row is another user's, this condition is false and the row is neither
      // changed nor counted.
      add_owner_condition(sql, true);
    }
  }
  std::int64_t affected = 0;
  // With DO NOTHING, RETURNING gives only the rows really inserted, so the claimed column is read
  // back to learn which values to claim. This is needed even when the client wants no answer.
  if (claims_follow_insert) {
    // The claimed column rides after the answered ones.
    auto returning = answer ? returned : std::vector<const Column*>{};
    returning.push_back(table_.find(table_.claimed_column));
    add_returning(sql, returning);
    std::vector<std::string> inserted;
    affected = tx_.run_each(sql.statement(), [&](std::span<const SqlCell> row) {
      if (const auto* value = std::get_if<std::string_view>(&row.back())) inserted.emplace_back(*value);
      // The extra last cell is cut off, so the answer receives just the columns it was asked for.
      if (answer) answer->add(row.first(row.size() - 1));
    });
    claim_values(inserted);
  } else {
    if (answer) add_returning(sql, returned);
    affected = run_answered(sql, answer);
  }
  // In a merge each row must be counted, as inserted or as updated. Three rows with an affected
  // count of 2 mean that one key belonged to someone else.
  if (conflict_key && !mode.ignore_duplicates) {
    // Each row was inserted or merged into a row of the caller's.
    if (static_cast<std::size_t>(affected) != values.size()) throw policy_violation(table_.name);
  } else if (conflict_key) {
    // The affected count is no help here, because DO NOTHING leaves out the caller's own
    // duplicates as well. The keys themselves are looked up instead.
    check_keys_owned(*conflict_key, conflict_keys);
  }
}

// Checks each assignment while collecting it, then writes them with one UPDATE limited to the
// caller's rows.
void TableOperations::update(const TableQuery& query, const nlohmann::json& body, RowsAnswer* answer) {
  if (!table_.writable_by_users()) throw permission_denied(table_.name, 403);
  if (!body.is_object()) throw RestError(400, "PGRST102", "Empty or invalid json", "the body must be a JSON object");
  auto returned = output_columns(query);
  std::vector<std::pair<const Column*, SqlValue>> assignments;
  std::vector<std::string> claimed;
  bool stamped = false;
  for (const auto& item : body.items()) {
    const Column* c = table_.find(item.key());
    if (!c) {
      throw RestError(400, "PGRST204",
                      "Could not find the '" + item.key() + "' column of '" + std::string(table_.name) +
                          "' in the schema cache");
    }
    SqlValue v = value_from_json(item.value(), *c);
    if (c->name == "user_id" && table_.ownership == Ownership::user_rows) {
      // A row cannot be given away or left without an owner: the only user_id accepted is the
      // caller's own.
      if (is_null_value(v) || std::get<std::string>(v) != user_id_) throw policy_violation(table_.name);
    }
    if (c->name == "profile_id" && table_.ownership == Ownership::through_profile) {
      // A trigger without a profile would belong to no one, so NULL is refused here, and a new
      // profile must be the caller's too.
      if (is_null_value(v)) throw policy_violation(table_.name);
      check_profiles_owned({std::get<std::string>(v)});
    }
    // The sent value is dropped without an error, so a client may send back a whole row it has
    // read.
    if (c->name == "created_at" && table_.created_at_by_service) continue;
    if (c->name == table_.claimed_column && !is_null_value(v)) claimed.push_back(std::get<std::string>(v));
    if (c->name == "updated_at") {
      stamped = true;
      if (is_null_value(v)) v = now_iso();
    }
    assignments.emplace_back(c, std::move(v));
  }
  // Has to come before updated_at is added, or an empty body would still touch each matching row.
  if (assignments.empty()) return;
  // Checked before the write but not claimed yet, since the update may match no row.
  refuse_values_of_others(claimed);
  if (!stamped && table_.find("updated_at")) assignments.emplace_back(table_.find("updated_at"), now_iso());

  Sql sql = new_sql();
  sql.add("UPDATE ").name(table_.name).add(" SET ");
  for (std::size_t i = 0; i < assignments.size(); ++i) {
    if (i) sql.add(", ");
    sql.name(assignments[i].first->name).add(" = ").typed(assignments[i].second, *assignments[i].first);
  }
  add_target(sql, query);
  if (answer) add_returning(sql, returned);
  // Only a value the update really wrote makes the caller its owner.
  if (run_answered(sql, answer) > 0) claim_values(claimed);
}

void TableOperations::remove(const TableQuery& query, RowsAnswer* answer) {
  if (!table_.writable_by_users()) throw permission_denied(table_.name, 403);
  auto returned = output_columns(query);
  // The triggers must go first: their subquery finds the profiles by the same conditions as the
  // delete below, and once the profiles are gone it would find none. The page and its order are
  // repeated too, so both statements pick the same profiles.
  if (table_.name == profiles_table) {
    // A profile's triggers go with it.
    Sql triggers = new_sql();
    triggers.add("DELETE FROM ").name("profile_triggers").add(" WHERE ").name("profile_id").add(" IN (SELECT ");
    triggers.name("id").add(" FROM ").name(table_.name);
    add_target(triggers, query);
    triggers.add(")");
    tx_.run(triggers.statement());
  }
  Sql sql = new_sql();
  sql.add("DELETE FROM ").name(table_.name);
  add_target(sql, query);
  // For a DELETE, RETURNING gives the rows as they were before removal. The deleted triggers are
  // not part of the answer.
  if (answer) add_returning(sql, returned);
  run_answered(sql, answer);
}

}  // namespace brimvale::cloud
