#include "core/os_error.h"

#include <cstring>

namespace brimvale {

std::string os_error_text(int error_number) {
  // strerror_r: strerror may share one buffer between threads.
  char buffer[256];
  const char* text = strerror_r(error_number, buffer, sizeof buffer);
  return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace brimvale
