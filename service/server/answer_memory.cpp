/*
 * Books answer bytes in all and per holder, with check and booking under one lock.
 */
#include "server/answer_memory.h"

namespace brimvale::cloud {

bool AnswerMemory::take(const std::string& holder, std::size_t bytes) {
  std::lock_guard lock(mutex_);
  auto held = held_.find(holder);
  std::size_t holding = held == held_.end() ? 0 : held->second;
  // Subtracting from the limits avoids an overflowing sum. With a budget of 100 and 90 in use, 10
  // more fit but 11 do not.
  if (bytes > budget_ - in_use_ || bytes > holder_share_ - holding) return false;
  in_use_ += bytes;
  held_[holder] = holding + bytes;
  return true;
}

void AnswerMemory::give_back(const std::string& holder, std::size_t bytes) {
  std::lock_guard lock(mutex_);
  in_use_ -= bytes;
  auto held = held_.find(holder);
  if (held->second == bytes) {
    held_.erase(held);
  } else {
    held->second -= bytes;
  }
}

std::size_t AnswerMemory::in_use() const {
  std::lock_guard lock(mutex_);
  return in_use_;
}

}  // namespace brimvale::cloud
