#pragma once
// Per-user folders of the XDG base-directory convention: an environment
// variable holding an absolute path wins, else the folder under the home
// directory ($HOME, else the password database). nullopt when neither gives
// an absolute path.

#include <filesystem>
#include <optional>

namespace brimvale {

std::optional<std::filesystem::path> home_dir();
std::optional<std::filesystem::path> user_data_dir();    // $XDG_DATA_HOME or ~/.local/share
std::optional<std::filesystem::path> user_config_dir();  // $XDG_CONFIG_HOME or ~/.config
std::optional<std::filesystem::path> user_cache_dir();   // $XDG_CACHE_HOME or ~/.cache

}  // namespace brimvale
