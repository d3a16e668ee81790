/*
 * Turns one archive entry into checked bytes in two steps. open_zip_entry refuses entries that
 * cannot be read and returns a view of the compressed data; decompress_zip_entry then picks a
 * decoder by method and checks the size and CRC-32 of the result. The second step does not repeat
 * the encryption and method checks, so call the first one before it.
 */
#include "alog/zip_entry_reader.h"

#include <zlib.h>

#include <algorithm>

#include "alog/deflate64.h"
#include "alog/libarchive_decoder.h"

namespace brimvale {

namespace {

constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflate = 8;
constexpr std::uint16_t kDeflate64 = 9;

Result<std::string> inflate_raw(std::string_view input, std::size_t max_output) {
  z_stream z{};
  // Negative window bits select raw deflate without zlib header or trailer, the form ZIP stores.
  // No checksum is verified here; that is left to the CRC-32 test in decompress_zip_entry.
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return AppError::import("cannot start the deflate decoder");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  std::string out;
  char chunk[64 * 1024];
  int status = Z_OK;
  // avail_in is 32-bit: feed the input in slices.
  std::size_t fed = 0;
  while (status != Z_STREAM_END) {
    // Refill only once the previous slice is used up, because next_in is overwritten. An input of
    // 2.5 GiB goes in as slices of 1, 1 and 0.5 GiB.
    if (z.avail_in == 0 && fed < input.size()) {
      const std::size_t slice = std::min<std::size_t>(input.size() - fed, 1u << 30);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data() + fed));
      z.avail_in = static_cast<uInt>(slice);
      fed += slice;
    }
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    status = inflate(&z, Z_NO_FLUSH);
    const std::size_t produced = sizeof chunk - z.avail_out;
    // out never grows past max_output, so the subtraction cannot wrap. With a declared size of
    // 100, a first chunk of 65536 bytes fails here before anything is appended.
    if (produced > max_output - out.size()) {
      inflateEnd(&z);
      return AppError::import("entry is larger than its declared size");
    }
    out.append(chunk, produced);
    // Z_BUF_ERROR only says that no progress was possible. It is final once no input is left, as
    // with empty or truncated data; otherwise the loop goes on.
    if (status == Z_BUF_ERROR && z.avail_in == 0 && fed == input.size()) {
      inflateEnd(&z);
      return AppError::import("invalid deflate data: unexpected end of data");
    }
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
      const std::string reason = z.msg != nullptr ? z.msg : "corrupt stream";
      inflateEnd(&z);
      return AppError::import("invalid deflate data: " + reason);
    }
  }
  inflateEnd(&z);
  return out;
}

}  // namespace

Result<std::string_view> open_zip_entry(const ZipArchive& archive, const ZipEntry& entry) {
  if (entry.encrypted()) return AppError::import("entry is encrypted; encrypted entries are not supported");
  if (entry.method != kStored && entry.method != kDeflate && entry.method != kDeflate64 &&
      !libarchive_decodes(entry.method)) {
    return AppError::import("unsupported compression method " + std::to_string(entry.method));
  }
  return archive.compressed_data(entry);
}

Result<std::string> decompress_zip_entry(const ZipEntry& entry, std::string_view compressed,
                                         std::uint64_t max_bytes) {
  if (entry.uncompressed_size > max_bytes) {
    return AppError::import("entry declares " + std::to_string(entry.uncompressed_size) +
                            " bytes, more than the limit of " + std::to_string(max_bytes));
  }
  const auto limit = static_cast<std::size_t>(entry.uncompressed_size);
  Result<std::string> out = std::string();
  switch (entry.method) {
    case kStored:
      if (compressed.size() != entry.uncompressed_size) {
        return AppError::import("stored entry size does not match its declared size");
      }
      out = std::string(compressed);
      break;
    case kDeflate:
      out = inflate_raw(compressed, limit);
      break;
    case kDeflate64:
      out = inflate_deflate64(compressed, limit);
      break;
    default:
      out = decompress_with_libarchive(entry, compressed, limit);
      break;
  }
  if (!out) return out;
  if (out->size() != entry.uncompressed_size) return AppError::import("entry is shorter than its declared size");
  const uLong crc = crc32_z(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(out->data()), out->size());
  if (crc != entry.crc32) return AppError::import("CRC-32 check failed");
  return out;
}

}  // namespace brimvale
