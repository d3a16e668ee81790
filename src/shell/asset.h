#pragma once
// Asset: one embedded front-end file, decompressed, with its MIME type.

#include <string>

namespace brimvale {

struct Asset {
  std::string bytes;
  std::string mime_type;  // e.g. "text/html", "text/javascript"
};

}  // namespace brimvale
