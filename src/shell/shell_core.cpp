#include "shell/shell_core.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "assets/embedded_assets.h"
#include "ipc/arguments.h"
#include "ipc/json_writer.h"
#include "runtime/task_pool.h"
#include "shell/access_list.h"
#include "shell/app_context.h"
#include "shell/asset_resolver.h"
#include "shell/builtin_commands.h"
#include "shell/event_hub.h"
#include "shell/managed_objects.h"
#include "shell/message_envelope.h"
#include "shell/once_answer.h"

namespace brimvale {

// The one window; every call comes from it.
constexpr std::string_view kWindowLabel = "main";

// Messages up to this size are read on the transport's thread, to see
// whether the call can be answered there.
constexpr std::size_t kReadOnCallerLimit = 16 * 1024;

// Built-ins answered on the transport's thread: they only touch memory, or
// hand their work to the transport's own thread (theme, menu). Dialogs,
// the opener (it starts a process), paths (they look at the file system)
// and quitting stay on the pool.
constexpr std::string_view kBuiltinsThatNeverBlock[] = {
    "plugin:event|listen", "plugin:event|unlisten",  "plugin:event|emit",       "plugin:event|emit_to",
    "plugin:app|name",     "plugin:app|version",     "plugin:app|identifier",   "plugin:window|set_theme",
    "plugin:menu|new",     "plugin:menu|set_as_app_menu",
};

class ShellCoreImpl {
 public:
  explicit ShellCoreImpl(ApplicationContext context)
      : context_(std::move(context)), events_(std::make_shared<EventHub>()), builtins_(context_, *events_) {}

  // Runs one call on this thread and answers it; never throws.
  void run(CallMessage call, const OnceAnswer& answer);
  void call_builtin(const std::string& key, const nlohmann::json& args, OnceAnswer answer);
  bool never_blocks(const CallMessage& call) const;

  ShellHooks hooks() const {
    std::lock_guard lock(mutex_);
    return hooks_;
  }
  InvokeHandler invoke_handler() const {
    std::lock_guard lock(mutex_);
    return invoke_;
  }

  ApplicationContext context_;
  ManagedObjects managed_;
  std::shared_ptr<EventHub> events_;
  BuiltinCommands builtins_;

  mutable std::mutex mutex_;  // guards hooks_, invoke_ and never_blocks_
  ShellHooks hooks_;
  InvokeHandler invoke_;
  std::function<bool(std::string_view command)> never_blocks_;

  // Declared last: destroyed first, so calls in flight finish while the
  // members above still exist.
  TaskPool pool_;
};

void ShellCoreImpl::call_builtin(const std::string& key, const nlohmann::json& args, OnceAnswer answer) {
  switch (context_.access_list.check(key, kWindowLabel, kWindowLabel)) {
    case AccessDecision::NotFound:
      return void(answer(CallOutcome::error_text(command_not_found_message(key))));
    case AccessDecision::NotAllowed:
      return void(answer(CallOutcome::error_text(not_allowed_by_acl_message(key))));
    case AccessDecision::Allowed:
      return builtins_.call(key, args, hooks(), std::move(answer));
  }
}

void ShellCoreImpl::run(CallMessage call, const OnceAnswer& answer) {
  try {
    if (!call.ok()) return void(answer(CallOutcome::error_text(call.error)));
    if (call.command.rfind("plugin:", 0) == 0) return call_builtin(call.command, call.args, answer);

    InvokeHandler invoke = invoke_handler();
    CallArgs args;
    args.json = std::move(call.args);
    std::optional<CallOutcome> outcome;
    if (invoke) outcome = invoke(call.command, args, AppHandle(events_), managed_);
    if (!outcome) return void(answer(CallOutcome::error_text(command_not_found_message(call.command))));
    answer(std::move(*outcome));
  } catch (const std::exception& e) {
    // A defect in a body must not take the process or other calls down.
    answer(CallOutcome::error_text("Command " + call.command + " failed unexpectedly: " + e.what()));
  } catch (...) {
    answer(CallOutcome::error_text("Command " + call.command + " failed unexpectedly (unknown cause)"));
  }
}

bool ShellCoreImpl::never_blocks(const CallMessage& call) const {
  if (!call.ok()) return true;
  if (call.command.rfind("plugin:", 0) == 0) {
    // Refused by the access list, or one of the built-ins that only touch
    // memory or hand work to the transport's own thread.
    if (context_.access_list.check(call.command, kWindowLabel, kWindowLabel) != AccessDecision::Allowed) return true;
    return std::find(std::begin(kBuiltinsThatNeverBlock), std::end(kBuiltinsThatNeverBlock), call.command) !=
           std::end(kBuiltinsThatNeverBlock);
  }
  std::lock_guard lock(mutex_);
  return never_blocks_ && never_blocks_(call.command);
}

ShellCore::ShellCore() : ShellCore(build_app_context(embedded_asset_table())) {}

ShellCore::ShellCore(ApplicationContext context) : impl_(std::make_unique<ShellCoreImpl>(std::move(context))) {}

ShellCore::~ShellCore() = default;

void ShellCore::handle_message(std::string message, std::function<void(std::string)> reply) {
  // The id is known only after parsing; the answer reads it then.
  auto id_json = std::make_shared<std::string>("null");
  OnceAnswer answer(
      [reply = std::move(reply), id_json](CallOutcome outcome) {
        reply(reply_envelope(*id_json, std::move(outcome)));
      },
      "Command failed: the call was dropped without an answer");
  ShellCoreImpl* impl = impl_.get();

  std::function<void()> task;
  if (message.size() <= kReadOnCallerLimit) {
    // A call that cannot block is answered right here, without a hand-off;
    // the others go to the pool already read.
    CallMessage call = parse_call_message(message);
    *id_json = call.id_json;
    if (impl->never_blocks(call)) return impl->run(std::move(call), answer);
    task = [impl, call = std::move(call), answer]() mutable { impl->run(std::move(call), answer); };
  } else {
    // A large message (a batch of statements) is read on the pool thread.
    task = [impl, text = std::move(message), answer, id_json] {
      CallMessage call = parse_call_message(text);
      *id_json = call.id_json;
      impl->run(std::move(call), answer);
    };
  }

  if (impl->pool_.post(std::move(task))) return;
  // No pool thread (shutting down, or none could start): answer from a
  // thread of its own rather than inside this call.
  try {
    std::thread([answer] { answer(CallOutcome::error_text("Command rejected: the shell is not accepting calls")); })
        .detach();
  } catch (...) {
    answer(CallOutcome::error_text("Command rejected: the shell is not accepting calls"));
  }
}

void ShellCore::set_event_listener(std::function<void(std::string envelope)> listener,
                                   std::function<void(std::vector<std::string>& envelopes)> burst_listener) {
  impl_->events_->set_listener(std::move(listener), std::move(burst_listener));
}

std::optional<Asset> ShellCore::resolve_asset(std::string_view url_path) const {
  return brimvale::resolve_asset(impl_->context_.assets, url_path);
}

void ShellCore::set_quit_handler(std::function<void(int exit_code)> quit) {
  std::lock_guard lock(impl_->mutex_);
  impl_->hooks_.quit = std::move(quit);
}

void ShellCore::set_restart_handler(std::function<void()> restart) {
  std::lock_guard lock(impl_->mutex_);
  impl_->hooks_.restart = std::move(restart);
}

void ShellCore::set_dialog_handler(DialogHandler handler) {
  std::lock_guard lock(impl_->mutex_);
  impl_->hooks_.dialog = std::move(handler);
}

void ShellCore::set_theme_handler(std::function<void(std::string theme)> set_theme) {
  std::lock_guard lock(impl_->mutex_);
  impl_->hooks_.set_theme = std::move(set_theme);
}

void ShellCore::set_menu_handler(std::function<void(MenuEntry menu)> set_app_menu) {
  std::lock_guard lock(impl_->mutex_);
  impl_->hooks_.set_app_menu = std::move(set_app_menu);
}

bool ShellCore::request_close() { return impl_->builtins_.request_close(); }

void ShellCore::menu_activated(std::string_view id) {
  JsonWriter w;
  w.value(id);
  impl_->events_->emit(kMenuItemClickEvent, w.take());
}

void ShellCore::page_loaded() { impl_->builtins_.forget_listeners(); }

void ShellCore::set_invoke_handler(InvokeHandler handler, std::function<bool(std::string_view command)> never_blocks) {
  std::lock_guard lock(impl_->mutex_);
  impl_->invoke_ = std::move(handler);
  impl_->never_blocks_ = std::move(never_blocks);
}

AppHandle ShellCore::app_handle() const { return AppHandle(impl_->events_); }

void ShellCore::emit_event(std::string_view event, std::string payload_json) {
  impl_->events_->emit(event, std::move(payload_json));
}

ManagedObjects& ShellCore::managed() { return impl_->managed_; }

const ApplicationContext& ShellCore::context() const { return impl_->context_; }

}  // namespace brimvale
