#pragma once
// ZipArchive: the central directory of a ZIP archive held in memory (PKWARE
// APPNOTE 6.3.x, sections 4.3.12 to 4.3.16, ZIP64 included). Only the
// directory is read here; zip_entry_reader.h decompresses an entry.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace brimvale {

struct ZipEntry {
  std::string name;  // as stored: UTF-8 when flag bit 11 is set, else CP437
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  std::uint64_t local_header_offset = 0;

  bool encrypted() const { return (flags & 0x0001) != 0; }
};

class ZipArchive {
 public:
  // Reads the directory of `bytes`, which must outlive the archive. The
  // error's message is the reader's text alone ("end of central directory
  // record not found", ...), for the caller to place in its own message.
  static Result<ZipArchive> open(std::string_view bytes);

  // In central-directory order.
  const std::vector<ZipEntry>& entries() const { return entries_; }

  // The entry's compressed bytes, found through its local header.
  Result<std::string_view> compressed_data(const ZipEntry& entry) const;

 private:
  ZipArchive(std::string_view bytes, std::vector<ZipEntry> entries) : bytes_(bytes), entries_(std::move(entries)) {}

  std::string_view bytes_;
  std::vector<ZipEntry> entries_;
};

}  // namespace brimvale
