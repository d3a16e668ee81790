#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "common/query_params.h"
#include "rest/rows_answer.h"
#include "rest/table_catalog.h"
#include "storage/storage.h"

namespace brimvale::cloud {

struct InsertMode {
  bool upsert = false;             // Prefer: resolution=merge-duplicates
  bool ignore_duplicates = false;  // Prefer: resolution=ignore-duplicates
};

// Turns one table request into parameterised SQL on the caller's rows and runs
// it inside the caller's transaction. Every table and column name comes from
// the catalog; every value is a bound parameter. Ownership is decided here,
// from `user_id` (the verified caller), never from what the request claims.
// Refusals throw RestError, which rolls the transaction back.
class TableOperations {
 public:
  TableOperations(Transaction& tx, Engine engine, const Table& table, std::string user_id)
      : tx_(tx), engine_(engine), table_(table), user_id_(std::move(user_id)) {}

  // The columns the rows are answered with: `select`, else every column.
  std::vector<const Column*> output_columns(const TableQuery& query) const;

  // Each hands the rows it selected or wrote to `answer`; the writes only
  // when there is one (Prefer: return=representation).
  void select(const TableQuery& query, RowsAnswer& answer);
  void insert(const TableQuery& query, const nlohmann::json& body, const InsertMode& mode, RowsAnswer* answer);
  void update(const TableQuery& query, const nlohmann::json& body, RowsAnswer* answer);
  void remove(const TableQuery& query, RowsAnswer* answer);

 private:
  struct Sql;
  Sql new_sql() const;

  const Column& column(std::string_view name) const;
  void add_where(Sql& sql, const TableQuery& query) const;
  void add_owner_condition(Sql& sql, bool qualified) const;
  void add_filter(Sql& sql, const Filter& filter) const;
  void add_order(Sql& sql, const TableQuery& query, bool key_breaks_ties) const;
  void add_target(Sql& sql, const TableQuery& query) const;
  void add_returning(Sql& sql, const std::vector<const Column*>& columns) const;
  std::int64_t run_answered(const Sql& sql, RowsAnswer* answer) const;
  void check_profiles_owned(const std::vector<std::string>& profile_ids) const;
  void check_keys_owned(const Column& key, const std::vector<SqlValue>& values) const;
  void claim_values(const std::vector<std::string>& values) const;
  void refuse_values_of_others(const std::vector<std::string>& values) const;

  Transaction& tx_;
  Engine engine_;
  const Table& table_;
  std::string user_id_;
};

}  // namespace brimvale::cloud
