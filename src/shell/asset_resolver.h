#pragma once
// Looks up an embedded front-end file for a request path, with the fallbacks
// that let a reload on any path start the interface:
//   1. drop any query or fragment, remove one trailing "/", decode
//      percent-escapes (invalid UTF-8 becomes U+FFFD);
//   2. name = the path without its leading "/", or "index.html" when empty;
//   3. try "/<name>", "/<name>.html", "/<name>/index.html", "/index.html".
// An entry that fails to decompress counts as missing. Nothing is cached:
// each request decompresses its file.

#include <optional>
#include <string>
#include <string_view>

#include "assets/embedded_asset_table.h"
#include "shell/asset.h"

namespace brimvale {

std::optional<Asset> resolve_asset(const EmbeddedAssetTable& table, std::string_view url_path);

// Step 1 alone: the decoded path.
std::string decode_request_path(std::string_view url_path);

}  // namespace brimvale
