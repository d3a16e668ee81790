#pragma once
// TaskPool: runs one task per command call. Command bodies block (joins,
// the database lock, device time-outs), so the pool is sized well above the
// core count; worker threads are started on demand, when a task arrives and
// no worker is idle, up to max_threads. Beyond that, tasks wait in FIFO order.
//
// Invariants (all under mutex_):
//  1. idle_ counts workers blocked in wait(), never more than workers_.size();
//  2. after stopping_ is set no task is accepted; workers drain the queue,
//     then end, and the destructor joins them.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace brimvale {

class TaskPool {
 public:
  // max_threads 0: the default size, max(64, 8 × hardware threads).
  explicit TaskPool(std::size_t max_threads = 0);
  ~TaskPool();  // runs the queued tasks, then joins the workers
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Queues task. An exception escaping it is caught and dropped by the
  // worker (callers that must answer catch their own). Answers false, without
  // running task, when the pool is stopping or no worker can be started and
  // none exists.
  bool post(std::function<void()> task);

  std::size_t max_threads() const { return max_threads_; }
  std::size_t thread_count() const;

 private:
  void worker_loop();

  const std::size_t max_threads_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> workers_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace brimvale
