#pragma once
// Result rows of db_query: read under the lock, written as JSON after it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

struct sqlite3_stmt;

namespace brimvale {

struct BlobLength {
  std::size_t bytes = 0;
  bool operator==(const BlobLength&) const = default;
};

// One column value as it will appear in JSON: null, integer, finite number,
// valid UTF-8 text, or a blob shown by its length.
using ColumnValue = std::variant<std::monostate, std::int64_t, double, std::string, BlobLength>;

// The value of column `col` of the current row. INTEGER -> integer; REAL ->
// number, infinite -> null; TEXT -> text, not valid UTF-8 -> null; BLOB ->
// its length; NULL -> null.
ColumnValue column_value(sqlite3_stmt* stmt, int col);

// Each column's name as the engine reports it, or "?" when it gives none.
std::vector<std::string> column_names_or_placeholder(sqlite3_stmt* stmt);

// Rows as JSON objects: one member per distinct column name, in ascending byte
// order of the names; of two columns with the same name the later one wins.
class RowSet {
 public:
  explicit RowSet(const std::vector<std::string>& column_names);

  // Appends the statement's current row.
  void append_row(sqlite3_stmt* stmt);

  std::size_t size() const { return rows_.size(); }
  // "[{...},...]"
  std::string to_json() const;

 private:
  std::vector<std::string> member_names_;
  std::vector<int> member_columns_;  // the column each member is read from
  std::vector<std::vector<ColumnValue>> rows_;
};

}  // namespace brimvale
