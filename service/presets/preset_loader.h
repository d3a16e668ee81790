#pragma once

#include <filesystem>
#include <string>

#include "storage/storage.h"

namespace brimvale::cloud {

// Loads rows of the read-only tables from a JSON file: either an object whose
// keys are table names (roaster_presets, manufacturers, product_master,
// roastery_user) holding arrays of rows, or a bare array of roaster_presets
// rows. Rows replace those with the same primary key. Answers the number of
// rows loaded; throws std::runtime_error with a text naming the bad row or
// column (nothing is loaded then).
std::size_t load_presets(Storage& storage, const std::filesystem::path& file);

}  // namespace brimvale::cloud
