#include "context/jwt_codec.h"

#include <gtest/gtest.h>

namespace brimvale::cloud {
namespace {

constexpr std::int64_t now = 1'800'000'000;

AccessClaims claims() {
  AccessClaims c;
  c.sub = "11111111-2222-4333-8444-555555555555";
  c.email = "op@example.com";
  c.session_id = "s1";
  c.iat = now;
  c.exp = now + 3600;
  return c;
}

TEST(JwtCodec, SignedTokensVerifyWithTheirClaims) {
  JwtCodec codec(std::string(64, 'k'));
  VerifiedToken verified = codec.verify(codec.sign(claims()), now);
  ASSERT_EQ(verified.check, TokenCheck::valid);
  EXPECT_EQ(verified.claims.sub, claims().sub);
  EXPECT_EQ(verified.claims.email, "op@example.com");
  EXPECT_EQ(verified.claims.session_id, "s1");
  EXPECT_EQ(verified.claims.exp, now + 3600);
}

TEST(JwtCodec, ExpiredTamperedAndForeignTokensFail) {
  JwtCodec codec(std::string(64, 'k'));
  std::string token = codec.sign(claims());
  EXPECT_EQ(codec.verify(token, now + 3600).check, TokenCheck::expired);

  JwtCodec other(std::string(64, 'x'));
  EXPECT_EQ(other.verify(token, now).check, TokenCheck::invalid);

  std::string tampered = token;
  tampered[tampered.size() - 3] = tampered[tampered.size() - 3] == 'A' ? 'B' : 'A';
  EXPECT_EQ(codec.verify(tampered, now).check, TokenCheck::invalid);

  // {"alg":"none"} with the same claims and no signature.
  std::string payload = token.substr(token.find('.') + 1, token.rfind('.') - token.find('.') - 1);
  EXPECT_EQ(codec.verify("eyJhbGciOiJub25lIiwidHlwIjoiSldUIn0." + payload + ".", now).check, TokenCheck::invalid);
  for (const char* junk : {"", "a", "a.b", "a.b.c", "...."}) {
    EXPECT_EQ(codec.verify(junk, now).check, TokenCheck::invalid) << junk;
  }
}

}  // namespace
}  // namespace brimvale::cloud
