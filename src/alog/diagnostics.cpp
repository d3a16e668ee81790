/*
 * Formats small pieces of message text and sends finished lines to standard error.
 */
#include "alog/diagnostics.h"

#include <cmath>
#include <cstdio>

#include "core/text_format.h"

namespace brimvale {

void write_diagnostic(std::string_view line) {
  std::string whole(line);
  whole += '\n';
  std::fwrite(whole.data(), 1, whole.size(), stderr);
}

std::string diagnostic_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += debug_quote(items[i]);
  }
  out += ']';
  return out;
}

std::string plain_number(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  std::string text = format_display_float(v);
  // "12.0" becomes "12", while "12.5" stays. The size test comes first because the offset size() -
  // 2 would wrap around on a shorter text.
  if (text.size() > 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
  return text;
}

}  // namespace brimvale
