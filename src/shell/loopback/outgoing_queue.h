#pragma once
// OutgoingQueue: the messages waiting to be written to one page's socket, in
// the order they were handed over. One write is in flight at a time; the
// queue is bounded so a page that stops reading cannot grow our memory
// without end.
//
// Policy when full:
//   1. Replies are never dropped: each call is answered exactly once.
//   2. More than max_waiting_events events waiting: the oldest waiting
//      event is dropped (the page keeps the newest state; a live reading is
//      stale by then anyway).
//   3. More than max_waiting_bytes waiting in all: the page is not reading
//      at all; push answers overflow and the session closes the socket.
// Invariants: the in-flight message is held apart from the waiting ones (its
// text must stay put while the socket writes it) and is never dropped;
// waiting_bytes_ is the sum of the sizes of the waiting messages and
// waiting_events_ counts the events among them.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

namespace brimvale {

class OutgoingQueue {
 public:
  static constexpr std::size_t max_waiting_events = 4096;
  static constexpr std::size_t max_waiting_bytes = std::size_t{256} << 20;

  enum class Kind { reply, event };
  enum class Pushed { queued, dropped_oldest_event, overflow };

  Pushed push(std::string text, Kind kind);

  // The next message to write, now in flight; nullptr when one is already
  // in flight or nothing waits. The text stays valid until finish_write().
  const std::string* start_write();
  // The in-flight message has been written: forget it.
  void finish_write();

  std::size_t dropped_events() const { return dropped_events_; }

 private:
  struct Message {
    std::string text;
    Kind kind;
  };
  bool check_state() const;

  std::deque<Message> waiting_;
  std::optional<std::string> in_flight_;
  std::size_t waiting_bytes_ = 0;
  std::size_t waiting_events_ = 0;
  std::size_t dropped_events_ = 0;
};

}  // namespace brimvale
