/*
 * Answers whether a built-in command may run from a given window and web view, and whether a URL
 * may be opened. The default list is expanded from a static table into one map entry per full
 * command key, so commands are looked up by exact text, while window, web view and URL patterns go
 * through glob_match(). A check first settles whether the module is known, then looks at denials,
 * then at grants, so a matching denial beats a matching grant. The lists are filled in by the
 * constructor and the methods here only read them.
 */
#include "shell/access_list.h"

#include <algorithm>

namespace brimvale {
namespace {

struct ModuleGrants {
  // Plain pointers are enough because the table holds string literals, which live as long as the
  // program.
  const char* module;
  std::vector<const char*> commands;
};

// The default sets of the core modules and of the dialog, opener and process
// extensions. The haptics extension is registered but granted nothing.
const std::vector<ModuleGrants>& granted_commands() {
  // Built on the first call and shared by later ones, so the returned reference stays valid for
  // callers that loop over it.
  static const std::vector<ModuleGrants> table = {
      {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "version", "shell_version"}},
      {"dialog", {"ask", "confirm", "message", "open", "save"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
        "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
        "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
        "text"}},
      {"opener", {"open_url", "reveal_item_in_dir"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
      {"process", {"exit", "restart"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window",
       {"available_monitors", "close", "current_monitor", "cursor_position", "destroy", "get_all_windows",
        "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
        "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
        "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position",
        "outer_size", "primary_monitor", "scale_factor", "set_theme", "theme", "title"}},
  };
  return table;
}

// The grants are alternatives: one that accepts both the window and the web view is enough, but
// two grants that each accept one of them are not.
bool any_grant_matches(const std::vector<AccessGrant>& grants, std::string_view window, std::string_view webview) {
  return std::any_of(grants.begin(), grants.end(), [&](const AccessGrant& g) {
    const bool window_ok =
        std::any_of(g.windows.begin(), g.windows.end(), [&](const std::string& p) { return glob_match(p, window); });
    // The two lists treat empty differently: no web view patterns accepts every web view, while no
    // window patterns accepts no window.
    const bool webview_ok = g.webviews.empty() || std::any_of(g.webviews.begin(), g.webviews.end(), [&](const std::string& p) {
                              return glob_match(p, webview);
                            });
    return window_ok && webview_ok;
  });
}

// "plugin:<module>|<command>" → module, or empty when the key has not that shape.
std::string_view module_of(std::string_view key) {
  constexpr std::string_view prefix = "plugin:";
  if (key.substr(0, prefix.size()) != prefix) return {};
  // For "plugin:dialog|open" the prefix takes 7 characters and the bar is found at 13, so the
  // module is the 6 characters from 7 on, "dialog". The result is a view into key and must not
  // outlive its text.
  const auto bar = key.find('|', prefix.size());
  // A key with nothing after the bar, such as "plugin:dialog|", counts as malformed.
  if (bar == std::string_view::npos || bar + 1 == key.size()) return {};
  return key.substr(prefix.size(), bar - prefix.size());
}

}  // namespace

AccessList::AccessList(std::map<std::string, std::vector<AccessGrant>> allowed,
                       std::map<std::string, std::vector<AccessGrant>> denied, std::vector<std::string> modules,
                       std::vector<std::string> opener_url_patterns)
    : allowed_(std::move(allowed)),
      denied_(std::move(denied)),
      modules_(std::move(modules)),
      opener_url_patterns_(std::move(opener_url_patterns)) {}

AccessList AccessList::application_default() {
  std::map<std::string, std::vector<AccessGrant>> allowed;
  // The empty second list leaves the web view unrestricted.
  const AccessGrant main_window{{"main"}, {}};
  for (const ModuleGrants& m : granted_commands())
    for (const char* command : m.commands)
      allowed[std::string("plugin:") + m.module + "|" + command].push_back(main_window);
  // Two capabilities grant these; identical grants behave as one.
  allowed["plugin:dialog|confirm"].push_back(main_window);
  allowed["plugin:dialog|message"].push_back(main_window);

  std::vector<std::string> modules;
  for (const ModuleGrants& m : granted_commands()) modules.emplace_back(m.module);
  // Listing the module without any grant makes its commands answer NotAllowed instead of NotFound.
  modules.emplace_back("haptics");
  return AccessList(std::move(allowed), {}, std::move(modules), {"mailto:*", "tel:*", "http://*", "https://*"});
}

AccessDecision AccessList::check(std::string_view key, std::string_view window, std::string_view webview) const {
  const std::string_view module = module_of(key);
  if (module.empty() || std::find(modules_.begin(), modules_.end(), module) == modules_.end())
    return AccessDecision::NotFound;
  // The maps are keyed by std::string with the default ordering, so find() needs a real string,
  // not a view.
  const std::string k(key);
  if (auto d = denied_.find(k); d != denied_.end() && any_grant_matches(d->second, window, webview))
    return AccessDecision::NotAllowed;
  auto a = allowed_.find(k);
  // A command missing from a known module ends here as well: "plugin:dialog|nosuch" is NotAllowed,
  // since NotFound depends on the module alone.
  if (a == allowed_.end() || !any_grant_matches(a->second, window, webview)) return AccessDecision::NotAllowed;
  return AccessDecision::Allowed;
}

bool AccessList::opener_url_allowed(std::string_view url) const {
  return std::any_of(opener_url_patterns_.begin(), opener_url_patterns_.end(),
                     [&](const std::string& p) { return glob_match(p, url); });
}

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative matcher with one backtrack point: linear in practice, no recursion.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  // star remembers the latest '*' in the pattern and mark the text position up to which it has
  // swallowed characters. With "a*c" and "abcc" the star first takes nothing, then "b", then "bc"
  // after the first "c" leaves text over, and the last "c" completes the match.
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (star != std::string_view::npos) {
      // On a mismatch the star takes one more character and the pattern resumes right after it.
      // mark only grows, so the loop ends.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The text is used up and trailing stars were skipped as empty runs, so "mailto:*" accepts a
  // bare "mailto:". Any other pattern character left over means no match.
  return p == pattern.size();
}

std::string not_allowed_by_acl_message(std::string_view key) {
  return "Command " + std::string(key) + " not allowed by ACL";
}

std::string command_not_found_message(std::string_view key) { return "Command " + std::string(key) + " not found"; }

}  // namespace brimvale
