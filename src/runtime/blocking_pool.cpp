#include "runtime/blocking_pool.h"

namespace brimvale {

TaskPool& blocking_threads() {
  // Well above the task pool's size: every command may wait on one job.
  static auto* pool = new TaskPool(1024);
  return *pool;
}

}  // namespace brimvale
