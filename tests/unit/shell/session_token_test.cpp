/*
 * Checks the session token from creation to use: its form and freshness, the comparison of two
 * tokens, and the search for it in a list of WebSocket subprotocols.
 */
#include "shell/loopback/session_token.h"

#include <set>

#include <gtest/gtest.h>

namespace brimvale {
namespace {

TEST(SessionToken, IsSixtyFourLowerHexDigitsAndFreshEachTime) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string token = new_session_token();
    ASSERT_EQ(token.size(), 64u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    seen.insert(token);
  }
  // The set drops duplicates, so 50 entries mean that no token came twice.
  EXPECT_EQ(seen.size(), 50u);
}

TEST(SessionToken, ComparesWholeTokens) {
  const std::string token(64, 'a');
  EXPECT_TRUE(tokens_equal(token, token));
  // The unequal tokens are one character too short, one too long, or differ in just the last or
  // the first place, so a comparison that stops early or skips an end would fail.
  EXPECT_FALSE(tokens_equal(token, std::string(63, 'a')));
  EXPECT_FALSE(tokens_equal(token, token + "a"));
  EXPECT_FALSE(tokens_equal(token, std::string(63, 'a') + "b"));
  EXPECT_FALSE(tokens_equal(token, "b" + std::string(63, 'a')));
  EXPECT_FALSE(tokens_equal(token, ""));
}

TEST(SessionToken, FindsTheSubprotocolCarryingTheToken) {
  const std::string token = new_session_token();
  const std::string good = "brimvale." + token;
  struct Case {
    std::string header;
    std::optional<std::string> expected;
  };
  // An entry matches as a whole, after the blanks around it are trimmed, and by exact case:
  // substr(1) leaves 63 digits and the added "0" makes 65, and both are turned down.
  const Case cases[] = {
      {good, good},
      {"chat, " + good, good},
      {" \t" + good + " ,other", good},
      {"", std::nullopt},
      {"brimvale.", std::nullopt},
      {token, std::nullopt},
      {"brimvale." + token.substr(1), std::nullopt},
      {"brimvale." + token + "0", std::nullopt},
      {"Brimvale." + token, std::nullopt},
      {"xbrimvale." + token, std::nullopt},
      {"brimvale." + std::string(64, '0') + ", chat", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    EXPECT_EQ(matching_subprotocol(c.header, token), c.expected);
  }
}

}  // namespace
}  // namespace brimvale
