#pragma once

#include <functional>
#include <string>
#include <vector>

#include "storage/sql_value.h"

namespace brimvale::cloud {

enum class Engine { sqlite, postgres };

// Who a transaction runs for. PostgreSQL's row-level security reads it; on
// SQLite the service's own checks are the only guard.
struct Actor {
  enum class Kind {
    service,  // the service's own work (accounts, signing secret, relay)
    request,  // a table or channel request, on the caller's behalf
    loader,   // load-presets, the only writer of the read-only tables
  };
  Kind kind = Kind::service;
  std::string user_id;     // request: the signed-in user; empty when anonymous
  std::string session_id;  // request: the token's session, which must still exist
};

inline Actor request_actor(std::string user_id, std::string session_id) {
  return Actor{Actor::Kind::request, std::move(user_id), std::move(session_id)};
}

// A request whose token names a session that has ended (signed out, or ended
// by a password change): transact() throws it before running any work.
class SessionEnded : public StorageError {
 public:
  SessionEnded() : StorageError("28000", "the session of this token has ended") {}
};

class Transaction {
 public:
  virtual ~Transaction() = default;
  virtual SqlRows run(const Statement& statement) = 0;
  // Runs a statement and hands its result rows to `visit` one at a time as
  // the engine produces them, keeping none: for results too large to hold
  // twice. Answers the number of rows changed (a write) or read.
  virtual std::int64_t run_each(const Statement& statement, const RowVisitor& visit) = 0;
};

// One storage interface for both engines (SQLite file, PostgreSQL server).
class Storage {
 public:
  virtual ~Storage() = default;
  virtual Engine engine() const = 0;
  // Runs `work` in one transaction: commits when it returns, rolls back when it
  // throws (the exception is passed on). A request with a user runs only while
  // its session exists; on PostgreSQL it runs under the request role, which
  // owns nothing and reads no account data.
  virtual void transact(const Actor& actor, const std::function<void(Transaction&)>& work) = 0;

  // Realtime fan-out between instances sharing one database: `messages` go
  // out together, in order. SQLite serves one instance, so there publish
  // does nothing.
  virtual void publish(const std::vector<std::string>& messages) {}
  virtual void on_published(std::function<void(const std::string&)> receiver) {}
};

// Runs one statement in its own transaction.
SqlRows run_once(Storage& storage, const Actor& actor, const Statement& statement);

}  // namespace brimvale::cloud
