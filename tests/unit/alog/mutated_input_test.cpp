// Seeded random mutations of the committed fixtures through the whole read:
// ZIP reading, conversion, JSON reading and parsing. The same property as
// the fuzz targets (no crash, no hang, output within the size cap), kept in
// the ordinary test run.
#include <gtest/gtest.h>

#include <random>

#include "alog/alog_parser.h"
#include "alog/alog_reader.h"
#include "alog/file_io.h"
#include "ipc/json_text_reader.h"
#include "alog/literal_converters.h"
#include "alog/zip_entry_reader.h"
#include "fixture_path.h"

namespace brimvale {
namespace {

std::string mutate(std::string bytes, std::mt19937& rng) {
  const int edits = 1 + static_cast<int>(rng() % 8);
  for (int e = 0; e < edits && !bytes.empty(); ++e) {
    const std::size_t at = rng() % bytes.size();
    switch (rng() % 4) {
      case 0: bytes[at] = static_cast<char>(rng()); break;
      case 1: bytes[at] = static_cast<char>(bytes[at] ^ (1 << (rng() % 8))); break;
      case 2: bytes.erase(at, 1 + rng() % 16); break;
      default: bytes.insert(at, std::string(1 + rng() % 4, static_cast<char>(rng()))); break;
    }
  }
  return bytes;
}

TEST(MutatedInput, NeverCrashesTheReader) {
  const char* fixtures[] = {"artisan_roast.alog", "json_syntax.alog",  "method_deflate.zip",
                            "method_deflate64.zip", "method_bzip2.zip", "method_lzma.zip",
                            "method_xz.zip",        "method_ppmd.zip",  "method_zstd.zip",
                            "zip64_directory.zip",  "data_descriptor.zip"};
  std::mt19937 rng(20240611);
  testing::internal::CaptureStderr();
  int imported = 0;
  for (const char* name : fixtures) {
    auto original = read_whole_file(alog_fixture(name));
    ASSERT_TRUE(original.ok()) << name;
    for (int round = 0; round < 60; ++round) {
      const std::string bytes = mutate(original.value(), rng);
      const auto text = read_alog_text(bytes);
      if (!text.ok()) continue;
      ASSERT_LE(text.value().size(), kMaxZipEntryBytes);
      const auto value = read_json_text(python_literal_to_json(text.value()));
      if (!value.ok()) continue;
      const auto parsed = parse_alog(value.value(), name);
      if (parsed.ok()) {
        ++imported;
        EXPECT_EQ(parsed.value().point_count, parsed.value().curve_points.size());
      }
    }
  }
  testing::internal::GetCapturedStderr();
  EXPECT_GT(imported, 0);  // the mutations also reach the parser
}

}  // namespace
}  // namespace brimvale
