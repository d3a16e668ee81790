#pragma once
// Text helpers for names read from a roast log: the title and roaster type
// (\uXXXX sequences left in the text) and extra-device names ("{3}" stands
// for event-type name 3).

#include <string>
#include <string_view>
#include <vector>

namespace brimvale {

// Replaces each \uXXXX (four ASCII hex digits, or "+" and three) that names a
// Unicode scalar value by that character; anything else stays as written.
std::string decode_unicode_escapes(std::string_view text);

// For i = 0, 1, ... replaces every "{i}" by type_names[i], in that order, so a
// replacement is itself subject to the later rounds. A name that would grow
// beyond 4 KiB keeps the text of the last round that fitted.
std::string substitute_placeholders(std::string_view name, const std::vector<std::string>& type_names);

}  // namespace brimvale
