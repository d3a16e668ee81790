#pragma once
// Opening brimvale.db at start-up.

#include <filesystem>
#include <memory>

#include "core/result.h"
#include "db/database_state.h"

namespace brimvale {

// Creates `data_dir` (and its parents), opens `data_dir`/brimvale.db with the
// fixed connection settings (read-write, create, URI names, no engine mutex,
// extended result codes, 5000 ms busy time-out, WAL journal, foreign keys on)
// and applies the pending migrations while holding the new state's lock.
// Failures (Database errors): "Failed to create data dir: {}",
// "Failed to open DB: {}", "PRAGMA failed: {}", or a text of
// apply_migrations. The connection is closed on every failure.
Result<std::shared_ptr<DatabaseState>> open_database(const std::filesystem::path& data_dir);

}  // namespace brimvale
