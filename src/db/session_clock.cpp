/*
 * Supplies the system clock as one shared stateless object, built on first use, whose reference
 * stays valid until program exit.
 */
#include "db/session_clock.h"

namespace brimvale {
namespace {

class SystemSessionClock final : public SessionClock {
 public:
  std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
};

}  // namespace

const SessionClock& system_session_clock() {
  static const SystemSessionClock clock;
  return clock;
}

}  // namespace brimvale
