#pragma once

#include <functional>
#include <string>

#include "storage/sql_value.h"

namespace brimvale::cloud {

enum class Engine { sqlite, postgres };

// Who a transaction runs for. PostgreSQL's row-level security reads it; on
// SQLite the service's own checks are the only guard.
struct Actor {
  std::string user_id;  // empty: nobody signed in (or the service itself)
  bool admin = false;   // the preset loader
};

class Transaction {
 public:
  virtual ~Transaction() = default;
  virtual SqlRows run(const Statement& statement) = 0;
};

// One storage interface for both engines (SQLite file, PostgreSQL server).
class Storage {
 public:
  virtual ~Storage() = default;
  virtual Engine engine() const = 0;
  // Runs `work` in one transaction: commits when it returns, rolls back when it
  // throws (the exception is passed on).
  virtual void transact(const Actor& actor, const std::function<void(Transaction&)>& work) = 0;

  // Realtime fan-out between instances sharing one database. SQLite serves one
  // instance, so there publish does nothing.
  virtual void publish(const std::string& message) {}
  virtual void on_published(std::function<void(const std::string&)> receiver) {}
};

// Runs one statement in its own transaction.
SqlRows run_once(Storage& storage, const Actor& actor, const Statement& statement);

}  // namespace brimvale::cloud
