#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brimvale {

// Decompresses one whole Brotli (RFC 7932) stream; nullopt when it is
// damaged, truncated or followed by extra bytes.
std::optional<std::string> brotli_decompress(std::string_view compressed);

}  // namespace brimvale
