#pragma once
// ExecuteResult: the outcome of one changing statement.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brimvale {

struct ExecuteResult {
  std::uint64_t rowsAffected = 0;
  // The connection's last inserted row id, when it is above 0.
  std::optional<std::int64_t> lastInsertId;

  bool operator==(const ExecuteResult&) const = default;
};

// {"rowsAffected":n,"lastInsertId":id or null}
std::string serialize_execute_result(const ExecuteResult& r);
// "[...]", one object per result, in order.
std::string serialize_execute_results(const std::vector<ExecuteResult>& results);

}  // namespace brimvale
