#pragma once
// AccessList: which of the shell's built-in commands ("plugin:<module>|<command>")
// the page may call, from which window. The back end's own 30 commands are not
// subject to it.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace brimvale {

// One grant of a command: the windows (glob patterns) and web views (empty:
// any) it applies to.
struct AccessGrant {
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
};

enum class AccessDecision {
  Allowed,
  NotAllowed,  // "Command {} not allowed by ACL"
  NotFound,    // "Command {} not found": no built-in module of that name
};

class AccessList {
 public:
  AccessList(std::map<std::string, std::vector<AccessGrant>> allowed,
             std::map<std::string, std::vector<AccessGrant>> denied, std::vector<std::string> modules,
             std::vector<std::string> opener_url_patterns);

  // The resolved list of the application: 100 commands granted to window
  // "main", nothing denied, opener URLs limited to mailto/tel/http/https.
  static AccessList application_default();

  // key is the whole command key, e.g. "plugin:dialog|open".
  AccessDecision check(std::string_view key, std::string_view window, std::string_view webview) const;

  // Whether plugin:opener|open_url may open url (a trailing "*" in a pattern
  // matches any rest of the text).
  bool opener_url_allowed(std::string_view url) const;

  const std::map<std::string, std::vector<AccessGrant>>& allowed() const { return allowed_; }

 private:
  std::map<std::string, std::vector<AccessGrant>> allowed_;
  std::map<std::string, std::vector<AccessGrant>> denied_;
  std::vector<std::string> modules_;  // built-in modules the shell knows
  std::vector<std::string> opener_url_patterns_;
};

// "*" matches any run of characters, "?" any one character.
bool glob_match(std::string_view pattern, std::string_view text);

// The texts of a refused built-in call.
std::string not_allowed_by_acl_message(std::string_view key);
std::string command_not_found_message(std::string_view key);

}  // namespace brimvale
