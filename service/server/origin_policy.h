#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brimvale::cloud {

// The interface's origins: http://127.0.0.1 on any port, brimvale://localhost,
// and the origins added with --allow-origin. Used for CORS, for the realtime
// upgrade's Origin, and for the return addresses of reset links (so a link can
// never send a token to a foreign site).
class OriginPolicy {
 public:
  explicit OriginPolicy(std::vector<std::string> extra_origins) : extra_(std::move(extra_origins)) {}
  bool allows_origin(std::string_view origin) const;
  // A full URL whose origin is allowed (path, query and fragment free), with
  // no control characters or spaces anywhere.
  bool allows_redirect(std::string_view url) const;

 private:
  std::vector<std::string> extra_;
};

}  // namespace brimvale::cloud
