#include "server/rate_limiter.h"

#include <algorithm>

namespace brimvale::cloud {

bool RateLimiter::allow(const std::string& key, double cost) {
  auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  if (buckets_.size() > 100000) buckets_.clear();  // bounded memory under an address sweep
  auto [it, inserted] = buckets_.try_emplace(key, Bucket{burst_, now});
  Bucket& bucket = it->second;
  double elapsed_s = std::chrono::duration<double>(now - bucket.refilled).count();
  bucket.tokens = std::min(burst_, bucket.tokens + elapsed_s * per_second_);
  bucket.refilled = now;
  if (bucket.tokens < cost) return false;
  bucket.tokens -= cost;
  return true;
}

}  // namespace brimvale::cloud
