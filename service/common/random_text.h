#pragma once

#include <string>
#include <string_view>

namespace brimvale::cloud {

// Random version-4 UUID text (libsodium's CSPRNG).
std::string new_uuid();
// `bytes` random bytes as lower-case hex.
std::string random_hex(std::size_t bytes);
// SHA-256 of `text` as lower-case hex: how refresh and recovery tokens are stored.
std::string sha256_hex(std::string_view text);
// HMAC-SHA-256 of `text` under `key` as lower-case hex.
std::string hmac_sha256_hex(std::string_view key, std::string_view text);
// Compares two texts in time independent of where they differ.
bool equal_in_constant_time(std::string_view a, std::string_view b);

}  // namespace brimvale::cloud
