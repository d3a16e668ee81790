/*
 * Wraps one statement in transact() and carries its rows out through a captured reference.
 */
#include "storage/storage.h"

namespace brimvale::cloud {

SqlRows run_once(Storage& storage, const Actor& actor, const Statement& statement) {
  SqlRows rows;
  storage.transact(actor, [&](Transaction& tx) { rows = tx.run(statement); });
  return rows;
}

}  // namespace brimvale::cloud
