/*
 * Stores an answer's text in blocks and keeps a counted answer's reservation in AnswerMemory ahead
 * of its size. append reserves before it writes, so a refused append leaves the text unchanged;
 * moves carry the reservation along, and give_back returns it.
 */
#include "server/answer_body.h"

#include <algorithm>

namespace brimvale::cloud {

namespace {
// A full block is never copied again; the first grows as a string does, so a
// small answer allocates no more than it needs.
constexpr std::size_t block_bytes = 1024 * 1024;
// Bytes taken from the shared memory at a time.
constexpr std::size_t grant_bytes = 64 * 1024;
}  // namespace

AnswerTooLarge::AnswerTooLarge(std::size_t limit)
    : std::runtime_error("the answer is larger than " + std::to_string(limit / (1024 * 1024)) + " MiB"),
      limit_(limit) {}

AnswerText::AnswerText(std::string text) : size_(text.size()) { blocks_.push_back(std::move(text)); }

// The source is left with no memory and nothing taken, so its destructor gives back nothing and
// the bytes are returned only once.
AnswerText::AnswerText(AnswerText&& other) noexcept
    : blocks_(std::move(other.blocks_)),
      size_(std::exchange(other.size_, 0)),
      memory_(std::exchange(other.memory_, nullptr)),
      holder_(std::move(other.holder_)),
      max_bytes_(other.max_bytes_),
      taken_(std::exchange(other.taken_, 0)) {}

AnswerText& AnswerText::operator=(AnswerText&& other) noexcept {
  if (this != &other) {
    // Must come first: it needs the old memory_, holder_ and taken_, which the next lines
    // overwrite.
    give_back();
    blocks_ = std::move(other.blocks_);
    size_ = std::exchange(other.size_, 0);
    memory_ = std::exchange(other.memory_, nullptr);
    holder_ = std::move(other.holder_);
    max_bytes_ = other.max_bytes_;
    taken_ = std::exchange(other.taken_, 0);
  }
  return *this;
}

AnswerText::~AnswerText() { give_back(); }

void AnswerText::give_back() {
  if (memory_ && taken_) memory_->give_back(holder_, taken_);
  taken_ = 0;
}

void AnswerText::append(std::string_view text) {
  if (memory_ && size_ + text.size() > taken_) {
    if (size_ + text.size() > max_bytes_) throw AnswerTooLarge(max_bytes_);
    // Taking at least 64 KiB spares most small appends the shared lock. With 10 bytes held and
    // 65536 taken, appending 200000 takes the missing 134474.
    std::size_t more = std::max(grant_bytes, size_ + text.size() - taken_);
    if (!memory_->take(holder_, more)) throw AnswerMemoryBusy();
    taken_ += more;
  }
  size_ += text.size();
  while (!text.empty()) {
    if (blocks_.empty() || blocks_.back().size() >= block_bytes) {
      blocks_.emplace_back();
      if (blocks_.size() > 1) blocks_.back().reserve(block_bytes);
    }
    std::string& block = blocks_.back();
    // The check above leaves the last block below block_bytes, so this cannot wrap and each pass
    // moves at least one byte. A first append of 1.5 MiB fills one block and half of a second.
    std::size_t part = std::min(text.size(), block_bytes - block.size());
    block.append(text.substr(0, part));
    text.remove_prefix(part);
  }
}

}  // namespace brimvale::cloud
