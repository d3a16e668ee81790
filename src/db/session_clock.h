#pragma once
// SessionClock: where the session commands read the time. Tests substitute a
// fixed reading; everything else uses the system clock.

#include <chrono>

namespace brimvale {

class SessionClock {
 public:
  virtual ~SessionClock() = default;
  virtual std::chrono::system_clock::time_point now() const = 0;
};

// The operating system's wall clock.
const SessionClock& system_session_clock();

}  // namespace brimvale
