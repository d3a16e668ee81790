// libFuzzer target: any text through the roast-log converters, the JSON
// reader and the parser, as an imported file's text goes. Checks that
// nothing crashes or hangs, and that the export converter's output of valid
// JSON reads back to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "alog/alog_parser.h"
#include "ipc/json_text_reader.h"
#include "alog/literal_converters.h"
#include "alog/name_text.h"

using namespace brimvale;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  decode_unicode_escapes(text);
  const auto value = read_json_text(python_literal_to_json(text));
  if (value.ok()) {
    const auto parsed = parse_alog(value.value(), "fuzz.alog");
    if (parsed.ok() && parsed.value().point_count != parsed.value().curve_points.size()) std::abort();
  }
  if (const auto json = read_json_text(text); json.ok()) {
    const auto back = read_json_text(python_literal_to_json(json_to_python_literal(text)));
    if (!back.ok() || back.value() != json.value()) std::abort();
  }
  return 0;
}
