/*
 * Finds a content type by cutting a file name down to its lower-cased extension and scanning a
 * fixed table for it.
 */
#include "shell/mime_types.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace brimvale {
namespace {

struct MimeType {
  std::string_view extension;
  std::string_view type;
};

// Extensions must be written in lower case and without the dot, since only the file name's side is
// lowered. The views point at string literals, so a returned type stays valid for the whole run.
constexpr MimeType kTypes[] = {
    {"html", "text/html"},        {"htm", "text/html"},          {"js", "text/javascript"},
    {"mjs", "text/javascript"},   {"css", "text/css"},           {"svg", "image/svg+xml"},
    {"woff2", "font/woff2"},      {"woff", "font/woff"},         {"ttf", "font/ttf"},
    {"otf", "font/otf"},          {"mp3", "audio/mpeg"},         {"wav", "audio/wav"},
    {"ogg", "audio/ogg"},         {"png", "image/png"},          {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},       {"gif", "image/gif"},          {"webp", "image/webp"},
    {"ico", "image/x-icon"},      {"json", "application/json"},  {"map", "application/json"},
    {"webmanifest", "application/manifest+json"},                {"wasm", "application/wasm"},
    {"txt", "text/plain"},        {"mp4", "video/mp4"},
};

}  // namespace

std::string_view mime_type_for(std::string_view file_name) {
  const auto slash = file_name.find_last_of('/');
  // Folders go first, so that a dot in one is not taken for an extension: "v1.2/readme" leaves
  // "readme", which has none.
  const std::string_view base = slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
  const auto dot = base.find_last_of('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  // "app.min.JS" gives "JS", then "js". A name ending in a dot gives an empty extension, which
  // matches no entry.
  std::string ext(base.substr(dot + 1));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const MimeType& m : kTypes)
    if (m.extension == ext) return m.type;
  return "application/octet-stream";
}

}  // namespace brimvale
