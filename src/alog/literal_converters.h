#pragma once
// The two single-pass rewriters between a roast log's Python-literal text
// (what the originating program's repr() writes) and JSON text. They rewrite
// strings and the words True/False/None, copy everything else, and never
// fail: whatever they leave invalid, the JSON reader rejects.

#include <string>
#include <string_view>

namespace brimvale {

// .alog text to JSON text. Python strings in either quote style become JSON
// strings (\' unescaped, \xNN, \UXXXXXXXX, \a, \v and octal escapes written as
// \u escapes, unknown escapes kept as a literal backslash), so every file
// repr() writes reads back. True/False/None become true/false/null when no
// word character follows.
std::string python_literal_to_json(std::string_view text);

// JSON text to .alog text: strings in single quotes, true/false/null as
// True/False/None when they stand alone.
std::string json_to_python_literal(std::string_view text);

}  // namespace brimvale
