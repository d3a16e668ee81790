/*
 * Turns the rows of a SQLite statement into JSON text in two stages. A RowSet settles at
 * construction which column feeds each member, and append_row then copies the current row's values
 * out of the statement. to_json works from those copies alone, so it makes no SQLite call. The
 * names given to the constructor must come in the statement's column order, because their
 * positions become the column indexes.
 */
#include "db/sql_rows.h"

#include <cmath>
#include <map>

#include <sqlite3.h>

#include "ipc/json_writer.h"
#include "core/utf8.h"

namespace brimvale {

ColumnValue column_value(sqlite3_stmt* stmt, int col) {
  switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER:
      return std::int64_t{sqlite3_column_int64(stmt, col)};
    case SQLITE_FLOAT: {
      const double v = sqlite3_column_double(stmt, col);
      if (std::isinf(v)) return std::monostate{};
      return v;
    }
    case SQLITE_TEXT: {
      // The text is fetched before its length: the fetch may convert it to UTF-8, and the byte
      // count must describe the converted form.
      const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
      const std::string_view text(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, col)));
      if (!is_valid_utf8(text)) return std::monostate{};
      // Copied, since SQLite's buffer does not outlive the next step, reset or finalize.
      return std::string(text);
    }
    case SQLITE_BLOB:
      return BlobLength{static_cast<std::size_t>(sqlite3_column_bytes(stmt, col))};
    default:
      return std::monostate{};
  }
}

std::vector<std::string> column_names_or_placeholder(sqlite3_stmt* stmt) {
  std::vector<std::string> names;
  if (!stmt) return names;
  const int count = sqlite3_column_count(stmt);
  names.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const char* name = sqlite3_column_name(stmt, i);
    names.emplace_back(name ? name : "?");
  }
  return names;
}

RowSet::RowSet(const std::vector<std::string>& column_names) {
  std::map<std::string, int> by_name;  // byte order; the later column overwrites
  // Names a, b, a give a -> 2 and b -> 1, so column 0 is never read.
  for (std::size_t i = 0; i < column_names.size(); ++i) by_name[column_names[i]] = static_cast<int>(i);
  for (auto& [name, col] : by_name) {
    member_names_.push_back(name);
    member_columns_.push_back(col);
  }
}

void RowSet::append_row(sqlite3_stmt* stmt) {
  std::vector<ColumnValue> row;
  row.reserve(member_columns_.size());
  for (int col : member_columns_) row.push_back(column_value(stmt, col));
  rows_.push_back(std::move(row));
}

std::string RowSet::to_json() const {
  JsonWriter w;
  w.begin_array();
  for (const auto& row : rows_) {
    w.begin_object();
    // Values were stored in member order, so i picks both the value and its name.
    for (std::size_t i = 0; i < row.size(); ++i) {
      w.key(member_names_[i]);
      const ColumnValue& value = row[i];
      if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        w.value(*integer);
      } else if (const auto* real = std::get_if<double>(&value)) {
        w.value(*real);
      } else if (const auto* text = std::get_if<std::string>(&value)) {
        w.value(*text);
      } else if (const auto* blob = std::get_if<BlobLength>(&value)) {
        w.value("[blob " + std::to_string(blob->bytes) + " bytes]");
      } else {
        w.null();
      }
    }
    w.end_object();
  }
  w.end_array();
  return w.take();
}

}  // namespace brimvale
