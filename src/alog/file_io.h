#pragma once
// Whole-file reads and writes for the roast-log commands; errors carry the
// operating system's error text (os_error_text).

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace brimvale {

// The file's bytes; the error's message is the OS error text alone.
Result<std::string> read_whole_file(const std::string& path);

// Writes `content` to a new temporary file beside `path`, flushes it to disk
// and renames it over `path`, so an existing file is replaced whole or not
// at all. The error's message is the OS error text alone.
Result<void> replace_file_atomically(const std::string& path, std::string_view content);

// Creates or truncates `path` and writes `content`.
Result<void> write_whole_file(const std::string& path, std::string_view content);

// The size in bytes; the error's message is the OS error text alone.
Result<std::uint64_t> file_size(const std::string& path);

}  // namespace brimvale
