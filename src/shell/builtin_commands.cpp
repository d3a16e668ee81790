/*
 * Splits a command key into module and command, runs the matching branch and answers with JSON
 * text or an error. BuiltinCommands::call reads its arguments through member and string_member, so
 * a missing or mistyped one shows up as null or nullopt and the branch picks a default or an
 * error. Work for the host goes through ShellHooks, each hook tested before use. The subscription
 * map, shared by listen, unlisten, request_close and forget_listeners, is touched only under
 * listeners_mutex_.
 */
#include "shell/builtin_commands.h"

#include <cstring>
#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/app_handle.h"
#include "ipc/json_writer.h"
#include "shell/app_context.h"
#include "shell/desktop_handlers.h"
#include "shell/platform_dirs.h"

namespace brimvale {
namespace {

// CallOutcome::value is given JSON text, so a plain string must first get its quotes and escapes
// here; numbers and "null" go in as they are.
std::string json_string(std::string_view s) {
  JsonWriter w;
  w.value(s);
  return w.take();
}

// The result points into args and is valid only as long as args is. Arguments that are not an
// object look the same as a missing key.
const nlohmann::json* member(const nlohmann::json& args, const char* key) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

// Nothing is converted: a number under key counts as missing.
std::optional<std::string> string_member(const nlohmann::json& args, const char* key) {
  const nlohmann::json* m = member(args, key);
  if (m == nullptr || !m->is_string()) return std::nullopt;
  return m->get<std::string>();
}

CallOutcome unsupported(std::string_view key) {
  return CallOutcome::error_text(std::string(key) + " is not supported by this shell");
}

}  // namespace

ResolvedDirectory resolve_directory(const ApplicationContext& context, std::int64_t code) {
  const std::string& id = context.config.identifier;
  std::optional<std::filesystem::path> dir;
  switch (code) {
    case 2: dir = user_cache_dir(); break;   // cache
    case 3: dir = user_config_dir(); break;  // config
    case 4:                                  // data
    case 5: dir = user_data_dir(); break;    // local data
    case 12: {                               // temporary folder
      // The error_code overload reports failure without throwing; dir then stays empty and ends in
      // the "cannot resolve" text below.
      std::error_code ec;
      auto tmp = std::filesystem::temp_directory_path(ec);
      if (!ec) dir = tmp;
      break;
    }
    // The assignment is tested before *dir is used, since the lookup can come back empty. With
    // "/home/u/.config" and the identifier "org.example.app", code 13 gives
    // "/home/u/.config/org.example.app".
    case 13: if ((dir = user_config_dir())) *dir /= id; break;  // application config
    case 14:                                                     // application data
    case 15: if ((dir = user_data_dir())) *dir /= id; break;    // application local data
    case 16: if ((dir = user_cache_dir())) *dir /= id; break;   // application cache
    case 21: dir = home_dir(); break;                            // home
    default:
      return {false, "unsupported directory code " + std::to_string(code)};
  }
  if (!dir) return {false, "cannot resolve directory code " + std::to_string(code)};
  return {true, dir->string()};
}

void BuiltinCommands::call(std::string_view key, const nlohmann::json& args, const ShellHooks& hooks,
                           OnceAnswer answer) {
  const auto bar = key.find('|');
  // Relies on the "plugin:" prefix and the bar being present. In "plugin:event|listen" the bar is
  // at 12, so module is the 12 - 7 = 5 characters from 7 and command starts at 13.
  const std::string_view module = key.substr(std::strlen("plugin:"), bar - std::strlen("plugin:"));
  const std::string_view command = key.substr(bar + 1);

  if (module == "event") {
    if (command == "listen") {
      // Every event reaches the page and its bridge routes by name; the
      // names are kept only to know whether the page guards closing.
      std::lock_guard lock(listeners_mutex_);
      // Ids are not reused after forget_listeners, which clears the map but not the counter, so a
      // late unlisten from an old page cannot remove a new page's subscription.
      const std::uint64_t id = next_listener_id_++;
      listeners_.emplace(id, string_member(args, "event").value_or(""));
      return void(answer(CallOutcome::value(std::to_string(id))));
    }
    if (command == "unlisten") {
      // An unknown or missing id is not an error; the answer is null either way.
      if (const nlohmann::json* id = member(args, "eventId"); id != nullptr && id->is_number_unsigned()) {
        std::lock_guard lock(listeners_mutex_);
        listeners_.erase(id->get<std::uint64_t>());
      }
      return void(answer(CallOutcome::value("null")));
    }
    if (command == "emit" || command == "emit_to") {
      const auto event = string_member(args, "event");
      if (!event || event->empty()) return void(answer(CallOutcome::error_text("missing event name")));
      const nlohmann::json* payload = member(args, "payload");
      // The sink takes the payload as JSON text, so the parsed value is written out again; an
      // absent one becomes null.
      events_.emit(*event, payload ? to_json_text(*payload) : "null");
      return void(answer(CallOutcome::value("null")));
    }
  } else if (module == "app") {
    if (command == "name") return void(answer(CallOutcome::value(json_string(context_.config.product_name))));
    if (command == "version") return void(answer(CallOutcome::value(json_string(context_.config.version))));
    if (command == "identifier") return void(answer(CallOutcome::value(json_string(context_.config.identifier))));
  } else if (module == "path") {
    if (command == "resolve_directory") {
      const nlohmann::json* code = member(args, "directory");
      if (code == nullptr || !code->is_number_integer())
        return void(answer(CallOutcome::error_text("missing or invalid directory code")));
      ResolvedDirectory dir = resolve_directory(context_, code->get<std::int64_t>());
      if (!dir.ok) return void(answer(CallOutcome::error_text(dir.path_or_error)));
      std::filesystem::path result(dir.path_or_error);
      if (auto sub = string_member(args, "path"); sub && !sub->empty()) result /= *sub;
      return void(answer(CallOutcome::value(json_string(result.string()))));
    }
  } else if (module == "process") {
    if (command == "exit") {
      if (!hooks.quit) return void(answer(CallOutcome::error_text(std::string(key) + " is not available")));
      const nlohmann::json* code = member(args, "code");
      const int exit_code = code != nullptr && code->is_number_integer() ? code->get<int>() : 0;
      // Answer first: the hook ends the application, and a reply sent after it could come too
      // late.
      answer(CallOutcome::value("null"));
      return hooks.quit(exit_code);
    }
    if (command == "restart") {
      if (!hooks.restart) return void(answer(CallOutcome::error_text(std::string(key) + " is not available")));
      answer(CallOutcome::value("null"));
      return hooks.restart();
    }
  } else if (module == "window") {
    if (command == "set_theme") {
      const auto theme = string_member(args, "value");
      // A missing theme reaches the hook as "". Without a hook the call still answers null, unlike
      // exit and restart, which report an error.
      if (hooks.set_theme) hooks.set_theme(theme.value_or(""));
      return void(answer(CallOutcome::value("null")));
    }
    if (command == "close" || command == "destroy") {
      // The one window closing ends the application.
      if (!hooks.quit) return void(answer(CallOutcome::error_text(std::string(key) + " is not available")));
      answer(CallOutcome::value("null"));
      // The short circuit matters: "destroy" never asks the page, which is how a page that listens
      // for the close event can finish closing. For "close", true means the event went out and
      // quitting waits for that later call.
      if (command == "close" && request_close()) return;
      return hooks.quit(0);
    }
  } else if (module == "menu") {
    if (!hooks.set_app_menu)
      return void(answer(CallOutcome::error_text(std::string(key) + " is not supported in browser mode")));
    if (command == "new") {
      auto created = menus_.create(args);
      // The menu store returns either an error text or the result, so the error alternative is
      // ruled out before std::get.
      if (auto* error = std::get_if<std::string>(&created)) return void(answer(CallOutcome::error_text(*error)));
      return void(answer(CallOutcome::value(std::to_string(std::get<std::uint32_t>(created)))));
    }
    if (command == "set_as_app_menu") {
      auto menu = menus_.menu(args);
      if (auto* error = std::get_if<std::string>(&menu)) return void(answer(CallOutcome::error_text(*error)));
      hooks.set_app_menu(std::get<MenuEntry>(std::move(menu)));
      return void(answer(CallOutcome::value("null")));
    }
  } else if (module == "dialog") {
    if (!hooks.dialog)
      return void(answer(CallOutcome::error_text(std::string(key) + " is not supported in browser mode")));
    // The lambda holds its own copy of answer because the handler may call it after this function
    // has returned. Command names are left to the handler to check.
    return hooks.dialog(std::string(command), args, [answer](CallOutcome outcome) { answer(std::move(outcome)); });
  } else if (module == "opener") {
    if (command == "open_url") {
      const auto url = string_member(args, "url");
      if (!url) return void(answer(CallOutcome::error_text("missing url")));
      if (!context_.access_list.opener_url_allowed(*url))
        return void(answer(CallOutcome::error_text("Not allowed to open url " + *url)));
      const std::string failure = open_with_default_handler(*url);
      if (!failure.empty()) return void(answer(CallOutcome::error_text(failure)));
      return void(answer(CallOutcome::value("null")));
    }
    if (command == "reveal_item_in_dir") {
      // {paths: [..]}, or {path} from older callers; every one is shown.
      std::vector<std::string> paths;
      // An array under "paths" wins even when it holds no strings: "path" is then ignored and the
      // call ends in "missing path".
      if (const nlohmann::json* list = member(args, "paths"); list != nullptr && list->is_array()) {
        for (const nlohmann::json& p : *list)
          if (p.is_string()) paths.push_back(p.get<std::string>());
      } else if (auto path = string_member(args, "path")) {
        paths.push_back(*path);
      }
      if (paths.empty()) return void(answer(CallOutcome::error_text("missing path")));
      for (const std::string& path : paths) {
        const std::string failure = reveal_in_file_manager(path);
        // The first failure ends the loop; items before it have already been shown.
        if (!failure.empty()) return void(answer(CallOutcome::error_text(failure)));
      }
      return void(answer(CallOutcome::value("null")));
    }
  }
  answer(unsupported(key));
}

// One event may be subscribed under several ids, so after one unlisten another entry can still
// make this true.
bool BuiltinCommands::page_listens(std::string_view event) const {
  std::lock_guard lock(listeners_mutex_);
  for (const auto& [id, name] : listeners_)
    if (name == event) return true;
  return false;
}

bool BuiltinCommands::request_close() {
  if (!page_listens(kCloseRequestedEvent)) return false;
  // page_listens has released the mutex by now, so a delivery that leads back into listen or
  // unlisten on this thread does not deadlock.
  events_.emit(kCloseRequestedEvent, "null");
  return true;
}

void BuiltinCommands::forget_listeners() {
  std::lock_guard lock(listeners_mutex_);
  listeners_.clear();
}

}  // namespace brimvale
