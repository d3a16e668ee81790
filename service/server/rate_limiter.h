#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace brimvale::cloud {

// Token buckets keyed by text (an address and a route): `burst` requests at
// once, refilled at `per_second`; a request may cost more than one token (a
// byte count). Thread-safe.
class RateLimiter {
 public:
  RateLimiter(double burst, double per_second) : burst_(burst), per_second_(per_second) {}
  bool allow(const std::string& key, double cost = 1.0);
  // For budgets charged after the fact (failures only): whether `key` has a
  // token left, spending nothing; and spending one once the failure is known.
  // Charges that raced past the budget are paid back (up to one burst) before
  // the key has room again.
  bool has_room(const std::string& key);
  void charge(const std::string& key);
  // One token from each of two budgets, taken only if both have one, so that
  // a request refused by one budget is charged to neither. `first` is looked
  // at first: it is the one named when both are spent. The two must be
  // different limiters.
  enum class Refused { none, first, second };
  static Refused allow_both(RateLimiter& first, const std::string& first_key, RateLimiter& second,
                            const std::string& second_key);

 private:
  struct Bucket {
    double tokens;
    std::chrono::steady_clock::time_point refilled;
  };
  Bucket& refilled(const std::string& key);  // with mutex_ held
  double burst_;
  double per_second_;
  std::mutex mutex_;  // guards buckets_
  std::map<std::string, Bucket> buckets_;
};

}  // namespace brimvale::cloud
