#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace brimvale::cloud {

// The bytes of built answers held in memory across all requests, from the
// moment they are written until they have been sent, and by each holder (a
// user, or the address of a caller without an account). Large table reads
// beyond the budget are turned away (and retried by the client) instead of
// growing the service's memory without end. One holder may hold at most its
// share: when the share leaves the largest answer's room, what one account
// holds never turns away another's read.
class AnswerMemory {
 public:
  AnswerMemory(std::size_t budget, std::size_t holder_share) : budget_(budget), holder_share_(holder_share) {}

  // Takes `bytes` for `holder`; false (and nothing taken) when the budget or
  // the holder's share cannot spare them.
  bool take(const std::string& holder, std::size_t bytes);
  void give_back(const std::string& holder, std::size_t bytes);
  std::size_t in_use() const;

 private:
  const std::size_t budget_;
  const std::size_t holder_share_;
  mutable std::mutex mutex_;
  std::size_t in_use_ = 0;
  std::unordered_map<std::string, std::size_t> held_;  // holders holding nothing have no entry
};

}  // namespace brimvale::cloud
