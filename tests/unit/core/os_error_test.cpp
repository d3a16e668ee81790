/*
 * Pins os_error_text as the system's message followed by the number in parentheses, using Linux
 * error numbers and texts.
 */
#include "core/os_error.h"

#include <cerrno>

#include <gtest/gtest.h>

namespace brimvale {
namespace {

TEST(OsErrorText, SystemTextThenTheNumber) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(ECONNREFUSED), "Connection refused (os error 111)");
  EXPECT_EQ(os_error_text(99999), "Unknown error 99999 (os error 99999)");
}

}  // namespace
}  // namespace brimvale
