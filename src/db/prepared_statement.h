#pragma once
// PreparedStatement: one compiled statement, finalised when dropped. Nothing
// is cached: every use compiles afresh.

#include <cstddef>
#include <string_view>

#include "core/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace brimvale {

class PreparedStatement {
 public:
  // Compiles the first statement of `sql`. A text holding only white space
  // or comments gives an empty statement. Failure: the engine error text
  // (compile form) as a Database error.
  static Result<PreparedStatement> prepare(sqlite3* db, std::string_view sql);

  PreparedStatement(PreparedStatement&& other) noexcept;
  PreparedStatement& operator=(PreparedStatement&&) = delete;
  PreparedStatement(const PreparedStatement&) = delete;
  ~PreparedStatement();

  // Null when the text held no statement.
  sqlite3_stmt* get() const { return stmt_; }
  bool empty() const { return stmt_ == nullptr; }
  // Bytes of the text up to the end of this statement (its tail).
  std::size_t consumed() const { return consumed_; }

 private:
  PreparedStatement(sqlite3_stmt* stmt, std::size_t consumed) : stmt_(stmt), consumed_(consumed) {}

  sqlite3_stmt* stmt_;
  std::size_t consumed_;
};

}  // namespace brimvale
