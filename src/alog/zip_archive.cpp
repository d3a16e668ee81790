#include "alog/zip_archive.h"


namespace brimvale {

namespace {

// Record layouts (offsets in bytes, little-endian):
//
// End of central directory (EOCD), 22 bytes + comment:
//   0 signature 0x06054b50 | 4 this disk (2) | 6 directory's disk (2)
//   8 entries on this disk (2) | 10 entries in all (2)
//  12 directory size (4) | 16 directory offset (4) | 20 comment length (2)
// ZIP64 EOCD locator, 20 bytes, just before the EOCD:
//   0 signature 0x07064b50 | 4 disk of the ZIP64 EOCD (4)
//   8 offset of the ZIP64 EOCD (8) | 16 number of disks (4)
// ZIP64 EOCD record, 56 bytes + extensible data:
//   0 signature 0x06064b50 | 4 record size (8) | 12 made by (2) | 14 needed (2)
//  16 this disk (4) | 20 directory's disk (4) | 24 entries on this disk (8)
//  32 entries in all (8) | 40 directory size (8) | 48 directory offset (8)
// Central directory header, 46 bytes + name + extra + comment:
//   0 signature 0x02014b50 | 4 made by (2) | 6 needed (2) | 8 flags (2)
//  10 method (2) | 12 time (2) | 14 date (2) | 16 CRC-32 (4)
//  20 compressed size (4) | 24 uncompressed size (4) | 28 name length (2)
//  30 extra length (2) | 32 comment length (2) | 34 start disk (2)
//  36 internal attributes (2) | 38 external attributes (4)
//  42 local header offset (4)
// Local file header, 30 bytes + name + extra, then the data:
//   0 signature 0x04034b50 | 4 needed (2) | 6 flags (2) | 8 method (2)
//  10 time (2) | 12 date (2) | 14 CRC-32 (4) | 18 compressed size (4)
//  22 uncompressed size (4) | 26 name length (2) | 28 extra length (2)
// ZIP64 extended information extra field (tag 0x0001): the 8-byte
// uncompressed size, compressed size and local header offset, each present
// only when its 4-byte field above holds 0xFFFFFFFF, in that order.
constexpr std::uint32_t kEocdSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EocdSignature = 0x06064b50;
constexpr std::uint32_t kDirectorySignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kEocdSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EocdSize = 56;
constexpr std::size_t kDirectoryHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::uint32_t kZip64Marker32 = 0xFFFFFFFF;

// Bounds-checked little-endian reads; callers check the span first.
std::uint16_t u16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                    (static_cast<unsigned char>(b[at + 1]) << 8));
}
std::uint32_t u32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(u16(b, at)) | (static_cast<std::uint32_t>(u16(b, at + 2)) << 16);
}
std::uint64_t u64(std::string_view b, std::size_t at) {
  return static_cast<std::uint64_t>(u32(b, at)) | (static_cast<std::uint64_t>(u32(b, at + 4)) << 32);
}

bool fits(std::string_view b, std::uint64_t offset, std::uint64_t length) {
  return offset <= b.size() && length <= b.size() - offset;
}

struct DirectoryLocation {
  std::uint64_t entry_count = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

Result<DirectoryLocation> locate_directory(std::string_view b) {
  if (b.size() < kEocdSize) return AppError::import("archive is too short to hold an end of central directory record");
  // The EOCD ends the archive, followed only by its comment (at most 65535 bytes).
  const std::size_t lowest = b.size() - kEocdSize >= 0xFFFF ? b.size() - kEocdSize - 0xFFFF : 0;
  std::size_t eocd = b.size() - kEocdSize;
  while (true) {
    if (u32(b, eocd) == kEocdSignature && eocd + kEocdSize + u16(b, eocd + 20) <= b.size()) break;
    if (eocd == lowest) return AppError::import("end of central directory record not found");
    --eocd;
  }
  DirectoryLocation where{u16(b, eocd + 10), u32(b, eocd + 16), u32(b, eocd + 12)};
  if (u16(b, eocd + 4) != 0 || u16(b, eocd + 6) != 0) {
    return AppError::import("multi-disk archives are not supported");
  }
  if (eocd >= kZip64LocatorSize && u32(b, eocd - kZip64LocatorSize) == kZip64LocatorSignature) {
    const std::uint64_t record = u64(b, eocd - kZip64LocatorSize + 8);
    if (!fits(b, record, kZip64EocdSize) || u32(b, record) != kZip64EocdSignature) {
      return AppError::import("ZIP64 end of central directory record not found");
    }
    where = {u64(b, record + 32), u64(b, record + 48), u64(b, record + 40)};
  }
  if (!fits(b, where.offset, where.size)) return AppError::import("central directory lies outside the archive");
  // Each header takes at least 46 bytes: a count the directory cannot hold is a lie.
  if (where.entry_count > where.size / kDirectoryHeaderSize) {
    return AppError::import("central directory is shorter than its entry count");
  }
  return where;
}

// Applies the ZIP64 extended information field, when present, to the entry.
// Without it, 0xFFFFFFFF values stay as written and the data checks reject
// the entry if they are wrong.
void apply_zip64_extra(std::string_view extra, std::uint32_t raw_uncompressed, std::uint32_t raw_compressed,
                       std::uint32_t raw_offset, ZipEntry& entry) {
  std::size_t at = 0;
  while (at + 4 <= extra.size()) {
    const std::uint16_t tag = u16(extra, at);
    const std::uint16_t size = u16(extra, at + 2);
    if (at + 4 + size > extra.size()) return;  // a torn field ends the list
    if (tag == 0x0001) {
      const std::string_view field = extra.substr(at + 4, size);
      std::size_t next = 0;
      const auto take = [&](std::uint64_t& target) {
        if (next + 8 > field.size()) return false;
        target = u64(field, next);
        next += 8;
        return true;
      };
      if (raw_uncompressed == kZip64Marker32 && !take(entry.uncompressed_size)) return;
      if (raw_compressed == kZip64Marker32 && !take(entry.compressed_size)) return;
      if (raw_offset == kZip64Marker32) take(entry.local_header_offset);
      return;
    }
    at += 4 + size;
  }
}

}  // namespace

Result<ZipArchive> ZipArchive::open(std::string_view bytes) {
  auto where = locate_directory(bytes);
  if (!where) return std::move(where).error();
  std::vector<ZipEntry> entries;
  entries.reserve(static_cast<std::size_t>(where->entry_count));
  std::uint64_t at = where->offset;
  const std::uint64_t end = where->offset + where->size;
  for (std::uint64_t i = 0; i < where->entry_count; ++i) {
    if (at + kDirectoryHeaderSize > end || u32(bytes, at) != kDirectorySignature) {
      return AppError::import("invalid central directory header");
    }
    const std::size_t h = static_cast<std::size_t>(at);
    const std::size_t name_length = u16(bytes, h + 28);
    const std::size_t extra_length = u16(bytes, h + 30);
    const std::size_t comment_length = u16(bytes, h + 32);
    const std::uint64_t record_end = at + kDirectoryHeaderSize + name_length + extra_length + comment_length;
    if (record_end > end) return AppError::import("central directory header runs past the directory");
    ZipEntry entry;
    entry.flags = u16(bytes, h + 8);
    entry.method = u16(bytes, h + 10);
    entry.crc32 = u32(bytes, h + 16);
    const std::uint32_t raw_compressed = u32(bytes, h + 20);
    const std::uint32_t raw_uncompressed = u32(bytes, h + 24);
    const std::uint32_t raw_offset = u32(bytes, h + 42);
    entry.compressed_size = raw_compressed;
    entry.uncompressed_size = raw_uncompressed;
    entry.local_header_offset = raw_offset;
    entry.name.assign(bytes.substr(h + kDirectoryHeaderSize, name_length));
    apply_zip64_extra(bytes.substr(h + kDirectoryHeaderSize + name_length, extra_length), raw_uncompressed,
                      raw_compressed, raw_offset, entry);
    entries.push_back(std::move(entry));
    at = record_end;
  }
  return ZipArchive(bytes, std::move(entries));
}

Result<std::string_view> ZipArchive::compressed_data(const ZipEntry& entry) const {
  const std::uint64_t at = entry.local_header_offset;
  if (!fits(bytes_, at, kLocalHeaderSize) || u32(bytes_, static_cast<std::size_t>(at)) != kLocalSignature) {
    return AppError::import("invalid local file header");
  }
  const std::size_t h = static_cast<std::size_t>(at);
  const std::uint64_t data = at + kLocalHeaderSize + u16(bytes_, h + 26) + u16(bytes_, h + 28);
  if (!fits(bytes_, data, entry.compressed_size)) return AppError::import("entry data lies outside the archive");
  return bytes_.substr(static_cast<std::size_t>(data), static_cast<std::size_t>(entry.compressed_size));
}

}  // namespace brimvale
