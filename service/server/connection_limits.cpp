/*
 * Derives the connection caps and counts open connections under one mutex. admit books a place and
 * returns a Slot whose deleter frees it, so callers never release by hand.
 */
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
  // A limit of 1024 gives 960 connections, 720 per address. The comparison keeps the unsigned
  // subtraction from wrapping below 64.
  std::size_t total = std::clamp<std::size_t>(descriptors > reserved_descriptors ? descriptors - reserved_descriptors : 0,
                                              16, most_connections);
  // One address (a proxy, or an attacker) may take most, never all.
  return ConnectionLimits(total, total * 3 / 4);
}

ConnectionLimits::Slot ConnectionLimits::admit(const std::string& address) {
  {
    std::lock_guard lock(counts_->mutex);
    std::size_t& mine = counts_->by_address[address];
    if (counts_->open >= total_limit_ || mine >= address_limit_) {
      // The lookup above created an entry for a new address; dropping it keeps refused addresses
      // from piling up in the map.
      if (mine == 0) counts_->by_address.erase(address);
      return nullptr;
    }
    ++counts_->open;
    ++mine;
  }
  // The pointer is never read; it only makes the slot non-null, which is how callers recognise
  // admission.
  return Slot(static_cast<const void*>(counts_.get()), [counts = counts_, address](const void*) {
    std::lock_guard lock(counts->mutex);
    --counts->open;
    auto it = counts->by_address.find(address);
    if (it != counts->by_address.end() && --it->second == 0) counts->by_address.erase(it);
  });
}

}  // namespace brimvale::cloud
