#include "alog/libarchive_decoder.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace brimvale {

namespace {

void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

constexpr std::uint16_t kLzma = 14;

// ZIP LZMA data (APPNOTE 5.8.8) starts with a 2-byte version, a 2-byte
// properties size (5) and the properties: one byte lc/lp/pb and the 4-byte
// dictionary size, which the decoder allocates up front. A crafted header
// can ask for 4 GiB; no back-reference can reach further than the entry's
// own size, so the dictionary is cut to that (at least 4 KiB) and decoding
// is unchanged.
void clamp_lzma_dictionary(std::string& archive_bytes, std::size_t data_start, std::uint64_t uncompressed_size) {
  if (archive_bytes.size() < data_start + 9 || archive_bytes[data_start + 2] != 5 || archive_bytes[data_start + 3] != 0) {
    return;  // not the layout above: the decoder reports it
  }
  const std::size_t at = data_start + 5;
  std::uint32_t dictionary = 0;
  for (int i = 3; i >= 0; --i) dictionary = (dictionary << 8) | static_cast<unsigned char>(archive_bytes[at + i]);
  const std::uint64_t needed = uncompressed_size < 4096 ? 4096 : uncompressed_size;
  if (dictionary <= needed) return;
  const auto clamped = static_cast<std::uint32_t>(needed);
  for (int i = 0; i < 4; ++i) archive_bytes[at + i] = static_cast<char>((clamped >> (8 * i)) & 0xFF);
}

// libarchive walks an archive by its local headers and picks entries its own
// way, so it is handed a one-entry archive: a fresh local file header (layout
// in zip_archive.cpp) with the sizes and CRC from the central directory,
// followed by the entry's data.
std::string one_entry_archive(const ZipEntry& entry, std::string_view compressed) {
  static constexpr std::string_view kName = "entry";
  std::string out;
  out.reserve(30 + kName.size() + compressed.size());
  put32(out, 0x04034b50);
  put16(out, 63);  // version needed: 6.3, the methods above
  // Keep bit 1 (LZMA end-of-stream marker) and bit 11 (UTF-8 name); drop
  // encryption and the data descriptor: sizes are known.
  put16(out, entry.flags & ~0x0009u);
  put16(out, entry.method);
  put16(out, 0);
  put16(out, 0);
  put32(out, entry.crc32);
  put32(out, static_cast<std::uint32_t>(compressed.size()));
  put32(out, static_cast<std::uint32_t>(entry.uncompressed_size));
  put16(out, kName.size());
  put16(out, 0);
  out += kName;
  const std::size_t data_start = out.size();
  out += compressed;
  if (entry.method == kLzma) clamp_lzma_dictionary(out, data_start, entry.uncompressed_size);
  return out;
}

struct ArchiveFree {
  void operator()(archive* a) const { archive_read_free(a); }
};

AppError archive_failure(archive* a, const char* what) {
  const char* text = archive_error_string(a);
  return AppError::import(std::string(what) + ": " + (text != nullptr ? text : "unknown error"));
}

}  // namespace

bool libarchive_decodes(std::uint16_t method) {
  return method == 12 || method == 14 || method == 93 || method == 95 || method == 98;
}

Result<std::string> decompress_with_libarchive(const ZipEntry& entry, std::string_view compressed,
                                               std::size_t max_output) {
  // The local header has 32-bit size fields; the caller has capped the
  // uncompressed size well below that.
  if (compressed.size() > 0xFFFFFFFFu) return AppError::import("compressed entry is too large");
  const std::string archive_bytes = one_entry_archive(entry, compressed);
  std::unique_ptr<archive, ArchiveFree> a(archive_read_new());
  if (!a) return AppError::import("cannot start the decompressor");
  archive_read_support_format_zip_streamable(a.get());
  if (archive_read_open_memory(a.get(), archive_bytes.data(), archive_bytes.size()) != ARCHIVE_OK) {
    return archive_failure(a.get(), "cannot open entry");
  }
  archive_entry* header = nullptr;
  if (archive_read_next_header(a.get(), &header) < ARCHIVE_WARN) return archive_failure(a.get(), "cannot open entry");

  std::string out;
  char chunk[64 * 1024];
  while (true) {
    const la_ssize_t n = archive_read_data(a.get(), chunk, sizeof chunk);
    if (n == 0) break;
    if (n < 0) return archive_failure(a.get(), "corrupt data");
    if (static_cast<std::size_t>(n) > max_output - out.size()) {
      return AppError::import("entry is larger than its declared size");
    }
    out.append(chunk, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace brimvale
