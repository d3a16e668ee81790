#pragma once

#include <string_view>

namespace brimvale {

// The content type served for a file by its extension (case-insensitive):
// "text/html" for .html, "text/javascript" for .js (web views refuse module
// scripts under other types), "application/octet-stream" when unknown.
std::string_view mime_type_for(std::string_view file_name);

}  // namespace brimvale
