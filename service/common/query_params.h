#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace brimvale::cloud {

// The query-string grammar of the table API: select, filters
// (col=[not.]eq|neq|in|is.value), order, limit, offset, on_conflict, columns.
// Parsing checks syntax only; the request layer checks names against the
// table catalog.

enum class FilterOp { eq, neq, in, is };

struct Filter {
  std::string column;
  bool negated = false;
  FilterOp op = FilterOp::eq;
  std::string value;                // eq, neq; for `is`: "null", "true" or "false"
  std::vector<std::string> values;  // in
};

struct OrderTerm {
  std::string column;
  bool descending = false;
  std::optional<bool> nulls_first;
};

struct TableQuery {
  std::vector<std::string> select;  // empty: every column
  std::vector<Filter> filters;
  std::vector<OrderTerm> order;
  std::optional<std::int64_t> limit;
  std::optional<std::int64_t> offset;
  std::optional<std::string> on_conflict;
  std::optional<std::vector<std::string>> columns;
};

struct QueryError {
  std::string message;
  std::string details;
};

std::variant<TableQuery, QueryError> parse_table_query(std::string_view query_string);

// Splits `a=b&c=d` and percent-decodes both halves ('+' is a space, as
// URLSearchParams writes it). nullopt on a malformed %-escape.
std::optional<std::vector<std::pair<std::string, std::string>>> split_query(std::string_view query_string);

}  // namespace brimvale::cloud
