/*
 * Maps an Authorization header to a Caller in steps: an empty header or the publishable key is
 * anonymous, and another bearer token gets the kind its verification yields.
 */
#include "context/caller.h"

#include "common/time_text.h"

namespace brimvale::cloud {

Caller identify_caller(const JwtCodec& jwt, std::string_view authorization, std::string_view publishable_key) {
  Caller caller;
  if (authorization.empty()) return caller;
  constexpr std::string_view bearer = "Bearer ";
  // The length test comes first because std::equal reads seven characters of the header. The
  // scheme matches in any letter case, `bearer` too.
  if (authorization.size() < bearer.size() ||
      !std::equal(bearer.begin(), bearer.end(), authorization.begin(),
                  [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
    caller.kind = Caller::Kind::bad_token;
    return caller;
  }
  std::string_view token = authorization.substr(bearer.size());
  if (token == publishable_key) return caller;
  VerifiedToken verified = jwt.verify(token, now_unix_seconds());
  switch (verified.check) {
    case TokenCheck::valid:
      caller.kind = Caller::Kind::user;
      caller.claims = std::move(verified.claims);
      break;
    case TokenCheck::expired:
      caller.kind = Caller::Kind::expired_token;
      break;
    case TokenCheck::invalid:
      caller.kind = Caller::Kind::bad_token;
      break;
  }
  return caller;
}

}  // namespace brimvale::cloud
