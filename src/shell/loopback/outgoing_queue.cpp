#include "shell/loopback/outgoing_queue.h"

#include <algorithm>
#include <cassert>

namespace brimvale {

OutgoingQueue::Pushed OutgoingQueue::push(std::string text, Kind kind) {
  waiting_bytes_ += text.size();
  if (kind == Kind::event) ++waiting_events_;
  waiting_.push_back({std::move(text), kind});

  Pushed result = Pushed::queued;
  if (waiting_events_ > max_waiting_events) {
    auto oldest = std::find_if(waiting_.begin(), waiting_.end(),
                               [](const Message& m) { return m.kind == Kind::event; });
    waiting_bytes_ -= oldest->text.size();
    --waiting_events_;
    ++dropped_events_;
    waiting_.erase(oldest);
    result = Pushed::dropped_oldest_event;
  }
  assert(check_state());
  return waiting_bytes_ > max_waiting_bytes ? Pushed::overflow : result;
}

const std::string* OutgoingQueue::start_write() {
  if (in_flight_ || waiting_.empty()) return nullptr;
  Message& front = waiting_.front();
  waiting_bytes_ -= front.text.size();
  if (front.kind == Kind::event) --waiting_events_;
  in_flight_ = std::move(front.text);
  waiting_.pop_front();
  assert(check_state());
  return &*in_flight_;
}

void OutgoingQueue::finish_write() {
  assert(in_flight_);
  in_flight_.reset();
}

bool OutgoingQueue::check_state() const {
  std::size_t bytes = 0;
  std::size_t events = 0;
  for (const Message& m : waiting_) {
    bytes += m.text.size();
    if (m.kind == Kind::event) ++events;
  }
  return bytes == waiting_bytes_ && events == waiting_events_;
}

}  // namespace brimvale
