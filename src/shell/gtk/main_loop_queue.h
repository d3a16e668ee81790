#pragma once
// MainLoopQueue: hands texts from any thread to a consumer on the GLib main
// loop, in the order they were pushed (one queue, drained by one idle
// source at a time), so the events one thread emits keep their order.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace brimvale {

// Held by shared_ptr: pool threads may still push after the window is gone,
// and a scheduled drain keeps the queue alive until it has run.
class MainLoopQueue : public std::enable_shared_from_this<MainLoopQueue> {
 public:
  // consumer runs on the main loop's thread.
  explicit MainLoopQueue(std::function<void(std::string)> consumer) : consumer_(std::move(consumer)) {}

  void push(std::string text);  // any thread
  void close();                 // any thread: nothing more reaches the consumer

 private:
  void drain();

  std::function<void(std::string)> consumer_;
  std::mutex mutex_;
  std::deque<std::string> pending_;  // guarded by mutex_
  bool scheduled_ = false;           // guarded by mutex_: an idle source will drain
  bool closed_ = false;              // guarded by mutex_
};

}  // namespace brimvale
