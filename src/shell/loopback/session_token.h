#pragma once
// The per-launch secret that admits a page to the loopback bridge: 256 bits
// from the kernel's CSPRNG, written as 64 lower-case hex digits. The page
// receives it in the URL fragment (never sent to the server in a request
// line) and presents it as the WebSocket subprotocol "brimvale.<token>".

#include <optional>
#include <string>
#include <string_view>

namespace brimvale {

inline constexpr std::string_view subprotocol_prefix = "brimvale.";

// A fresh token; aborts the process if the kernel cannot supply randomness
// (running without a secret would leave the bridge open).
std::string new_session_token();

// Equal without an early exit, so the time taken does not tell how many
// leading characters of a guess were right.
bool tokens_equal(std::string_view expected, std::string_view presented);

// The offered subprotocol carrying the right token, from a
// Sec-WebSocket-Protocol header value (a comma-separated list); nullopt when
// none does.
std::optional<std::string> matching_subprotocol(std::string_view header_value, std::string_view token);

}  // namespace brimvale
