#pragma once
// InprocApp: the application core started inside the test process, as
// `brimvale` starts it (managed objects, command table, set-up hook), with
// XDG_DATA_HOME pointing at a fresh temporary folder. Tests call commands by
// name with JSON arguments and read the events the back end emitted.
//
//   InprocApp app;
//   CallReply r = app.call("serial_list_ports");
//   ASSERT_TRUE(r.ok) << r.error_text();
//   EXPECT_EQ(r.value, nlohmann::json::array());
//   auto ev = app.wait_for_event("roasting:status", std::chrono::seconds(5));

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace brimvale {

class ShellCore;

namespace testing_support {

// One answered call.
struct CallReply {
  bool ok = false;
  nlohmann::json value;  // the result when ok
  nlohmann::json error;  // the rejection value when !ok (normally a JSON string)
  std::string raw;       // the whole reply envelope as sent to the page

  // The rejection as text: the string itself, else its JSON text.
  std::string error_text() const;
};

// One event as the page receives it.
struct ReceivedEvent {
  std::string name;
  nlohmann::json payload;
  std::string raw;  // the whole envelope
};

class InprocApp {
 public:
  // Starts the core and runs the set-up hook; a start-up abort fails the
  // current test (ADD_FAILURE) and leaves the app without its database.
  InprocApp();
  ~InprocApp();
  InprocApp(const InprocApp&) = delete;
  InprocApp& operator=(const InprocApp&) = delete;

  // The temporary XDG_DATA_HOME and the application-data folder inside it
  // (<data_home>/com.tandrix.brimvale).
  const std::filesystem::path& data_home() const;
  std::filesystem::path data_dir() const;

  // Calls one command (own or "plugin:<module>|<command>") and waits for its
  // answer. A call not answered within timeout fails the test and returns a
  // reply with ok false and error "no answer".
  CallReply call(std::string_view command, const nlohmann::json& args = nlohmann::json::object(),
                 std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Sends one raw message text (for malformed-message tests); same waiting.
  CallReply call_raw(std::string_view message, std::chrono::milliseconds timeout = std::chrono::seconds(30));

  // Every event received so far, in arrival order.
  std::vector<ReceivedEvent> events() const;
  std::vector<ReceivedEvent> events_named(std::string_view name) const;
  // Waits for the first event of that name not yet returned by an earlier
  // wait_for_event; nullopt on timeout.
  std::optional<ReceivedEvent> wait_for_event(std::string_view name, std::chrono::milliseconds timeout);
  void clear_events();

  // The exit status asked for through plugin:process|exit, window close and
  // the like; nullopt while the application runs.
  std::optional<int> exit_code() const;

  ShellCore& core();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace testing_support
}  // namespace brimvale
