#pragma once

#include <string>

namespace brimvale {

// Text of an operating-system error number, the one form every layer reports:
// "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

}  // namespace brimvale
