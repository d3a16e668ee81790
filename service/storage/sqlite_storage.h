#pragma once

#include <filesystem>
#include <memory>

#include "storage/storage.h"

namespace brimvale::cloud {

// Opens (creating when needed) the database file and applies the schema.
// Throws StorageError when the file cannot be opened.
std::unique_ptr<Storage> open_sqlite_storage(const std::filesystem::path& file);

}  // namespace brimvale::cloud
