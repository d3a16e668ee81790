#pragma once

#include <string>
#include <string_view>

namespace brimvale::cloud {

// Argon2id (libsodium crypto_pwhash_str, interactive limits).
std::string hash_password(std::string_view password);
bool password_matches(std::string_view stored_hash, std::string_view password);

}  // namespace brimvale::cloud
