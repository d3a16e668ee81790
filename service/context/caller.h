#pragma once

#include <string>
#include <string_view>

#include "context/jwt_codec.h"

namespace brimvale::cloud {

// Who sent a request, from its `Authorization: Bearer …` only: the publishable
// key (or nothing) is anonymous; a user token must verify.
struct Caller {
  enum class Kind { anonymous, user, expired_token, bad_token };
  Kind kind = Kind::anonymous;
  AccessClaims claims;  // for `user`

  bool is_user() const { return kind == Kind::user; }
};

Caller identify_caller(const JwtCodec& jwt, std::string_view authorization, std::string_view publishable_key);

}  // namespace brimvale::cloud
