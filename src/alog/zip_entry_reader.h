#pragma once
// Reading one ZIP entry whole: stored, deflate (zlib), Deflate64 (our own
// inflater) and bzip2, LZMA, Zstandard, XZ and PPMd (libarchive), with the
// size and CRC-32 checks.

#include <cstdint>
#include <string>
#include <string_view>

#include "alog/zip_archive.h"
#include "core/result.h"

namespace brimvale {

// No roast log comes near this; a larger entry is refused before any
// decompression, and output is never allowed past the declared size.
constexpr std::uint64_t kMaxZipEntryBytes = 256ull * 1024 * 1024;

// The entry's compressed data, when it can be read at all: not encrypted
// (no password is ever supplied), a supported method, data inside the
// archive. The error's message is the reason alone.
Result<std::string_view> open_zip_entry(const ZipArchive& archive, const ZipEntry& entry);

// The uncompressed bytes. Fails when the declared size is above max_bytes,
// the data is corrupt, the output differs from the declared size or the
// CRC-32 does not match. The error's message is the reason alone.
Result<std::string> decompress_zip_entry(const ZipEntry& entry, std::string_view compressed,
                                         std::uint64_t max_bytes = kMaxZipEntryBytes);

}  // namespace brimvale
