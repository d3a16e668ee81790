#include "runtime/task_pool.h"

#include <algorithm>
#include <system_error>

namespace brimvale {

TaskPool::TaskPool(std::size_t max_threads)
    : max_threads_(max_threads != 0 ? max_threads
                                    : std::max<std::size_t>(64, 8 * std::max(1u, std::thread::hardware_concurrency()))) {}

TaskPool::~TaskPool() {
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    workers.swap(workers_);
  }
  wake_.notify_all();
  for (std::thread& t : workers) t.join();
}

bool TaskPool::post(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  if (stopping_) return false;
  queue_.push_back(std::move(task));
  if (idle_ >= queue_.size()) {
    lock.unlock();
    wake_.notify_one();
    return true;
  }
  if (workers_.size() < max_threads_) {
    try {
      workers_.emplace_back([this] { worker_loop(); });
    } catch (const std::system_error&) {
      // No new thread: the existing workers take the task in turn.
      if (workers_.empty()) {
        queue_.pop_back();
        return false;
      }
    }
  }
  lock.unlock();
  wake_.notify_one();
  return true;
}

std::size_t TaskPool::thread_count() const {
  std::lock_guard lock(mutex_);
  return workers_.size();
}

void TaskPool::worker_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping and drained
    std::function<void()> task = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      task();
    } catch (...) {
      // A task must not take its worker down; callers answer their own failures.
    }
    task = nullptr;  // release captures outside the lock
    lock.lock();
  }
}

}  // namespace brimvale
