// The command table as the page meets it: names, argument order, the
// rejection texts, and managed objects found (or not) by type.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <future>

#include "app/command_table.h"
#include "app/startup.h"
#include "shell/shell_core.h"
#include "support/inproc_app.h"

namespace brimvale {
namespace {

using nlohmann::json;
using testing_support::CallReply;
using testing_support::InprocApp;

// A core configured as run() configures it, without the set-up hook, so no
// DatabaseState is registered.
std::string rejection(ShellCore& core, const std::string& cmd, const json& args) {
  // The reply comes through a callback, possibly on another thread, so the promise turns it into a
  // blocking call. There is no timeout: a command that is never answered hangs the test. The
  // callback refers to the local promise, which is why the reply is fetched before returning.
  std::promise<std::string> reply;
  core.handle_message(json{{"id", 1}, {"cmd", cmd}, {"args", args}}.dump(),
                      [&](std::string r) { reply.set_value(std::move(r)); });
  const json parsed = json::parse(reply.get_future().get());
  EXPECT_FALSE(parsed["ok"].get<bool>()) << parsed.dump();
  // An error that is not a string is returned as its JSON text, so a comparison with an expected
  // message fails readably instead of throwing.
  return parsed["error"].is_string() ? parsed["error"].get<std::string>() : parsed["error"].dump();
}

TEST(ShellDispatch, EveryCommandOfTheTableIsDispatched) {
  const auto names = command_names();
  // The fixed count makes adding or removing a command a deliberate change here too.
  ASSERT_EQ(names.size(), 30u);
  InprocApp app;
  for (std::string_view name : names) {
    SCOPED_TRACE(std::string(name));
    const CallReply r = app.call(name, json::object());
    // With empty arguments many commands may fail, and that is fine; the one answer ruled out is
    // the text for an unknown name.
    if (!r.ok) {
      EXPECT_NE(r.error_text(), "Command " + std::string(name) + " not found");
    }
  }
}

TEST(ShellDispatch, NamesMatchExactly) {
  InprocApp app;
  // The arguments are valid for db_query, so a wrong case, a stray space, a missing letter or a
  // suffix in the name is the sole cause of each refusal.
  for (const char* name : {"DB_QUERY", "db_query ", " db_query", "db_quer", "db_query_command", "", "plugin"}) {
    SCOPED_TRACE(name);
    const CallReply r = app.call(name, {{"request", {{"sql", "select 1"}, {"params", json::array()}}}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error_text(), "Command " + std::string(name) + " not found");
  }
}

TEST(ShellDispatch, ArgumentRejections) {
  InprocApp app;
  struct Case {
    const char* cmd;
    // A brace list becomes a JSON object only if each element is a pair that starts with a string.
    // So the two plain strings given to serial_probe form an array of length 2, while the single
    // pair given as statements forms a map. Keep this in mind when adding rows.
    json args;
    const char* error;
  } cases[] = {
      {"serial_connect", json::object(),
       "invalid args `request` for command `serial_connect`: command serial_connect missing required key request"},
      {"serial_probe", json::array(),  // arguments that are not an object have no keys
       "invalid args `request` for command `serial_probe`: command serial_probe missing required key request"},
      {"session_delete", {{"session_id", "abc"}},
       "invalid args `sessionId` for command `session_delete`: command session_delete missing required key "
       "sessionId"},
      {"db_execute", {{"request", nullptr}},
       "invalid args `request` for command `db_execute`: invalid type: null, expected struct ExecuteRequest"},
      {"serial_probe", {{"request", {"127.0.0.1", "s7"}}},
       "invalid args `request` for command `serial_probe`: invalid length 2, expected struct ProbeRequest with 3 "
       "elements"},
      {"serial_read_db_int", {{"request", {{"dbNumber", 1}, {"start", 70000}}}},
       "invalid args `request` for command `serial_read_db_int`: invalid value: integer `70000`, expected u16"},
      {"serial_read_db_int", {{"request", {{"dbNumber", 1}, {"start", "12"}}}},
       "invalid args `request` for command `serial_read_db_int`: invalid type: string \"12\", expected u16"},
      {"replay_pause", {{"paused", 1}},
       "invalid args `paused` for command `replay_pause`: invalid type: integer `1`, expected a boolean"},
      {"replay_seek", {{"timestamp", "10"}},
       "invalid args `timestamp` for command `replay_seek`: invalid type: string \"10\", expected f64"},
      {"db_execute_batch", {{"statements", {{"sql", "x"}}}},
       "invalid args `statements` for command `db_execute_batch`: invalid type: map, expected a sequence"},
  };
  // The texts are compared whole, since the page receives them as they are. Among the rows, 70000
  // fails because a u16 ends at 65535, and session_id fails because the key must be spelled
  // sessionId.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cmd) + " " + c.args.dump());
    const CallReply r = app.call(c.cmd, c.args);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error_text(), c.error);
  }
}

TEST(ShellDispatch, AnIntegerSpeedIsAcceptedAsANumber) {
  InprocApp app;
  // The JSON value 2 is an integer where the command takes a floating-point number. Success
  // carries a null value because the command returns nothing.
  const CallReply r = app.call("replay_set_speed", {{"speed", 2}});
  EXPECT_TRUE(r.ok) << r.error_text();
  EXPECT_EQ(r.value, nullptr);
}

TEST(ShellDispatch, TheDatabaseRegisteredAtStartUpServesCalls) {
  InprocApp app;
  const CallReply r = app.call("db_query", {{"request", {{"sql", "select 1 as one"}, {"params", json::array()}}}});
  ASSERT_TRUE(r.ok) << r.error_text();
  // Rows come back as an array of objects keyed by column name, here the alias from the query.
  EXPECT_EQ(r.value, json::parse(R"([{"one":1}])"));
}

TEST(ShellDispatch, MissingManagedObjectsAreNamedAfterEarlierArguments) {
  ShellCore core;
  // run_setup_hook is deliberately not called, so the other managed objects are there and the
  // database alone is absent.
  ASSERT_FALSE(configure_shell(core).has_value());
  const std::string not_managed_db =
      "state not managed for field `db` on command `db_query`. You must call `.manage()` before using this command";
  // db_query takes request before db: a bad request answers first.
  EXPECT_EQ(rejection(core, "db_query", json::object()),
            "invalid args `request` for command `db_query`: command db_query missing required key request");
  // With a valid request the argument check passes, and the missing database becomes the first
  // failure.
  EXPECT_EQ(rejection(core, "db_query", {{"request", {{"sql", "select 1"}, {"params", json::array()}}}}),
            not_managed_db);
  EXPECT_EQ(rejection(core, "session_delete", {{"sessionId", "abc"}}),
            "state not managed for field `db` on command `session_delete`. You must call `.manage()` before using "
            "this command");

  // A core with the dispatcher but nothing registered: managed objects taken
  // before the request fail first.
  ShellCore bare;
  // The handler is set directly, without configure_shell, so no managed object exists in this
  // core.
  bare.set_invoke_handler(&invoke_handler);
  // The empty arguments are wrong as well, but manager is taken before request, so its absence is
  // what gets reported.
  EXPECT_EQ(rejection(bare, "serial_connect", json::object()),
            "state not managed for field `manager` on command `serial_connect`. You must call `.manage()` before "
            "using this command");
  EXPECT_EQ(rejection(bare, "ai_recommend_profile", json::object()),
            "state not managed for field `engine` on command `ai_recommend_profile`. You must call `.manage()` "
            "before using this command");
  // Here too the speed has the wrong type, yet the missing state answers first.
  EXPECT_EQ(rejection(bare, "replay_set_speed", {{"speed", "fast"}}),
            "state not managed for field `state` on command `replay_set_speed`. You must call `.manage()` before "
            "using this command");
  // This command takes its request before any managed object, so even an empty core reports the
  // argument.
  EXPECT_EQ(rejection(bare, "import_artisan", json::object()),
            "invalid args `request` for command `import_artisan`: command import_artisan missing required key "
            "request");
}

TEST(ShellDispatch, AFailedBodyAnswersTheErrorsDisplayText) {
  InprocApp app;
  const CallReply r =
      app.call("replay_start", {{"request", {{"path", (app.data_home() / "missing.alog").string()}, {"speed", 1}}}});
  ASSERT_FALSE(r.ok);
  ASSERT_TRUE(r.error.is_string());
  // Finding the prefix at position 0 is a starts-with test; the rest of the text depends on the
  // underlying file error and is left open.
  EXPECT_EQ(r.error_text().rfind("Import error: ", 0), 0u) << r.error_text();
}

TEST(ShellDispatch, CallsAreIndependentAndAllAnswered) {
  InprocApp app;
  std::vector<std::future<CallReply>> replies;
  for (int i = 0; i < 40; ++i)
    replies.push_back(std::async(std::launch::async, [&app, i] {
      return i % 2 ? app.call("serial_list_ports") : app.call("plugin:app|version");
    }));
  // get() waits for each call, so one that is never answered shows up as a hang here.
  for (auto& f : replies) EXPECT_TRUE(f.get().ok);
}

}  // namespace
}  // namespace brimvale
