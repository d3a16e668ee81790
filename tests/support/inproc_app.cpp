/*
 * Runs the application's shell inside the test process on a temporary data folder, so a test can
 * send it commands and collect its events. The constructor redirects XDG_DATA_HOME before it
 * creates the core, and hooks up the event listener before configuring it. The transport then runs
 * on a separate thread, and construction ends once it is serving. Replies travel back through a
 * promise, while events gather in State under its mutex. The destructor undoes this in reverse and
 * restores the environment.
 */
#include "support/inproc_app.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

#include "app/startup.h"
#include "shell/inproc/inproc_transport.h"
#include "shell/shell_core.h"

namespace brimvale::testing_support {

// A string error is given without JSON quotes; another kind of value is given as its JSON text.
std::string CallReply::error_text() const { return error.is_string() ? error.get<std::string>() : error.dump(); }

struct InprocApp::State {
  std::filesystem::path data_home;
  std::optional<std::string> previous_xdg_data_home;
  std::unique_ptr<ShellCore> core;
  InprocTransport transport;
  std::thread main_thread;
  std::optional<std::string> abort_message;

  mutable std::mutex mutex;  // guards events and consumed
  std::condition_variable event_arrived;
  std::vector<ReceivedEvent> events;
  // Runs parallel to events, index for index, so both must grow and be cleared under the same
  // lock.
  std::vector<bool> consumed;  // per event: returned by wait_for_event already

  std::atomic<long> next_id{1};
};

InprocApp::InprocApp() : state_(std::make_unique<State>()) {
  State& s = *state_;
  std::string pattern = (std::filesystem::temp_directory_path() / "brimvale-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "cannot create a temporary XDG_DATA_HOME";
  s.data_home = pattern;
  // Copied before setenv, which may invalidate the pointer. An empty optional records that the
  // variable was not set, so the destructor removes it rather than setting it to an empty value.
  if (const char* old = std::getenv("XDG_DATA_HOME")) s.previous_xdg_data_home = old;
  setenv("XDG_DATA_HOME", s.data_home.c_str(), 1);

  s.core = std::make_unique<ShellCore>();
  // The listener keeps a reference to State. That holds because State lives on the heap and the
  // destructor resets the core before State goes.
  s.core->set_event_listener([&s](std::string envelope) {
    // The false argument turns a parse failure into a discarded value instead of an exception.
    // Such an event is still stored, with an empty name and its raw text.
    nlohmann::json parsed = nlohmann::json::parse(envelope, nullptr, false);
    ReceivedEvent event;
    if (parsed.is_object()) {
      event.name = parsed.value("event", "");
      event.payload = parsed.contains("payload") ? parsed["payload"] : nlohmann::json();
    }
    event.raw = std::move(envelope);
    std::lock_guard lock(s.mutex);
    s.events.push_back(std::move(event));
    s.consumed.push_back(false);
    s.event_arrived.notify_all();
  });
  if (auto abort_message = configure_shell(*s.core)) ADD_FAILURE() << "start-up aborted: " << *abort_message;
  s.core->set_quit_handler([&s](int code) { s.transport.quit(code); });

  s.main_thread = std::thread([&s] {
    s.transport.run(*s.core, [&s] { s.abort_message = run_setup_hook(*s.core); });
  });
  s.transport.wait_until_serving();
  // The hook writes abort_message on main_thread, so it is read here only after wait_until_serving
  // has returned.
  if (s.abort_message) ADD_FAILURE() << "start-up aborted: " << *s.abort_message;
}

InprocApp::~InprocApp() {
  State& s = *state_;
  s.transport.quit(0);
  // The thread uses the core inside run, so it must have ended before the core is destroyed.
  if (s.main_thread.joinable()) s.main_thread.join();
  s.core.reset();  // waits for calls in flight
  std::error_code ec;
  // The error_code form reports failure without throwing, which a destructor must not do.
  std::filesystem::remove_all(s.data_home, ec);
  if (s.previous_xdg_data_home)
    setenv("XDG_DATA_HOME", s.previous_xdg_data_home->c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}

const std::filesystem::path& InprocApp::data_home() const { return state_->data_home; }

std::filesystem::path InprocApp::data_dir() const { return state_->data_home / "com.tandrix.brimvale"; }

CallReply InprocApp::call(std::string_view command, const nlohmann::json& args, std::chrono::milliseconds timeout) {
  // The atomic counter gives calls made from several threads different ids.
  nlohmann::json message = {{"id", state_->next_id++}, {"cmd", command}, {"args", args}};
  return call_raw(message.dump(), timeout);
}

CallReply InprocApp::call_raw(std::string_view message, std::chrono::milliseconds timeout) {
  // Shared with the callback so that a reply arriving after the time-out still finds a live
  // promise, even though this function has returned.
  auto promise = std::make_shared<std::promise<std::string>>();
  auto future = promise->get_future();
  state_->core->handle_message(std::string(message),
                               [promise](std::string reply) { promise->set_value(std::move(reply)); });

  CallReply reply;
  if (future.wait_for(timeout) != std::future_status::ready) {
    ADD_FAILURE() << "no answer within " << timeout.count() << " ms to " << message.substr(0, 200);
    reply.error = "no answer";
    return reply;
  }
  reply.raw = future.get();
  nlohmann::json parsed = nlohmann::json::parse(reply.raw, nullptr, false);
  if (!parsed.is_object()) {
    ADD_FAILURE() << "reply is not a JSON object: " << reply.raw;
    reply.error = "unreadable reply";
    return reply;
  }
  // A reply without "ok" counts as failed. If "value" or "error" is missing, the lookup below
  // yields null.
  reply.ok = parsed.value("ok", false);
  if (reply.ok)
    reply.value = parsed["value"];
  else
    reply.error = parsed["error"];
  return reply;
}

std::vector<ReceivedEvent> InprocApp::events() const {
  std::lock_guard lock(state_->mutex);
  // Answers a copy, as the listener may append once the lock is released.
  return state_->events;
}

std::vector<ReceivedEvent> InprocApp::events_named(std::string_view name) const {
  std::lock_guard lock(state_->mutex);
  std::vector<ReceivedEvent> found;
  for (const ReceivedEvent& e : state_->events)
    if (e.name == name) found.push_back(e);
  return found;
}

std::optional<ReceivedEvent> InprocApp::wait_for_event(std::string_view name, std::chrono::milliseconds timeout) {
  State& s = *state_;
  std::unique_lock lock(s.mutex);
  std::optional<ReceivedEvent> found;
  // The predicate runs with the lock held and is tried before any waiting, so an event that came
  // earlier is found at once. It also marks its find as consumed: with events A, B, A, two waits
  // for A return the first and then the third, and B stays available.
  s.event_arrived.wait_for(lock, timeout, [&] {
    for (std::size_t i = 0; i < s.events.size(); ++i) {
      if (!s.consumed[i] && s.events[i].name == name) {
        s.consumed[i] = true;
        found = s.events[i];
        return true;
      }
    }
    return false;
  });
  return found;
}

void InprocApp::clear_events() {
  std::lock_guard lock(state_->mutex);
  // Events still unread are dropped too, so a later wait_for_event matches only what arrives after
  // this.
  state_->events.clear();
  state_->consumed.clear();
}

std::optional<int> InprocApp::exit_code() const { return state_->transport.exit_code(); }

ShellCore& InprocApp::core() { return *state_->core; }

}  // namespace brimvale::testing_support
