#pragma once
// Applying the pending schema migrations to an open connection.

#include <span>

#include "core/result.h"
#include "db/migrations.h"

struct sqlite3;

namespace brimvale {

// Creates schema_migrations if absent, then applies every entry of
// `migrations` that it does not list, in order. Each entry is atomic:
//   foreign keys off, BEGIN, the entry's statements, the INSERT of its
//   version, COMMIT, foreign keys on
// and any failure rolls the entry back, so the file is left as it was before
// that entry and a later start can apply it. Foreign keys stay off for the
// whole entry so that rebuilding a parent table never cascades.
//
// A failed check of whether an entry was applied stops the run: re-running an
// applied rebuild would drop the columns added after it.
//
// Failure texts (all Database errors):
//   the table cannot be created         engine error text
//   the check fails                     "Migration {} check failed: {}"
//   a statement or BEGIN/COMMIT fails   "Migration {} failed: {}"
//   the version cannot be recorded      engine error text
//   foreign keys cannot be turned on    "PRAGMA failed: {}"
Result<void> apply_migrations(sqlite3* db, std::span<const Migration> migrations);

}  // namespace brimvale
