/*
 * Signs access claims into an HS256 token and turns a token back into claims, both with secret_.
 * verify fills the claims only after signature, algorithm, subject and audience have passed and an
 * expiry could be read, so each early return leaves them unfilled.
 */
#include "context/jwt_codec.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include <jwt.h>

namespace brimvale::cloud {

namespace {
using JwtPtr = std::unique_ptr<jwt_t, decltype(&jwt_free)>;

const unsigned char* key_bytes(const std::string& secret) {
  return reinterpret_cast<const unsigned char*>(secret.data());
}
}  // namespace

std::string JwtCodec::sign(const AccessClaims& claims) const {
  jwt_t* raw = nullptr;
  if (jwt_new(&raw) != 0) throw std::runtime_error("jwt_new failed");
  // Owns the token from here on, so the throws below free it.
  JwtPtr token(raw, jwt_free);
  jwt_add_grant(raw, "sub", claims.sub.c_str());
  jwt_add_grant(raw, "aud", "authenticated");
  jwt_add_grant(raw, "role", claims.role.c_str());
  jwt_add_grant(raw, "email", claims.email.c_str());
  jwt_add_grant(raw, "session_id", claims.session_id.c_str());
  jwt_add_grant_int(raw, "iat", static_cast<long>(claims.iat));
  jwt_add_grant_int(raw, "exp", static_cast<long>(claims.exp));
  if (jwt_set_alg(raw, JWT_ALG_HS256, key_bytes(secret_), static_cast<int>(secret_.size())) != 0) {
    throw std::runtime_error("jwt_set_alg failed");
  }
  char* encoded = jwt_encode_str(raw);
  if (!encoded) throw std::runtime_error("jwt_encode_str failed");
  // The encoded text is a C allocation, copied here before std::free releases it.
  std::string text(encoded);
  std::free(encoded);
  return text;
}

VerifiedToken JwtCodec::verify(std::string_view token, std::int64_t now_s) const {
  VerifiedToken result;
  if (token.empty() || token.size() > 8192) return result;
  std::string text(token);
  jwt_t* raw = nullptr;
  // jwt_decode checks the signature against the key for the header's
  // algorithm; the algorithm itself is checked below (no "none", no others).
  if (jwt_decode(&raw, text.c_str(), key_bytes(secret_), static_cast<int>(secret_.size())) != 0 || !raw) {
    return result;
  }
  JwtPtr decoded(raw, jwt_free);
  if (jwt_get_alg(raw) != JWT_ALG_HS256) return result;
  const char* sub = jwt_get_grant(raw, "sub");
  const char* aud = jwt_get_grant(raw, "aud");
  if (!sub || !*sub || !aud || std::string_view(aud) != "authenticated") return result;
  // jwt_get_grant_int returns 0 for a missing grant and reports it through errno alone, so errno
  // is cleared first.
  errno = 0;
  long exp = jwt_get_grant_int(raw, "exp");
  if (errno != 0) return result;
  const char* email = jwt_get_grant(raw, "email");
  const char* session = jwt_get_grant(raw, "session_id");
  const char* role = jwt_get_grant(raw, "role");
  // The grant pointers belong to the decoded token, so the texts are copied before it is freed on
  // return.
  result.claims.sub = sub;
  result.claims.email = email ? email : "";
  result.claims.session_id = session ? session : "";
  result.claims.role = role ? role : "";
  result.claims.exp = exp;
  result.claims.iat = jwt_get_grant_int(raw, "iat");
  // A token ends at its exp second: with exp 1000, now 999 is valid and 1000 is expired. An
  // expired token carries its claims too.
  result.check = exp <= now_s ? TokenCheck::expired : TokenCheck::valid;
  return result;
}

}  // namespace brimvale::cloud
