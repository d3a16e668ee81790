#pragma once
// The steps of start-up that run() and the in-process test fixture share.

#include <filesystem>
#include <optional>
#include <string>

namespace brimvale {

class ShellCore;

// Before the shell starts: creates SerialManager and InferenceEngine,
// registers SerialManager, a new ReplayState and InferenceEngine in that
// order, and installs the command dispatcher. Answers the abort message
// ("state for type '{}' is already being managed") when a type is present
// already.
std::optional<std::string> configure_shell(ShellCore& core);

// The set-up hook: resolves the application-data folder
// ($XDG_DATA_HOME or ~/.local/share, + the identifier), opens the database
// there and registers DatabaseState. Answers the abort message
// ("Failed to resolve app data directory: {}",
// "Failed to initialize SQLite database: {}") on failure.
std::optional<std::string> run_setup_hook(ShellCore& core);

// The application-data folder, or the abort message's detail.
struct AppDataDir {
  std::optional<std::filesystem::path> path;
  std::string error;
};
AppDataDir resolve_app_data_dir(const std::string& identifier);

}  // namespace brimvale
