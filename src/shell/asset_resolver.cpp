/*
 * Turns a request path into an ordered list of table keys and returns the first entry that exists
 * and decompresses. resolve_asset gets the clean path from decode_request_path and passes each
 * candidate key to load, which joins table lookup, decompression and MIME type.
 */
#include "shell/asset_resolver.h"

#include "core/text_format.h"
#include "shell/brotli_decode.h"
#include "shell/mime_types.h"

namespace brimvale {
namespace {

// "%41" → "A"; a "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // The bound admits an escape that ends the string: in "%41" i + 2 is 2, below the size 3,
    // while "%4" fails and is copied.
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = hex_value(s[i + 1]);
      const int lo = hex_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

std::optional<Asset> load(const EmbeddedAssetTable& table, const std::string& key) {
  const auto compressed = table.find(key);
  if (!compressed) return std::nullopt;
  auto bytes = brotli_decompress(*compressed);
  if (!bytes) return std::nullopt;
  // The type follows the key that matched: "/about" found as "/about.html" is typed by the latter.
  return Asset{std::move(*bytes), std::string(mime_type_for(key))};
}

}  // namespace

std::string decode_request_path(std::string_view url_path) {
  // Cutting before decoding keeps an escaped "%3F" in the name.
  url_path = url_path.substr(0, url_path.find_first_of("?#"));
  if (!url_path.empty() && url_path.back() == '/') url_path.remove_suffix(1);
  return to_valid_utf8(percent_decode(url_path));
}

std::optional<Asset> resolve_asset(const EmbeddedAssetTable& table, std::string_view url_path) {
  const std::string path = decode_request_path(url_path);
  std::string name;
  if (path.empty())
    name = "index.html";
  else
    name = path[0] == '/' ? path.substr(1) : path;

  for (const std::string& key : {"/" + name, "/" + name + ".html", "/" + name + "/index.html",
                                 std::string("/index.html")}) {
    if (auto asset = load(table, key)) return asset;
  }
  return std::nullopt;
}

}  // namespace brimvale
