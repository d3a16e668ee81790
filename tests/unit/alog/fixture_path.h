#pragma once
// Paths of the committed roast-log fixtures (tests/fixtures/alog).

#include <string>

namespace brimvale {

inline std::string alog_fixture(const std::string& name) {
  return std::string(BRIMVALE_SOURCE_DIR) + "/tests/fixtures/alog/" + name;
}

}  // namespace brimvale
