/*
 * Runs the Deflate64 decoder on a hand-made block, on a real stream taken from a ZIP fixture, on
 * damaged variants and on random bytes. The second argument caps the output size, and exceeding it
 * is an error rather than a shortened result.
 */
#include "alog/deflate64.h"

#include <gtest/gtest.h>

#include <random>

#include "alog/file_io.h"
#include "alog/zip_archive.h"
#include "fixture_path.h"

namespace brimvale {
namespace {

TEST(InflateDeflate64, StoredBlock) {
  // 0x01 marks a final stored block; then come length 5 and its complement 0xFFFA, low byte first.
  // The explicit count of 5 keeps the zero byte in the string.
  const std::string stored = std::string("\x01\x05\x00\xFA\xFF", 5) + "hello";
  const auto out = inflate_deflate64(stored, 100);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out.value(), "hello");
}

TEST(InflateDeflate64, FailsOnBrokenOrOversizedStreams) {
  auto bytes = read_whole_file(alog_fixture("method_deflate64.zip"));
  ASSERT_TRUE(bytes.ok());
  auto archive = ZipArchive::open(*bytes);
  ASSERT_TRUE(archive.ok());
  const ZipEntry& entry = archive->entries()[0];
  const auto data = archive->compressed_data(entry);
  ASSERT_TRUE(data.ok());
  const std::string_view stream = data.value();

  // The intact stream passes at exactly its own size, so the case one byte short fails because of
  // the limit alone.
  ASSERT_TRUE(inflate_deflate64(stream, entry.uncompressed_size).ok());
  struct Case {
    const char* name;
    std::string_view input;
    std::size_t limit;
    const char* message;
  } const cases[] = {
      {"cut in half", stream.substr(0, stream.size() / 2), entry.uncompressed_size,
       "invalid Deflate64 data: unexpected end of data"},
      {"limit one byte short", stream, entry.uncompressed_size - 1,
       "invalid Deflate64 data: output exceeds the size limit"},
      {"empty", std::string_view(), 100, "invalid Deflate64 data: unexpected end of data"},
      {"block type 3", std::string_view("\x07", 1), 100, "invalid Deflate64 data: invalid block type"},
      {"bad stored length", std::string_view("\x01\x05\x00\x00\x00", 5), 100,
       "invalid Deflate64 data: stored block length does not match its complement"},
  };
  // For the invalid block type, 0x07 is binary 111: the final bit, then type bits 11, which is 3.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = inflate_deflate64(c.input, c.limit);
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().message(), c.message);
  }
}

TEST(InflateDeflate64, RandomInputNeverOverrunsTheLimit) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(1234);
  for (int round = 0; round < 2000; ++round) {
    std::string input(1 + rng() % 200, '\0');
    for (char& c : input) c = static_cast<char>(rng());
    const auto out = inflate_deflate64(input, 4096);
    // An error is an acceptable outcome for random bytes; only returned output is checked against
    // the cap.
    if (out.ok()) EXPECT_LE(out.value().size(), 4096u);
  }
}

}  // namespace
}  // namespace brimvale
