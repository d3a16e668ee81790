/*
 * Collects texts under a mutex and passes them on in batches from an idle callback; push() needs
 * the queue to be owned by a shared_ptr.
 */
#include "shell/gtk/main_loop_queue.h"

#include <glib.h>

namespace brimvale {

void MainLoopQueue::push(std::string text) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  pending_.push_back(std::move(text));
  if (scheduled_) return;
  scheduled_ = true;
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        (*static_cast<std::shared_ptr<MainLoopQueue>*>(data))->drain();
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<MainLoopQueue>(shared_from_this()),
      [](gpointer data) { delete static_cast<std::shared_ptr<MainLoopQueue>*>(data); });
}

void MainLoopQueue::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  pending_.clear();
}

void MainLoopQueue::drain() {
  std::deque<std::string> batch;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    batch.swap(pending_);
    scheduled_ = false;
  }
  // Called without the lock, so a consumer may call push() itself; scheduled_ is already false,
  // and that push schedules the next drain.
  for (std::string& text : batch) consumer_(std::move(text));
}

}  // namespace brimvale
