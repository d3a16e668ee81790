#include "server/origin_policy.h"

#include <algorithm>

namespace brimvale::cloud {

namespace {

bool is_local_http_origin(std::string_view origin) {
  constexpr std::string_view prefix = "http://127.0.0.1";
  if (!origin.starts_with(prefix)) return false;
  std::string_view rest = origin.substr(prefix.size());
  if (rest.empty()) return true;
  if (rest.front() != ':' || rest.size() < 2 || rest.size() > 6) return false;
  return std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool OriginPolicy::allows_origin(std::string_view origin) const {
  if (is_local_http_origin(origin) || origin == "brimvale://localhost") return true;
  return std::find(extra_.begin(), extra_.end(), origin) != extra_.end();
}

bool OriginPolicy::allows_redirect(std::string_view url) const {
  // Control characters and spaces have no place in an address, and a line
  // break would end the Location header it is sent in.
  if (std::any_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; })) {
    return false;
  }
  // The origin is everything before the first '/', '?' or '#' after "://";
  // userinfo ("host@elsewhere") and backslashes never pass the origin check.
  std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return false;
  std::size_t end = url.find_first_of("/?#\\", scheme_end + 3);
  std::string_view origin = url.substr(0, end);
  if (end != std::string_view::npos && url[end] == '\\') return false;
  return allows_origin(origin);
}

}  // namespace brimvale::cloud
