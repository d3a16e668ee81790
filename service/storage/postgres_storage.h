#pragma once

#include <memory>
#include <string>

#include "storage/storage.h"

namespace brimvale::cloud {

// Connects to PostgreSQL (libpq), refuses a role that would bypass row-level
// security (superuser or BYPASSRLS), and applies the schema. Throws
// StorageError with a text for the operator on failure.
std::unique_ptr<Storage> open_postgres_storage(const std::string& url);

}  // namespace brimvale::cloud
