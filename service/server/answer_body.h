#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/optional.hpp>

#include "server/answer_memory.h"

namespace brimvale::cloud {

// An answer larger than one answer may be.
class AnswerTooLarge : public std::runtime_error {
 public:
  explicit AnswerTooLarge(std::size_t limit);
  std::size_t limit() const { return limit_; }

 private:
  std::size_t limit_;
};

// The answers in flight hold the whole budget, or the caller's own answers its
// whole share; this one may be built later.
class AnswerMemoryBusy : public std::runtime_error {
 public:
  AnswerMemoryBusy() : std::runtime_error("the answers being sent hold the memory for answers") {}
};

// The text of one answer, kept in blocks so that it grows without copying
// what it already holds. A counted answer takes its bytes from the shared
// AnswerMemory, for the holder it answers, as it grows and gives them back
// when it is destroyed, that is once it has been sent.
class AnswerText {
 public:
  AnswerText() = default;
  // A small fixed answer (errors, tokens): not counted.
  explicit AnswerText(std::string text);
  // An empty answer counted against `memory` for `holder`, refused beyond `max_bytes`.
  AnswerText(AnswerMemory& memory, std::string holder, std::size_t max_bytes)
      : memory_(&memory), holder_(std::move(holder)), max_bytes_(max_bytes) {}
  AnswerText(AnswerText&& other) noexcept;
  AnswerText& operator=(AnswerText&& other) noexcept;
  // Replaces the text by a small fixed one, as a string body is assigned.
  AnswerText& operator=(std::string text) { return *this = AnswerText(std::move(text)); }
  ~AnswerText();

  // Throws AnswerTooLarge or AnswerMemoryBusy when a counted answer cannot grow.
  void append(std::string_view text);
  void append(char c) { append(std::string_view(&c, 1)); }
  std::size_t size() const { return size_; }
  const std::vector<std::string>& blocks() const { return blocks_; }

 private:
  void give_back();

  std::vector<std::string> blocks_;
  std::size_t size_ = 0;
  AnswerMemory* memory_ = nullptr;
  std::string holder_;
  std::size_t max_bytes_ = 0;
  std::size_t taken_ = 0;  // bytes taken from memory_, at least size_
};

// A Beast body whose value is an AnswerText, written block by block.
struct AnswerBody {
  using value_type = AnswerText;

  static std::uint64_t size(const value_type& body) { return body.size(); }

  class writer {
   public:
    using const_buffers_type = boost::asio::const_buffer;

    template <bool is_request, class Fields>
    writer(const boost::beast::http::header<is_request, Fields>&, const value_type& body) : body_(body) {}

    void init(boost::beast::error_code& ec) { ec = {}; }

    boost::optional<std::pair<const_buffers_type, bool>> get(boost::beast::error_code& ec) {
      ec = {};
      const auto& blocks = body_.blocks();
      while (next_ < blocks.size() && blocks[next_].empty()) ++next_;
      if (next_ == blocks.size()) return boost::none;
      const std::string& block = blocks[next_++];
      return std::make_pair(const_buffers_type(block.data(), block.size()), next_ < blocks.size());
    }

   private:
    const value_type& body_;
    std::size_t next_ = 0;
  };
};

}  // namespace brimvale::cloud
