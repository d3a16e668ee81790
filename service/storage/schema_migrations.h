#pragma once

#include "storage/storage.h"

namespace brimvale::cloud {

// Changes to databases made by an earlier version, which the schema files
// (CREATE … IF NOT EXISTS) leave as they were. Each step runs once per
// database, in order, inside the caller's transaction, and is recorded in
// the table schema_migrations.
void apply_schema_migrations(Transaction& tx, Engine engine);

}  // namespace brimvale::cloud
