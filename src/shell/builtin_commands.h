#pragma once
// The shell's own built-in commands ("plugin:<module>|<command>") that the
// page uses, after they passed the access check: event subscription and
// emission, path lookup, process exit and restart, window theme, close and
// destroy, the application menu and dialogs (through the transport), the
// opener and the application's name/version/identifier. Every other granted
// command answers "<key> is not supported by this shell".
//
// Closing: while the page listens for "window:close-requested", a close
// request (the window's close button, plugin:window|close) only emits that
// event; the window goes when the page calls plugin:window|destroy. A page
// that does not listen cannot hold the window open.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "shell/app_menu.h"
#include "shell/once_answer.h"
#include "shell/shell_core.h"

namespace brimvale {

class EventSink;

// What the transport and run() provide; any member may be empty.
struct ShellHooks {
  std::function<void(int exit_code)> quit;
  std::function<void()> restart;
  DialogHandler dialog;
  std::function<void(std::string theme)> set_theme;
  std::function<void(MenuEntry menu)> set_app_menu;
};

inline constexpr std::string_view kCloseRequestedEvent = "window:close-requested";
inline constexpr std::string_view kMenuItemClickEvent = "menu:item-click";

class BuiltinCommands {
 public:
  BuiltinCommands(const ApplicationContext& context, EventSink& events) : context_(context), events_(events) {}

  // Runs one allowed call; answer is called exactly once (dialogs answer
  // later, from the transport's thread).
  void call(std::string_view key, const nlohmann::json& args, const ShellHooks& hooks, OnceAnswer answer);

  // A close request from outside the page: true when the page was asked
  // (the window must stay until it answers), false when nobody listens.
  bool request_close();
  // A new page has loaded: the old page's subscriptions are gone.
  void forget_listeners();

 private:
  bool page_listens(std::string_view event) const;

  const ApplicationContext& context_;
  EventSink& events_;
  MenuResources menus_;
  mutable std::mutex listeners_mutex_;
  std::map<std::uint64_t, std::string> listeners_;  // subscription id -> event name; guarded
  std::uint64_t next_listener_id_ = 1;              // guarded by listeners_mutex_
};

// The folder of a directory code of plugin:path|resolve_directory
// (12 = the temporary folder), or the failure text.
struct ResolvedDirectory {
  bool ok = false;
  std::string path_or_error;
};
ResolvedDirectory resolve_directory(const ApplicationContext& context, std::int64_t code);

}  // namespace brimvale
