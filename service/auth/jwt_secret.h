#pragma once

#include <filesystem>
#include <string>

#include "storage/storage.h"

namespace brimvale::cloud {

// The signing secret is never built in. These throw std::runtime_error with a
// text for the operator when the secret cannot be had.

// Reads the secret from `file`, or creates it there (32 random bytes, hex,
// mode 0600) when it does not exist yet.
std::string load_or_create_secret_file(const std::filesystem::path& file);
// Reads an operator-provided secret file (at least 32 characters).
std::string read_secret_file(const std::filesystem::path& file);
// Generates the secret once into the database, so every instance shares it.
std::string load_or_create_secret_in_database(Storage& storage);

}  // namespace brimvale::cloud
