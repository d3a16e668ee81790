#include "server/origin_policy.h"

#include <gtest/gtest.h>

namespace brimvale::cloud {
namespace {

TEST(OriginPolicy, InterfaceOriginsAndAddedOnesOnly) {
  OriginPolicy policy({"https://roast.example"});
  const std::pair<const char*, bool> origins[] = {
      {"http://127.0.0.1", true},          {"http://127.0.0.1:1430", true},
      {"http://127.0.0.1:65535", true},    {"brimvale://localhost", true},
      {"https://roast.example", true},     {"http://127.0.0.1:", false},
      {"http://127.0.0.1:1430x", false},   {"http://127.0.0.1.evil.example", false},
      {"http://localhost:1430", false},    {"https://127.0.0.1:1430", false},
      {"null", false},                     {"https://roast.example.evil", false},
  };
  for (auto [origin, allowed] : origins) {
    SCOPED_TRACE(origin);
    EXPECT_EQ(policy.allows_origin(origin), allowed);
  }
}

TEST(OriginPolicy, ResetLinksReturnOnlyToAllowedAddresses) {
  OriginPolicy policy({});
  const std::pair<const char*, bool> urls[] = {
      {"http://127.0.0.1:1430/", true},
      {"http://127.0.0.1:1430/#/reset", true},
      {"http://127.0.0.1:1430?x=1", true},
      {"brimvale://localhost/", true},
      {"http://127.0.0.1@evil.example/", false},
      {"http://127.0.0.1:1430@evil.example/", false},
      {"http://127.0.0.1\\@evil.example/", false},
      {"http://127.0.0.1.evil.example/", false},
      {"https://evil.example/?next=http://127.0.0.1/", false},
      {"//evil.example", false},
      {"javascript:alert(1)", false},
      // Anything that could end the Location header or hide in it.
      {"http://127.0.0.1:1430/\r\nSet-Cookie: a=1", false},
      {"http://127.0.0.1:1430/\nx", false},
      {"http://127.0.0.1:1430/ x", false},
      {"http://127.0.0.1:1430/\tx", false},
      {"http://127.0.0.1:1430/\x7f", false},
      {"http://127.0.0.1:1430\r\n/", false},
  };
  for (auto [url, allowed] : urls) {
    SCOPED_TRACE(url);
    EXPECT_EQ(policy.allows_redirect(url), allowed);
  }
}

}  // namespace
}  // namespace brimvale::cloud
