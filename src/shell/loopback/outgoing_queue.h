#pragma once
// OutgoingQueue: the frames waiting to be written to one page's socket, in
// the order they were handed over. Writes take any number of frames from the
// front at once (one gathered sendmsg) and may stop in the middle of one;
// the queue is bounded so a page that stops reading cannot grow our memory
// without end.
//
// Policy when full:
//   1. Replies and control frames are never dropped: each call is answered
//      exactly once.
//   2. More than max_waiting_events events waiting: the oldest waiting
//      event is dropped (the page keeps the newest state; a live reading is
//      stale by then anyway).
//   3. More than max_waiting_bytes waiting in all: the page is not reading
//      at all; push answers overflow and the session closes the socket.
// Invariants: a frame that is partly written stays at the front and is never
// dropped (the socket has half of it); waiting_bytes_ is the sum of the
// unwritten bytes of the frames and waiting_events_ counts the events among
// them.

#include <sys/uio.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/system/error_code.hpp>

namespace brimvale {

// One message to send. A text message is framed as head + body + tail (a
// reply's value stays where the command wrote it); control bytes (the
// upgrade answer, Beast's ping, pong and close frames) are sent as they
// are and report through done once written or abandoned.
struct OutgoingFrame {
  enum class Kind { reply, event, control };
  Kind kind = Kind::event;
  std::string head;
  std::string body;
  std::string_view tail;  // static text only
  std::function<void(boost::system::error_code)> done;  // control only

  // The WebSocket header of an unmasked final text frame of this size;
  // empty for control bytes, which carry their own.
  std::array<char, 10> header{};
  std::uint8_t header_size = 0;

  static OutgoingFrame text(Kind kind, std::string head, std::string body = {}, std::string_view tail = {});
  static OutgoingFrame control(std::string bytes, std::function<void(boost::system::error_code)> done);
  std::size_t size() const { return header_size + head.size() + body.size() + tail.size(); }
};

class OutgoingQueue {
 public:
  static constexpr std::size_t max_waiting_events = 4096;
  static constexpr std::size_t max_waiting_bytes = std::size_t{256} << 20;

  enum class Pushed { queued, dropped_oldest_event, overflow };

  Pushed push(OutgoingFrame frame);
  bool empty() const { return frames_.empty(); }

  // The unwritten bytes from the front, as at most max iovecs; answers the
  // number filled.
  int gather(iovec* iov, int max) const;
  // n bytes of them were written: forget them. The control frames now
  // written completely are moved to finished (their done is the caller's to
  // call, outside any lock).
  void consume(std::size_t n, std::vector<OutgoingFrame>& finished);
  // The page is being closed: every text frame is dropped but a partly
  // written one; control frames stay.
  void drop_waiting_text();
  // Everything is dropped; the waiting control frames go to abandoned.
  void clear(std::vector<OutgoingFrame>& abandoned);

  std::size_t dropped_events() const { return dropped_events_; }

 private:
  bool check_state() const;

  std::deque<OutgoingFrame> frames_;
  std::size_t front_written_ = 0;  // bytes of frames_.front() already written
  std::size_t waiting_bytes_ = 0;
  std::size_t waiting_events_ = 0;
  std::size_t dropped_events_ = 0;
};

}  // namespace brimvale
