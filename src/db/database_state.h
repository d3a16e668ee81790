#pragma once
// DatabaseState: the one connection to brimvale.db behind one lock.
//
// Invariants:
//  (1) Every use of the connection happens while holding the lock; a holder
//      keeps it from before its first statement until after its last, so the
//      statements of two commands never interleave.
//  (2) No prepared statement outlives the guard that compiled it.
//  (3) Foreign-key enforcement is on whenever the lock is free.
// The lock stays usable after a holder unwinds by exception: the code that
// switches (3) off restores it on every path, unwinding included.

#include <mutex>

struct sqlite3;

namespace brimvale {

class DatabaseState {
 public:
  // Takes ownership of an open connection; closes it on destruction.
  explicit DatabaseState(sqlite3* connection);
  ~DatabaseState();
  DatabaseState(const DatabaseState&) = delete;
  DatabaseState& operator=(const DatabaseState&) = delete;

  // Exclusive use of the connection for the guard's lifetime.
  class Guard {
   public:
    sqlite3* connection() const { return connection_; }

   private:
    friend class DatabaseState;
    Guard(std::mutex& mutex, sqlite3* connection) : hold_(mutex), connection_(connection) {}

    std::unique_lock<std::mutex> hold_;
    sqlite3* connection_;
  };

  // Blocks until the lock is free.
  Guard lock();

 private:
  std::mutex mutex_;
  sqlite3* connection_;  // guarded by mutex_
};

}  // namespace brimvale
