#pragma once

#include <atomic>
#include <cstddef>

namespace brimvale::cloud {

// The bytes of built answers held in memory across all requests, from the
// moment they are written until they have been sent. Large table reads beyond
// the budget are turned away (and retried by the client) instead of growing
// the service's memory without end.
class AnswerMemory {
 public:
  explicit AnswerMemory(std::size_t budget) : budget_(budget) {}

  // Takes `bytes` of the budget; false (and nothing taken) when it cannot spare them.
  bool take(std::size_t bytes);
  void give_back(std::size_t bytes) { in_use_.fetch_sub(bytes, std::memory_order_relaxed); }
  std::size_t in_use() const { return in_use_.load(std::memory_order_relaxed); }

 private:
  const std::size_t budget_;
  std::atomic<std::size_t> in_use_{0};
};

}  // namespace brimvale::cloud
