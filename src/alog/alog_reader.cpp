/*
 * Gets the text of a roast log out of a file and carries it through to the parser. read_alog_file
 * loads the bytes, read_alog_text chooses between plain text and a ZIP entry, and the result is
 * converted from Python-literal form to JSON, read and given to parse_alog. The first step that
 * fails ends the chain with an import error.
 */
#include "alog/alog_reader.h"

#include "alog/alog_parser.h"
#include "alog/file_io.h"
#include "alog/literal_converters.h"
#include "alog/zip_archive.h"
#include "alog/zip_entry_reader.h"
#include "core/text_format.h"
#include "core/utf8.h"
#include "ipc/json_text_reader.h"
#include "runtime/blocking_pool.h"

namespace brimvale {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool names_roast_log(const std::string& name) {
  const auto ends_with = [&](std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
      char c = name[name.size() - suffix.size() + i];
      // Only the name is folded to lower case, so suffixes must be passed in lower case:
      // "Roast.ALOG" matches ".alog".
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != suffix[i]) return false;
    }
    return true;
  };
  return ends_with(".alog") || ends_with(".json");
}

AppError failed_to_read(const std::string& message) { return AppError::import("Failed to read .alog: " + message); }

Result<std::string> read_zip_text(std::string_view content) {
  auto archive = ZipArchive::open(content);
  if (!archive) return failed_to_read("Invalid ZIP archive: " + archive.error().message());
  const ZipEntry* roast_log = nullptr;
  for (const auto& entry : archive->entries()) {
    if (names_roast_log(entry.name)) {
      roast_log = &entry;
      break;
    }
  }
  if (roast_log == nullptr) return failed_to_read("No .alog or .json file found inside ZIP archive");
  auto compressed = open_zip_entry(*archive, *roast_log);
  if (!compressed) return failed_to_read("Cannot read ZIP entry: " + compressed.error().message());
  auto text = decompress_zip_entry(*roast_log, *compressed);
  if (!text) return failed_to_read("Cannot decompress ZIP entry: " + text.error().message());
  // Plain content has invalid UTF-8 replaced, but a ZIP entry is refused for it.
  if (!is_valid_utf8(*text)) return failed_to_read("Cannot decompress ZIP entry: entry is not valid UTF-8 text");
  return text;
}

}  // namespace

Result<std::string> read_alog_text(std::string_view content) {
  // The size test comes first, so content shorter than two bytes is not indexed and counts as
  // plain text.
  if (content.size() >= 2 && content[0] == 'P' && content[1] == 'K') return read_zip_text(content);
  std::string text = is_valid_utf8(content) ? std::string(content) : to_valid_utf8(content);
  // Repeated marks are counted first and erased in one go. start moves only past a full match, so
  // it cannot pass the end of the text.
  std::size_t start = 0;
  while (text.compare(start, kByteOrderMark.size(), kByteOrderMark) == 0) start += kByteOrderMark.size();
  text.erase(0, start);
  return text;
}

Result<ImportResult> read_alog_file(const std::string& path) {
  auto content = read_whole_file(path);
  if (!content) return AppError::import("Cannot read file " + path + ": " + content.error().message());
  auto text = read_alog_text(*content);
  if (!text) return std::move(text).error();
  // text owns its characters, so dropping the bytes here leaves it intact.
  content = std::string();  // the raw bytes are no longer needed
  auto value = read_json_text(python_literal_to_json(*text));
  if (!value) return AppError::import("JSON parse error: " + value.error().message());
  return parse_alog(*value, path);
}

Result<ImportResult> parse_on_blocking_pool(const std::string& path) {
  // The path is captured by value, so the job does not depend on the caller's string.
  auto joined = run_blocking([path] { return read_alog_file(path); });
  if (!joined.ok()) return AppError::import("Task join error: " + joined.join_error);
  // Past the join check, the job's own Result is handed on, which may still be an import error.
  return std::move(*joined.value);
}

}  // namespace brimvale
