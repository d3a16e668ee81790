/*
 * Writes frames to the socket from whichever thread brings them, and falls back to flush() when
 * the socket is full. send_all() queues its frames and tries to write at once; if bytes remain, it
 * sets flush_pending_ and asks through a hook for flush() to be called. Until a flush empties the
 * queue, other senders only append, which keeps the order. Completion callbacks and hooks run
 * after mutex_ is released, so they may call back into the writer.
 */
#include "shell/loopback/page_writer.h"

#include <sys/socket.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include <boost/asio/error.hpp>

namespace brimvale {

namespace {

// Beast's close frame: FIN + opcode 8, never masked from the server.
bool is_close_frame(const OutgoingFrame& frame) {
  return frame.kind == OutgoingFrame::Kind::control && !frame.head.empty() &&
         static_cast<unsigned char>(frame.head[0]) == 0x88;
}

void report(std::vector<OutgoingFrame>& frames, boost::system::error_code ec) {
  for (OutgoingFrame& f : frames)
    if (f.done) f.done(ec);
}

}  // namespace

void PageWriter::send(OutgoingFrame frame) {
  send_all({&frame, 1});
}

void PageWriter::send_all(std::span<OutgoingFrame> frames) {
  std::vector<OutgoingFrame> written, abandoned;
  bool schedule = false;
  bool overflow = false;
  bool first_drop = false;
  {
    std::lock_guard lock(mutex_);
    const bool write_now = !flush_pending_;  // invariant 2: nothing waits
    for (OutgoingFrame& frame : frames) {
      const bool is_text = frame.kind != OutgoingFrame::Kind::control;
      if (fd_ < 0 || broken_ || close_queued_ || (is_text && !accepting_text_)) {
        abandoned.push_back(std::move(frame));
        continue;
      }
      // Checked before the move empties the frame. Frames already queued still go out ahead of the
      // close frame; later ones are abandoned.
      if (is_close_frame(frame)) close_queued_ = true;
      const OutgoingQueue::Pushed pushed = queue_.push(std::move(frame));
      if (pushed == OutgoingQueue::Pushed::dropped_oldest_event && queue_.dropped_events() == 1) first_drop = true;
      if (pushed == OutgoingQueue::Pushed::overflow) {
        overflow = true;
        accepting_text_ = false;
        // This drops waiting replies as well as events, but control frames stay, so a close frame
        // can still be sent.
        queue_.drop_waiting_text();
      }
    }
    if (write_now && !queue_.empty()) write_waiting(written, abandoned);
    // The flag is set under the lock, so only one sender schedules the flush.
    if (!queue_.empty() && !flush_pending_) schedule = flush_pending_ = true;
  }
  report(written, {});
  report(abandoned, boost::asio::error::operation_aborted);
  if (first_drop) std::fprintf(stderr, "[loopback] the page is not keeping up; dropping its oldest events\n");
  if (schedule) hooks_.flush_when_writable();
  if (overflow) hooks_.overflowed();
}

bool PageWriter::flush() {
  std::vector<OutgoingFrame> written, abandoned;
  bool waiting = false;
  {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) write_waiting(written, abandoned);
    waiting = !queue_.empty();
    // While this stays true the caller must call flush() again once the socket is writable, since
    // senders no longer write themselves.
    flush_pending_ = waiting;
  }
  report(written, {});
  report(abandoned, boost::asio::error::operation_aborted);
  return waiting;
}

void PageWriter::stop_text() {
  std::lock_guard lock(mutex_);
  accepting_text_ = false;
  queue_.drop_waiting_text();
}

void PageWriter::close() {
  std::vector<OutgoingFrame> abandoned;
  {
    std::lock_guard lock(mutex_);
    // Cleared under the lock, so once close() returns no thread is still writing to the
    // descriptor, whose number the system may reuse.
    fd_ = -1;
    queue_.clear(abandoned);
  }
  report(abandoned, boost::asio::error::operation_aborted);
}

void PageWriter::write_waiting(std::vector<OutgoingFrame>& written, std::vector<OutgoingFrame>& abandoned) {
  // Room for a whole burst of events (two parts each) or a batch of replies
  // (four), well under the kernel's limit.
  static constexpr int kParts = 256;
  static_assert(kParts <= IOV_MAX);
  iovec iov[kParts];
  while (!queue_.empty()) {
    msghdr message{};
    message.msg_iov = iov;
    message.msg_iovlen = static_cast<std::size_t>(queue_.gather(iov, static_cast<int>(std::size(iov))));
    // Must not block, as mutex_ is held and the caller may be any thread; MSG_NOSIGNAL turns a
    // SIGPIPE into an error return.
    const ssize_t sent = ::sendmsg(fd_, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      // The unsent frames stay queued, which is how both callers learn that a flush is needed.
      if (errno == EAGAIN || errno == EWOULDBLOCK) return;
      // The connection is gone; the page's read ends with the same error.
      broken_ = true;
      queue_.clear(abandoned);
      return;
    }
    queue_.consume(static_cast<std::size_t>(sent), written);
  }
}

}  // namespace brimvale
