#pragma once
// ShellCore: everything of the shell that does not depend on how the page is
// reached. It turns one call message into one reply, hands events to the
// transport as envelopes, checks built-in commands against the access list
// and looks up the embedded files.
//
// Wire forms (texts):
//   call   {"id":n,"cmd":"<name>","args":{...}}
//   reply  {"id":n,"ok":true,"value":<json>} | {"id":n,"ok":false,"error":<json>}
//   event  {"event":"<name>","id":<n>,"payload":<json>}

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/app_handle.h"
#include "ipc/call_outcome.h"
#include "shell/asset.h"

namespace brimvale {

class ManagedObjects;
struct ApplicationContext;
struct CallArgs;
class ShellCoreImpl;
struct MenuEntry;

// Shows one native dialog for a `plugin:dialog|<command>` call. command is
// "open", "save", "message", "confirm" or "ask"; args is the call's argument
// object. answer must be called exactly once, from any thread (an answer
// function dropped unanswered rejects the call).
using DialogHandler =
    std::function<void(std::string command, const nlohmann::json& args, std::function<void(CallOutcome)> answer)>;

// The command dispatcher: runs the call of one of the back end's own commands
// and answers its outcome, or nullopt when the name is none of them.
using InvokeHandler = std::function<std::optional<CallOutcome>(std::string_view command, const CallArgs& args,
                                                               const AppHandle& app, const ManagedObjects& managed)>;

class ShellCore {
 public:
  // The application's context (configuration, access list, embedded files)
  // and an empty registry of managed objects; run() and the test fixture
  // fill the registry and install the dispatcher.
  ShellCore();
  explicit ShellCore(ApplicationContext context);
  ~ShellCore();  // waits for calls in flight
  ShellCore(const ShellCore&) = delete;
  ShellCore& operator=(const ShellCore&) = delete;

  // One call message in; reply is invoked exactly once. A call that never
  // blocks (a malformed message, a refused or memory-only built-in, a
  // command the dispatcher marks) is answered inside handle_message, on the
  // transport's thread; every other call from a pool thread. A message that
  // is not valid JSON or lacks id/cmd gets an error reply (id null when it
  // has none): never a crash.
  void handle_message(std::string message, std::function<void(std::string)> reply);

  // Where event envelopes go. Invoked on the emitting thread, so events of
  // one thread arrive in emission order. Until a listener is set, events are
  // dropped. A burst of events (a replay's points due at once) goes to
  // burst_listener in one call when given, else one envelope at a time.
  void set_event_listener(std::function<void(std::string envelope)> listener,
                          std::function<void(std::vector<std::string>& envelopes)> burst_listener = {});

  // The embedded file for a URL path ("/", "/assets/x.js", "/settings/"),
  // with the fallbacks; nullopt when there is none.
  std::optional<Asset> resolve_asset(std::string_view url_path) const;

  // Hooks a transport provides. Without a quit handler, process exit and
  // window close answer an error; without a dialog handler, dialog calls
  // answer "plugin:dialog|<command> is not supported in browser mode";
  // without a theme handler, plugin:window|set_theme is accepted and does
  // nothing (the page themes itself). run() provides restart.
  void set_quit_handler(std::function<void(int exit_code)> quit);
  void set_restart_handler(std::function<void()> restart);
  void set_dialog_handler(DialogHandler handler);
  void set_theme_handler(std::function<void(std::string theme)> set_theme);
  // Installs the page's application menu (plugin:menu|set_as_app_menu);
  // without one, the menu commands answer
  // "plugin:menu|<command> is not supported in browser mode".
  void set_menu_handler(std::function<void(MenuEntry menu)> set_app_menu);

  // The window's close button: true when the page was asked through
  // "window:close-requested" (the window stays until it calls
  // plugin:window|destroy), false when the page does not guard closing.
  bool request_close();
  // An item of the application menu was chosen: "menu:item-click" with its id.
  void menu_activated(std::string_view id);
  // A new page has loaded; the subscriptions of the old one are gone.
  void page_loaded();

  // never_blocks names the dispatcher's commands that only touch memory:
  // they are answered on the transport's thread.
  void set_invoke_handler(InvokeHandler handler, std::function<bool(std::string_view command)> never_blocks = {});

  // The handle commands and worker threads emit events through.
  AppHandle app_handle() const;
  // Emits one event (payload is JSON text) like a command would.
  void emit_event(std::string_view event, std::string payload_json);

  ManagedObjects& managed();
  const ApplicationContext& context() const;

 private:
  std::unique_ptr<ShellCoreImpl> impl_;
};

}  // namespace brimvale
