/*
 * Encodes outgoing frames and keeps them in one deque with running totals of unwritten bytes and
 * events. push() adds at the back, gather() points iovecs at the unwritten bytes without copying,
 * and consume() moves past what the socket took. The iovecs point into the queued frames, so they
 * must be used before anything is removed. Nothing here locks; callers must keep these calls from
 * overlapping.
 */
#include "shell/loopback/outgoing_queue.h"

#include <algorithm>
#include <cassert>

namespace brimvale {

OutgoingFrame OutgoingFrame::text(Kind kind, std::string head, std::string body, std::string_view tail) {
  OutgoingFrame frame;
  frame.kind = kind;
  frame.head = std::move(head);
  frame.body = std::move(body);
  frame.tail = tail;
  // FIN + text; the length in 7 bits, or 126 + 16 bits, or 127 + 64 bits
  // (network order). Frames from the server are never masked.
  const std::uint64_t length = frame.head.size() + frame.body.size() + frame.tail.size();
  frame.header[0] = static_cast<char>(0x81);
  // 125 still fits the second byte; 300 (0x012c) is sent as 126, 1, 44; 65536 is the first length
  // to need the 64-bit form.
  if (length < 126) {
    frame.header[1] = static_cast<char>(length);
    frame.header_size = 2;
  } else if (length <= 0xffff) {
    frame.header[1] = 126;
    frame.header[2] = static_cast<char>(length >> 8);
    frame.header[3] = static_cast<char>(length);
    frame.header_size = 4;
  } else {
    frame.header[1] = 127;
    for (int i = 0; i < 8; ++i) frame.header[2 + i] = static_cast<char>(length >> (56 - 8 * i));
    frame.header_size = 10;
  }
  return frame;
}

OutgoingFrame OutgoingFrame::control(std::string bytes, std::function<void(boost::system::error_code)> done) {
  OutgoingFrame frame;
  frame.kind = Kind::control;
  frame.head = std::move(bytes);
  frame.done = std::move(done);
  return frame;
}

OutgoingQueue::Pushed OutgoingQueue::push(OutgoingFrame frame) {
  waiting_bytes_ += frame.size();
  if (frame.kind == OutgoingFrame::Kind::event) ++waiting_events_;
  frames_.push_back(std::move(frame));

  Pushed result = Pushed::queued;
  // The new event is already counted, so the 4097th triggers one drop and brings the count back to
  // 4096.
  if (waiting_events_ > max_waiting_events) {
    // A partly written frame must be finished: look past it.
    auto from = frames_.begin() + (front_written_ > 0 ? 1 : 0);
    auto oldest = std::find_if(from, frames_.end(),
                               [](const OutgoingFrame& f) { return f.kind == OutgoingFrame::Kind::event; });
    if (oldest != frames_.end()) {
      waiting_bytes_ -= oldest->size();
      --waiting_events_;
      ++dropped_events_;
      frames_.erase(oldest);
      result = Pushed::dropped_oldest_event;
    }
  }
  assert(check_state());
  // Bytes are compared after the drop, and overflow takes precedence over reporting a dropped
  // event.
  return waiting_bytes_ > max_waiting_bytes ? Pushed::overflow : result;
}

int OutgoingQueue::gather(iovec* iov, int max) const {
  int filled = 0;
  std::size_t skip = front_written_;
  for (const OutgoingFrame& f : frames_) {
    const std::string_view parts[] = {{f.header.data(), f.header_size}, f.head, f.body, f.tail};
    for (std::string_view part : parts) {
      // With 4 bytes written of a frame whose header is 2 and head 5, the header is skipped, skip
      // falls to 2, and the first iovec covers the last 3 bytes of head. Empty parts are passed
      // over here too.
      if (skip >= part.size()) {
        skip -= part.size();
        continue;
      }
      if (filled == max) return filled;
      iov[filled].iov_base = const_cast<char*>(part.data() + skip);
      iov[filled].iov_len = part.size() - skip;
      ++filled;
      skip = 0;
    }
  }
  return filled;
}

void OutgoingQueue::consume(std::size_t n, std::vector<OutgoingFrame>& finished) {
  assert(n <= waiting_bytes_);
  waiting_bytes_ -= n;
  // Counts from the start of the front frame again. With 40 of 100 bytes written, a 50-byte frame
  // behind it and n = 80, this gives 120: the first frame is popped and 20 becomes the new
  // front_written_.
  n += front_written_;
  while (!frames_.empty() && n >= frames_.front().size()) {
    OutgoingFrame& f = frames_.front();
    n -= f.size();
    if (f.kind == OutgoingFrame::Kind::event) --waiting_events_;
    if (f.kind == OutgoingFrame::Kind::control) finished.push_back(std::move(f));
    frames_.pop_front();
  }
  front_written_ = n;
  assert(frames_.empty() ? front_written_ == 0 : front_written_ < frames_.front().size());
  assert(check_state());
}

void OutgoingQueue::drop_waiting_text() {
  auto from = frames_.begin() + (front_written_ > 0 ? 1 : 0);
  // The partition keeps the control frames in order and leaves the text frames intact behind them,
  // so their sizes can still be subtracted before the erase.
  auto kept = std::stable_partition(from, frames_.end(),
                                    [](const OutgoingFrame& f) { return f.kind == OutgoingFrame::Kind::control; });
  for (auto it = kept; it != frames_.end(); ++it) {
    waiting_bytes_ -= it->size();
    if (it->kind == OutgoingFrame::Kind::event) --waiting_events_;
  }
  frames_.erase(kept, frames_.end());
  assert(check_state());
}

void OutgoingQueue::clear(std::vector<OutgoingFrame>& abandoned) {
  for (OutgoingFrame& f : frames_)
    if (f.kind == OutgoingFrame::Kind::control) abandoned.push_back(std::move(f));
  // dropped_events_ is left alone, as it counts over the queue's whole life.
  frames_.clear();
  front_written_ = 0;
  waiting_bytes_ = 0;
  waiting_events_ = 0;
}

bool OutgoingQueue::check_state() const {
  std::size_t bytes = 0;
  std::size_t events = 0;
  for (const OutgoingFrame& f : frames_) {
    bytes += f.size();
    if (f.kind == OutgoingFrame::Kind::event) ++events;
  }
  return bytes - front_written_ == waiting_bytes_ && events == waiting_events_;
}

}  // namespace brimvale
