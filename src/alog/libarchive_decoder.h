#pragma once
// The ZIP methods decoded through libarchive: bzip2 (12), LZMA (14),
// Zstandard (93), XZ (95) and PPMd (98).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "alog/zip_archive.h"
#include "core/result.h"

namespace brimvale {

bool libarchive_decodes(std::uint16_t method);

// Decodes the entry's compressed data; output beyond max_output is an error.
// The error's message is the reason alone.
Result<std::string> decompress_with_libarchive(const ZipEntry& entry, std::string_view compressed,
                                               std::size_t max_output);

}  // namespace brimvale
