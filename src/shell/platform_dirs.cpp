/*
 * Works out per-user folders from environment variables, with the password database as the last
 * resort for the home directory. Results are not cached, and no folder is created or checked for
 * existence.
 */
#include "shell/platform_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace brimvale {
namespace {

std::optional<std::filesystem::path> absolute_from_env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  std::filesystem::path p(v);
  if (!p.is_absolute()) return std::nullopt;  // relative values are ignored by the convention
  return p;
}

// With env set to "cache", a relative value, and HOME to "/home/u", the relative part ".cache"
// gives "/home/u/.cache".
std::optional<std::filesystem::path> under_home(const char* env, const char* relative) {
  if (auto p = absolute_from_env(env)) return p;
  if (auto home = home_dir()) return *home / relative;
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> home_dir() {
  if (auto p = absolute_from_env("HOME")) return p;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf answers -1 when it has no limit to report, hence the fallback size. The strings of
  // entry live in this buffer, so the path is copied out before it goes.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry gives 0 with found null, so both are tested.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || found->pw_dir[0] != '/')
    return std::nullopt;
  return std::filesystem::path(found->pw_dir);
}

std::optional<std::filesystem::path> user_data_dir() { return under_home("XDG_DATA_HOME", ".local/share"); }
std::optional<std::filesystem::path> user_config_dir() { return under_home("XDG_CONFIG_HOME", ".config"); }
std::optional<std::filesystem::path> user_cache_dir() { return under_home("XDG_CACHE_HOME", ".cache"); }

}  // namespace brimvale
