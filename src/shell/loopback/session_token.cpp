/*
 * Makes the session token and checks what a page presents against it. matching_subprotocol splits
 * the header value into items, strips the prefix and hands the rest to tokens_equal. No state is
 * kept here: the caller holds the token and passes it in.
 */
#include "shell/loopback/session_token.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace brimvale {

std::string new_session_token() {
  std::array<unsigned char, 32> bytes{};
  std::size_t filled = 0;
  // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop resumes
  // at filled until all 32 are there.
  while (filled < bytes.size()) {
    ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "brimvale: no randomness for the session token: %s\n", std::strerror(errno));
      std::exit(101);
    }
    filled += static_cast<std::size_t>(n);
  }
  static constexpr char digits[] = "0123456789abcdef";
  std::string token;
  token.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    // High half first: the byte 0x3a becomes "3a".
    token += digits[b >> 4];
    token += digits[b & 0x0f];
  }
  return token;
}

bool tokens_equal(std::string_view expected, std::string_view presented) {
  // The length is public (always 64); only the content must not leak.
  if (expected.size() != presented.size()) return false;
  // Gathers the differing bits of all positions; a bit once set is not cleared by equal characters
  // later on.
  unsigned char difference = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    difference |= static_cast<unsigned char>(expected[i] ^ presented[i]);
  }
  return difference == 0;
}

std::optional<std::string> matching_subprotocol(std::string_view header_value, std::string_view token) {
  std::optional<std::string> match;
  while (!header_value.empty()) {
    std::size_t comma = header_value.find(',');
    std::string_view item = header_value.substr(0, comma);
    // Without a comma the rest becomes empty and this is the last round. "a, brimvale.x" yields
    // "a", then " brimvale.x", whose leading space is trimmed next.
    header_value = comma == std::string_view::npos ? std::string_view{} : header_value.substr(comma + 1);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    if (item.substr(0, subprotocol_prefix.size()) != subprotocol_prefix) continue;
    // Every offer is compared, so a match does not end the loop early.
    if (tokens_equal(token, item.substr(subprotocol_prefix.size())) && !match) match = std::string(item);
  }
  return match;
}

}  // namespace brimvale
