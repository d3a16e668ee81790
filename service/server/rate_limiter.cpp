/*
 * Keeps a token balance per key and decides whether a request may pass. The public calls take the
 * lock, bring the key's bucket up to date through refilled(), then test or spend, so no timer is
 * needed.
 */
#include "server/rate_limiter.h"

#include <algorithm>

namespace brimvale::cloud {

RateLimiter::Bucket& RateLimiter::refilled(const std::string& key) {
  auto now = std::chrono::steady_clock::now();
  // Clearing comes before the insert, so the reference returned stays valid; it also forgets
  // debts.
  if (buckets_.size() > 100000) buckets_.clear();  // bounded memory under an address sweep
  auto [it, inserted] = buckets_.try_emplace(key, Bucket{burst_, now});
  Bucket& bucket = it->second;
  double elapsed_s = std::chrono::duration<double>(now - bucket.refilled).count();
  // At burst 120 and 2 tokens a second, a bucket at 10 holds 20 after 5 seconds.
  bucket.tokens = std::min(burst_, bucket.tokens + elapsed_s * per_second_);
  bucket.refilled = now;
  return bucket;
}

bool RateLimiter::allow(const std::string& key, double cost) {
  std::lock_guard lock(mutex_);
  Bucket& bucket = refilled(key);
  if (bucket.tokens < cost) return false;
  bucket.tokens -= cost;
  return true;
}

bool RateLimiter::has_room(const std::string& key) {
  std::lock_guard lock(mutex_);
  return refilled(key).tokens >= 1.0;
}

void RateLimiter::charge(const std::string& key) {
  std::lock_guard lock(mutex_);
  Bucket& bucket = refilled(key);
  bucket.tokens = std::max(-burst_, bucket.tokens - 1.0);
}

RateLimiter::Refused RateLimiter::allow_both(RateLimiter& first, const std::string& first_key, RateLimiter& second,
                                             const std::string& second_key) {
  // Locks both mutexes without deadlock, whichever order two callers name the limiters in.
  std::scoped_lock lock(first.mutex_, second.mutex_);
  Bucket& first_bucket = first.refilled(first_key);
  if (first_bucket.tokens < 1.0) return Refused::first;
  Bucket& second_bucket = second.refilled(second_key);
  if (second_bucket.tokens < 1.0) return Refused::second;
  first_bucket.tokens -= 1.0;
  second_bucket.tokens -= 1.0;
  return Refused::none;
}

}  // namespace brimvale::cloud
