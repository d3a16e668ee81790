#pragma once
// ReplayState: the managed object of the replay commands, one lock around the
// optional running replay. The lock is held for the commands' short steps,
// including the join of a stopped replay thread, and never across the
// loading of a file.

#include <optional>

#include "runtime/poison_mutex.h"
#include "serial/replay_handle.h"

namespace brimvale {

class ReplayState {
 public:
  ReplayState() = default;

  // Empty while no replay has been started and after a stop; a replay that
  // ran to its end stays here until the next start or stop.
  PoisonMutex<std::optional<ReplayHandle>> replay;
};

}  // namespace brimvale
