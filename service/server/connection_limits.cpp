#include "server/connection_limits.h"

#include <sys/resource.h>

#include <algorithm>

namespace brimvale::cloud {

namespace {
constexpr std::size_t reserved_descriptors = 64;
constexpr std::size_t most_connections = 4096;
}  // namespace

ConnectionLimits ConnectionLimits::for_this_process() {
  rlimit limit{};
  std::size_t descriptors = 1024;
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) descriptors = limit.rlim_cur;
  std::size_t total = std::clamp<std::size_t>(descriptors > reserved_descriptors ? descriptors - reserved_descriptors : 0,
                                              16, most_connections);
  // One address (a proxy, or an attacker) may take most, never all.
  return ConnectionLimits(total, total * 3 / 4);
}

ConnectionLimits::Slot ConnectionLimits::admit(const std::string& address) {
  {
    std::lock_guard lock(mutex_);
    std::size_t& mine = by_address_[address];
    if (open_ >= total_limit_ || mine >= address_limit_) {
      if (mine == 0) by_address_.erase(address);
      return nullptr;
    }
    ++open_;
    ++mine;
  }
  return Slot(static_cast<const void*>(this), [this, address](const void*) { release(address); });
}

void ConnectionLimits::release(const std::string& address) {
  std::lock_guard lock(mutex_);
  --open_;
  auto it = by_address_.find(address);
  if (it != by_address_.end() && --it->second == 0) by_address_.erase(it);
}

}  // namespace brimvale::cloud
