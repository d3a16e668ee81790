#pragma once
// PageWriter: the sending side of one page's socket, used from any thread.
// A pool thread writes the reply of its call, the replay thread its events,
// the io thread Beast's control frames: each straight into the socket with
// one non-blocking sendmsg while nothing waits (a burst of events in one
// gathered sendmsg), so a call costs no hand-off back to the io thread.
// When the socket is full, frames wait in a bounded OutgoingQueue and the io
// thread writes the backlog in gathered batches as the socket drains.
//
// Invariants (all under mutex_):
//  1. frames reach the socket whole and in the order send() was entered
//     (a burst's frames in turn, none of another sender's between them):
//     a thread writes directly only when nothing waits and no flush is
//     pending, and every write happens under the mutex;
//  2. queue_ is not empty only while flush_pending_ is set, and then exactly
//     one flush is scheduled on the io thread;
//  3. after a close frame has been queued nothing more is queued, after
//     stop_text() or an overflow no more text frames; after
//     close() fd_ is -1 and nothing is written (the socket is closed right
//     after, so its descriptor number may be reused).

#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include "shell/loopback/outgoing_queue.h"

namespace brimvale {

class PageWriter {
 public:
  struct Hooks {
    // Any thread: make the io thread call flush() once the socket can take
    // more bytes.
    std::function<void()> flush_when_writable;
    // Any thread: the page stopped reading (too much waits); close it.
    std::function<void()> overflowed;
  };

  explicit PageWriter(int fd) : fd_(fd) {}
  // Before the writer is shared with other threads.
  void set_hooks(Hooks hooks) { hooks_ = std::move(hooks); }

  // Any thread. A frame sent after close() or after the close frame is
  // dropped (a control frame's done then reports operation_aborted).
  void send(OutgoingFrame frame);
  // Any thread: as send() for each frame in turn, written together (one
  // gathered sendmsg while the socket has room); the frames are moved out.
  void send_all(std::span<OutgoingFrame> frames);
  // io thread, after flush_when_writable: writes what waits; true when
  // some still waits for the socket to drain (call again once writable).
  bool flush();
  // The page is being closed: the text frames that wait are dropped (but one
  // partly written) and later ones refused; control frames still go.
  void stop_text();
  // The socket is about to be closed: drop what waits, write nothing more.
  void close();

 private:
  // Writes what waits until it is all gone or the socket is full. Control
  // frames written go to written, those dropped on a broken connection to
  // abandoned; their done is called after the lock is released.
  void write_waiting(std::vector<OutgoingFrame>& written, std::vector<OutgoingFrame>& abandoned);

  std::mutex mutex_;
  int fd_;                      // guarded; -1 after close()
  bool close_queued_ = false;   // guarded: a close frame was queued
  bool accepting_text_ = true;  // guarded: false once the page is being closed
  bool flush_pending_ = false;  // guarded
  bool broken_ = false;         // guarded: a write failed; the read side will see it
  OutgoingQueue queue_;         // guarded
  Hooks hooks_;
};

}  // namespace brimvale
