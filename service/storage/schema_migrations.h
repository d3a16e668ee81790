#pragma once

#include "storage/storage.h"

namespace brimvale::cloud {

// Brings a database made by an earlier version up to the current schema. The
// schema files only create what is missing (CREATE … IF NOT EXISTS), so a
// changed column needs a step here. Each step checks first, so running them on
// a current database changes nothing.
void upgrade_schema(Transaction& tx, Engine engine);

}  // namespace brimvale::cloud
