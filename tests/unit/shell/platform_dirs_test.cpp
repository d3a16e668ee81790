/*
 * Checks how the user's data, config, cache and home folders follow from the environment: an
 * absolute XDG variable first, then a folder below HOME, then the account's own home. ScopedEnv
 * sets or removes variables for one test and puts them back at its end, as they are shared by the
 * whole process.
 */
#include "shell/platform_dirs.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace brimvale {
namespace {

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied because setenv may invalidate the pointer getenv returned. If the
    // variable was unset, old_ stays empty and the destructor removes it again; an empty string
    // counts as set.
    if (const char* old = getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(PlatformDirs, XdgVariableWinsWhenAbsolute) {
  ScopedEnv home("HOME", "/home/roaster");
  ScopedEnv data("XDG_DATA_HOME", "/srv/data");
  ScopedEnv config("XDG_CONFIG_HOME", "relative/config");  // ignored: not absolute
  ScopedEnv cache("XDG_CACHE_HOME", "");                   // ignored: empty
  EXPECT_EQ(user_data_dir(), std::filesystem::path("/srv/data"));
  EXPECT_EQ(user_config_dir(), std::filesystem::path("/home/roaster/.config"));
  EXPECT_EQ(user_cache_dir(), std::filesystem::path("/home/roaster/.cache"));
  EXPECT_EQ(home_dir(), std::filesystem::path("/home/roaster"));
}

TEST(PlatformDirs, FallsBackToTheHomeFolder) {
  ScopedEnv home("HOME", "/home/roaster");
  ScopedEnv data("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(user_data_dir(), std::filesystem::path("/home/roaster/.local/share"));
}

TEST(PlatformDirs, WithoutHomeTheAccountsFolderIsUsed) {
  ScopedEnv home("HOME", nullptr);
  ScopedEnv data("XDG_DATA_HOME", nullptr);
  const auto dir = user_data_dir();
  // The account database names an absolute home folder on any sane system.
  ASSERT_TRUE(dir.has_value());
  EXPECT_TRUE(dir->is_absolute());
  EXPECT_EQ(dir->filename(), "share");
}

}  // namespace
}  // namespace brimvale
