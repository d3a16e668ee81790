#pragma once

#include <cstdint>
#include <stdexcept>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace brimvale::cloud {

// One bound parameter or one result cell. Each engine binds a bool in its own
// way (SQLite as 0/1, PostgreSQL as boolean).
using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, bool, std::string>;

// One result cell as the engine hands it over: its text is borrowed, valid
// only while the row is being visited.
using SqlCell = std::variant<std::nullptr_t, std::int64_t, double, bool, std::string_view>;
using RowVisitor = std::function<void(std::span<const SqlCell>)>;

inline SqlValue owned_value(const SqlCell& cell) {
  return std::visit(
      [](const auto& v) -> SqlValue {
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string_view>) {
          return std::string(v);
        } else {
          return v;
        }
      },
      cell);
}

// SQL text with `?` placeholders, always bound in textual order.
struct Statement {
  std::string sql;
  std::vector<SqlValue> params;
};

struct SqlRows {
  std::vector<std::string> columns;
  std::vector<std::vector<SqlValue>> rows;
  std::int64_t affected = 0;
};

// A statement the engine refused. `sqlstate` uses PostgreSQL's codes on both
// engines ("23505" unique violation, "23502" not null, "42501" policy), so the
// callers map errors once.
class StorageError : public std::runtime_error {
 public:
  StorageError(std::string sqlstate, const std::string& message)
      : std::runtime_error(message), sqlstate_(std::move(sqlstate)) {}
  const std::string& sqlstate() const { return sqlstate_; }

 private:
  std::string sqlstate_;
};

}  // namespace brimvale::cloud
