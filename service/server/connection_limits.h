#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace brimvale::cloud {

// Caps open connections in all and per client address, so that one client
// cannot take every file descriptor. Thread-safe.
class ConnectionLimits {
 public:
  ConnectionLimits(std::size_t total, std::size_t per_address) : total_limit_(total), address_limit_(per_address) {}

  // From the process's descriptor limit: room for the database, files and
  // the listening socket is kept aside.
  static ConnectionLimits for_this_process();

  // A held slot, released when the last copy goes (the HTTP session hands it
  // on to the realtime session of an upgrade); null when a cap is reached.
  using Slot = std::shared_ptr<const void>;
  Slot admit(const std::string& address);

  std::size_t total_limit() const { return total_limit_; }
  std::size_t address_limit() const { return address_limit_; }

 private:
  // Shared with every slot, so a slot that outlives the limits (a session
  // destroyed while its io context shuts down) still releases safely.
  struct Counts {
    std::mutex mutex;  // guards open and by_address
    std::size_t open = 0;
    std::map<std::string, std::size_t> by_address;
  };

  std::size_t total_limit_;
  std::size_t address_limit_;
  std::shared_ptr<Counts> counts_ = std::make_shared<Counts>();
};

}  // namespace brimvale::cloud
