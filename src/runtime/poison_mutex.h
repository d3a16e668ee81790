#pragma once
// PoisonMutex<T>: a mutex around a value that remembers a failure inside it.
//
// A guard that is destroyed while an exception unwinds through its scope
// marks the mutex poisoned, for good: the value may be half-updated, so every
// later user is told (Guard::poisoned()) and decides whether to refuse or go
// on. Locking a poisoned mutex still hands out the guard; the value stays
// reachable, as callers that ignore the poison need it.

#include <exception>
#include <mutex>
#include <string_view>

namespace brimvale {

// The message a poisoned lock reports; callers put it into their own texts
// ("Lock poisoned: {}").
inline constexpr std::string_view kLockPoisonedMessage = "poisoned lock: another task failed inside";

template <class T>
class PoisonMutex {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(other.owner_), poisoned_(other.poisoned_), unwinding_at_lock_(other.unwinding_at_lock_) {
      other.owner_ = nullptr;
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    Guard& operator=(Guard&&) = delete;

    ~Guard() {
      if (!owner_) return;
      // More exceptions in flight than when the lock was taken: this scope is
      // being left by a failure.
      if (std::uncaught_exceptions() > unwinding_at_lock_) owner_->poisoned_ = true;
      owner_->mutex_.unlock();
    }

    // True when the mutex was already poisoned as this guard took it.
    bool poisoned() const { return poisoned_; }

    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }

   private:
    friend class PoisonMutex;
    explicit Guard(PoisonMutex& owner)
        : owner_(&owner), poisoned_(owner.poisoned_), unwinding_at_lock_(std::uncaught_exceptions()) {}

    PoisonMutex* owner_;
    bool poisoned_;
    int unwinding_at_lock_;
  };

  PoisonMutex() = default;
  explicit PoisonMutex(T value) : value_(std::move(value)) {}
  PoisonMutex(const PoisonMutex&) = delete;
  PoisonMutex& operator=(const PoisonMutex&) = delete;

  Guard lock() {
    mutex_.lock();
    return Guard(*this);
  }

  bool is_poisoned() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return poisoned_;
  }

 private:
  mutable std::mutex mutex_;
  bool poisoned_ = false;  // guarded by mutex_
  T value_{};              // guarded by mutex_
};

}  // namespace brimvale
