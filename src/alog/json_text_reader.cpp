#include "alog/json_text_reader.h"

#include <algorithm>
#include <string>

namespace brimvale {

namespace {

// The deepest nesting of arrays and objects, strings skipped.
int nesting_depth(std::string_view text) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

// "[json.exception.parse_error.101] parse error at ..." -> "parse error at ...".
std::string reader_message(const char* what) {
  std::string text = what;
  if (!text.empty() && text[0] == '[') {
    const std::size_t close = text.find("] ");
    if (close != std::string::npos) text.erase(0, close + 2);
  }
  return text;
}

}  // namespace

Result<nlohmann::json> read_json_text(std::string_view text) {
  // JSON text carries no byte-order mark (RFC 8259, section 8.1) and the
  // reader would skip one silently, so it is refused here. Plain files lose
  // theirs before this point; a ZIP entry's text is taken unchanged.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") return AppError::import("byte-order mark at line 1, column 1");
  if (nesting_depth(text) > kMaxJsonNesting) {
    return AppError::import("nesting deeper than " + std::to_string(kMaxJsonNesting) + " levels");
  }
  // The reader reports failures by exception; it is turned into a value here.
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return AppError::import(reader_message(e.what()));
  }
}

}  // namespace brimvale
