#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brimvale::cloud {

struct AccessClaims {
  std::string sub;  // user id
  std::string email;
  std::string session_id;
  std::string role = "authenticated";
  std::int64_t iat = 0;
  std::int64_t exp = 0;
};

enum class TokenCheck { valid, expired, invalid };

struct VerifiedToken {
  TokenCheck check = TokenCheck::invalid;
  AccessClaims claims;  // set when valid
};

// HS256 access tokens (libjwt). Verification accepts only HS256 with this
// secret, audience "authenticated" and a subject; anything else is invalid.
class JwtCodec {
 public:
  explicit JwtCodec(std::string secret) : secret_(std::move(secret)) {}
  std::string sign(const AccessClaims& claims) const;
  VerifiedToken verify(std::string_view token, std::int64_t now_s) const;

 private:
  std::string secret_;
};

}  // namespace brimvale::cloud
