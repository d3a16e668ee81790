#include <gtest/gtest.h>

#include <zlib.h>

#include "alog/alog_reader.h"
#include "alog/file_io.h"
#include "alog/zip_archive.h"
#include "alog/zip_entry_reader.h"
#include "fixture_path.h"

namespace brimvale {
namespace {

std::string fixture_bytes(const std::string& name) {
  auto bytes = read_whole_file(alog_fixture(name));
  EXPECT_TRUE(bytes.ok()) << name;
  return bytes.ok() ? *bytes : std::string();
}

// Every archive below was written by 7zz, zip or (Zstandard) zstd plus a
// hand-made directory; each holds a copy of a committed .alog fixture.
TEST(ZipReading, EveryMethodGivesBackTheEntry) {
  struct Case {
    const char* archive;
    const char* source;
    std::uint16_t method;
  } const cases[] = {
      {"method_stored.zip", "artisan_roast.alog", 0},
      {"method_deflate.zip", "artisan_roast.alog", 8},
      {"method_deflate64.zip", "long_distance.alog", 9},
      {"method_bzip2.zip", "artisan_roast.alog", 12},
      {"method_lzma.zip", "artisan_roast.alog", 14},
      {"method_zstd.zip", "artisan_roast.alog", 93},
      {"method_xz.zip", "artisan_roast.alog", 95},
      {"method_ppmd.zip", "artisan_roast.alog", 98},
      {"zip64_tool.zip", "artisan_roast.alog", 8},
      {"zip64_directory.zip", "artisan_roast.alog", 8},
      {"data_descriptor.zip", "artisan_roast.alog", 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    const std::string bytes = fixture_bytes(c.archive);
    auto archive = ZipArchive::open(bytes);
    ASSERT_TRUE(archive.ok()) << archive.error().message();
    ASSERT_EQ(archive->entries().size(), 1u);
    EXPECT_EQ(archive->entries()[0].method, c.method);
    const auto text = read_alog_text(bytes);
    ASSERT_TRUE(text.ok()) << text.error().message();
    EXPECT_EQ(text.value(), fixture_bytes(c.source));
  }
}

// Without distances beyond 32 KiB plain zlib would decode the fixture too,
// and the Deflate64 path would go untested.
TEST(ZipReading, Deflate64FixtureNeedsTheLargeWindow) {
  const std::string bytes = fixture_bytes("method_deflate64.zip");
  auto archive = ZipArchive::open(bytes);
  ASSERT_TRUE(archive.ok());
  auto data = open_zip_entry(*archive, archive->entries()[0]);
  ASSERT_TRUE(data.ok());
  z_stream z{};
  ASSERT_EQ(inflateInit2(&z, -MAX_WBITS), Z_OK);
  std::string out(archive->entries()[0].uncompressed_size, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data->data()));
  z.avail_in = static_cast<uInt>(data->size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_DATA_ERROR);
  inflateEnd(&z);
}

TEST(ZipReading, PicksTheFirstRoastLogInDirectoryOrder) {
  struct Case {
    const char* archive;
    const char* title;
  } const cases[] = {
      {"readme_then_upper_alog.zip", "'title': 'first'"},
      {"json_then_alog.zip", "\"title\": \"json entry\""},
      // Local headers hold first.alog first; the directory lists second.alog first.
      {"directory_order.zip", "'title': 'second'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    const auto text = read_alog_text(fixture_bytes(c.archive));
    ASSERT_TRUE(text.ok()) << text.error().message();
    EXPECT_NE(text->find(c.title), std::string::npos) << text.value();
  }
}

TEST(ZipReading, FailureTexts) {
  struct Case {
    const char* archive;
    const char* message_start;
  } const cases[] = {
      {"empty.zip", "Failed to read .alog: No .alog or .json file found inside ZIP archive"},
      {"only_notes.zip", "Failed to read .alog: No .alog or .json file found inside ZIP archive"},
      {"garbage_after_pk.zip", "Failed to read .alog: Invalid ZIP archive: "},
      {"encrypted_zipcrypto.zip", "Failed to read .alog: Cannot read ZIP entry: entry is encrypted"},
      {"encrypted_aes.zip", "Failed to read .alog: Cannot read ZIP entry: entry is encrypted"},
      {"unsupported_method.zip", "Failed to read .alog: Cannot read ZIP entry: unsupported compression method 6"},
      {"bad_crc.zip", "Failed to read .alog: Cannot decompress ZIP entry: CRC-32 check failed"},
      {"not_utf8_entry.zip", "Failed to read .alog: Cannot decompress ZIP entry: entry is not valid UTF-8 text"},
      {"declares_300_mib.zip", "Failed to read .alog: Cannot decompress ZIP entry: entry declares 314572800 bytes"},
      {"inflates_past_declared.zip",
       "Failed to read .alog: Cannot decompress ZIP entry: entry is larger than its declared size"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    const auto text = read_alog_text(fixture_bytes(c.archive));
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error().kind(), AppError::Kind::Import);
    EXPECT_EQ(text.error().message().rfind(c.message_start, 0), 0u) << text.error().message();
  }
}

TEST(ZipReading, EntryWithByteOrderMarkKeepsItAndFailsAsJson) {
  const auto text = read_alog_text(fixture_bytes("bom_entry.zip"));
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text->rfind("\xEF\xBB\xBF", 0), 0u);
  const auto r = read_alog_file(alog_fixture("bom_entry.zip"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message().rfind("JSON parse error: ", 0), 0u);
}

TEST(ZipReading, NameOfALogWithoutTitleIsTheArchivesName) {
  const auto r = read_alog_file(alog_fixture("untitled_archive.zip"));
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(r->name, "untitled_archive");
}

TEST(ZipEntryReader, SizeCapAppliesBeforeDecompression) {
  const std::string bytes = fixture_bytes("method_deflate.zip");
  auto archive = ZipArchive::open(bytes);
  ASSERT_TRUE(archive.ok());
  const ZipEntry& entry = archive->entries()[0];
  auto data = open_zip_entry(*archive, entry);
  ASSERT_TRUE(data.ok());
  EXPECT_TRUE(decompress_zip_entry(entry, *data, entry.uncompressed_size).ok());
  EXPECT_FALSE(decompress_zip_entry(entry, *data, entry.uncompressed_size - 1).ok());
}

}  // namespace
}  // namespace brimvale
