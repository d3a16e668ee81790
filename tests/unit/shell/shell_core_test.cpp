/*
 * Sends JSON messages to a ShellCore as a page would and checks the reply to each, along with the
 * hooks and events it sets off. Replies come from another thread, so call() turns the callback
 * into a wait and gives back parsed JSON. Tests install handlers for commands, dialogs, menus,
 * theme and quitting, then look at what these received. Effects that may come after the reply,
 * such as quitting or starting a desktop program, are awaited with a time limit. Programs are
 * replaced by scripts placed first on PATH.
 */
#include "shell/shell_core.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "ipc/arguments.h"
#include "shell/app_context.h"
#include "shell/app_menu.h"

namespace brimvale {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Sends one message and waits for its one reply.
json call(ShellCore& core, const std::string& message) {
  // The callback shares ownership of the promise, so a reply that comes after the wait has given
  // up still finds it alive.
  auto promise = std::make_shared<std::promise<std::string>>();
  auto future = promise->get_future();
  core.handle_message(message, [promise](std::string reply) { promise->set_value(std::move(reply)); });
  // Ten seconds without a reply record a failure and give back a null value, so the test goes on
  // instead of hanging.
  if (future.wait_for(10s) != std::future_status::ready) {
    ADD_FAILURE() << "no reply to " << message;
    return json();
  }
  return json::parse(future.get());
}

json call(ShellCore& core, const std::string& cmd, const json& args) {
  // The fixed id 1 is the one that ok() and rejected() put into the expected replies.
  return call(core, json{{"id", 1}, {"cmd", cmd}, {"args", args}}.dump());
}

json ok(const json& value) { return json{{"id", 1}, {"ok", true}, {"value", value}}; }
json rejected(const std::string& text) { return json{{"id", 1}, {"ok", false}, {"error", text}}; }

TEST(ShellCore, RepliesExactlyOnceFromAnotherThread) {
  ShellCore core;
  // The outcome holds JSON text, not a string value: "[]" shows up in the reply below as an empty
  // array without quotes.
  core.set_invoke_handler([](std::string_view, const CallArgs&, const AppHandle&, const ManagedObjects&) {
    return std::optional<CallOutcome>(CallOutcome::value("[]"));
  });
  std::atomic<int> replies{0};
  std::promise<std::thread::id> replied_on;
  core.handle_message(R"({"id":5,"cmd":"serial_list_ports"})", [&](std::string reply) {
    EXPECT_EQ(reply, R"({"id":5,"ok":true,"value":[]})");
    // A promise can be set once and throws the second time. The counter keeps a surplus reply from
    // doing that, so it shows up in the final count instead.
    if (++replies == 1) replied_on.set_value(std::this_thread::get_id());
  });
  EXPECT_NE(replied_on.get_future().get(), std::this_thread::get_id());
  // get() returned at the first reply; the pause gives a wrong second one time to arrive before
  // the count is checked.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(replies, 1);
}

TEST(ShellCore, MalformedMessagesAreAnsweredNotCrashed) {
  ShellCore core;
  // The id is null when the message cannot be parsed that far, and the page's own id when it can,
  // as in the next case.
  EXPECT_EQ(call(core, "{oops"), json({{"id", nullptr}, {"ok", false}, {"error", "Invalid IPC message: not valid JSON"}}));
  EXPECT_EQ(call(core, R"({"id":9})"),
            json({{"id", 9}, {"ok", false}, {"error", "Invalid IPC message: missing cmd"}}));
  // The depth is limited, so a hundred thousand open brackets are answered with an error and do
  // not exhaust the stack of a recursive parser.
  EXPECT_EQ(call(core, std::string(100000, '[')),
            json({{"id", nullptr}, {"ok", false}, {"error", "Invalid IPC message: nested deeper than 512 levels"}}));
}

TEST(ShellCore, UnknownCommandsAreNotFound) {
  ShellCore core;
  core.set_invoke_handler([](std::string_view, const CallArgs&, const AppHandle&, const ManagedObjects&) {
    // An empty optional is how the handler says that it does not know the command; a failed
    // command would return an outcome.
    return std::optional<CallOutcome>();
  });
  EXPECT_EQ(call(core, "DB_QUERY", json::object()), rejected("Command DB_QUERY not found"));
  // Names are compared and repeated as they came: the trailing blank stays, which is why the
  // expected text has two spaces before "not found".
  EXPECT_EQ(call(core, "db_query ", json::object()), rejected("Command db_query  not found"));
}

TEST(ShellCore, AThrowingBodyStillAnswersOnce) {
  ShellCore core;
  core.set_invoke_handler(
      [](std::string_view, const CallArgs&, const AppHandle&, const ManagedObjects&) -> std::optional<CallOutcome> {
        throw std::runtime_error("index out of range");
      });
  EXPECT_EQ(call(core, "replay_seek", json::object()),
            rejected("Command replay_seek failed unexpectedly: index out of range"));
  core.set_invoke_handler(
      [](std::string_view, const CallArgs&, const AppHandle&, const ManagedObjects&) -> std::optional<CallOutcome> {
        // An int carries no what() text, so the reply has to state an unknown cause.
        throw 7;
      });
  EXPECT_EQ(call(core, "replay_seek", json::object()),
            rejected("Command replay_seek failed unexpectedly (unknown cause)"));
  // The pool keeps serving afterwards.
  EXPECT_EQ(call(core, "plugin:app|version", json::object()), ok("0.1.0"));
}

TEST(ShellCore, ArgumentsReachTheDispatcher) {
  ShellCore core;
  core.set_invoke_handler([](std::string_view command, const CallArgs& args, const AppHandle&, const ManagedObjects&) {
    // The handler echoes what it was given, so the reply shows the command and arguments as the
    // dispatcher sees them.
    return std::optional<CallOutcome>(CallOutcome::value(json{{"cmd", command}, {"args", args.json}}.dump()));
  });
  EXPECT_EQ(call(core, "replay_pause", json{{"paused", true}}),
            ok(json{{"cmd", "replay_pause"}, {"args", {{"paused", true}}}}));
  // A message without args reaches the handler as an empty object, not as null, so a command can
  // look up keys without a check first.
  EXPECT_EQ(call(core, R"({"id":2,"cmd":"replay_stop"})")["value"]["args"], json::object());
}

TEST(ShellCore, BuiltinCommandsWithoutTransportHooks) {
  // With no handler installed, commands that depend on one fall into two groups: dialogs and menus
  // are "not supported in browser mode", exit and close are "not available". set_theme is the
  // exception and succeeds without doing anything visible.
  ShellCore core;
  const std::string tmp = std::filesystem::temp_directory_path().string();
  struct Case {
    const char* cmd;
    json args;
    // The wording tells known commands that are switched off ("not allowed by ACL") from names
    // nobody knows ("not found"). Directory code 12 must be a number: the string "12" is refused
    // as invalid, while 99 is a valid number without a folder.
    json expected;
  } cases[] = {
      {"plugin:haptics|impact_feedback", {{"style", "light"}},
       rejected("Command plugin:haptics|impact_feedback not allowed by ACL")},
      {"plugin:window|set_title", {{"value", "x"}}, rejected("Command plugin:window|set_title not allowed by ACL")},
      {"plugin:nosuch|thing", json::object(), rejected("Command plugin:nosuch|thing not found")},
      {"plugin:dialog|open", json::object(), rejected("plugin:dialog|open is not supported in browser mode")},
      {"plugin:dialog|confirm", {{"message", "Quit?"}}, rejected("plugin:dialog|confirm is not supported in browser mode")},
      {"plugin:menu|new", {{"kind", "Menu"}, {"options", {{"items", json::array()}}}},
       rejected("plugin:menu|new is not supported in browser mode")},
      {"plugin:menu|set_as_app_menu", {{"rid", 1}}, rejected("plugin:menu|set_as_app_menu is not supported in browser mode")},
      {"plugin:menu|popup", json::object(), rejected("plugin:menu|popup is not supported in browser mode")},
      {"plugin:app|name", json::object(), ok("Brimvale")},
      {"plugin:app|version", json::object(), ok("0.1.0")},
      {"plugin:app|identifier", json::object(), ok("com.tandrix.brimvale")},
      {"plugin:window|set_theme", {{"value", "light"}}, ok(nullptr)},
      {"plugin:event|unlisten", {{"event", "roasting:data"}, {"eventId", 1}}, ok(nullptr)},
      {"plugin:path|resolve_directory", {{"directory", 12}}, ok(tmp)},
      {"plugin:path|resolve_directory", {{"directory", 12}, {"path", "x.alog"}}, ok(tmp + "/x.alog")},
      {"plugin:path|resolve_directory", {{"directory", 99}}, rejected("unsupported directory code 99")},
      {"plugin:path|resolve_directory", {{"directory", "12"}}, rejected("missing or invalid directory code")},
      {"plugin:process|exit", {{"code", 0}}, rejected("plugin:process|exit is not available")},
      {"plugin:window|close", json::object(), rejected("plugin:window|close is not available")},
      {"plugin:opener|open_url", {{"url", "file:///etc/passwd"}}, rejected("Not allowed to open url file:///etc/passwd")},
      {"plugin:opener|open_url", {{"url", "ftp://example.com"}}, rejected("Not allowed to open url ftp://example.com")},
      {"plugin:event|emit", json::object(), rejected("missing event name")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.cmd) + " " + c.args.dump());
    EXPECT_EQ(call(core, c.cmd, c.args), c.expected);
  }
}

TEST(ShellCore, ListenAnswersFreshIdsAndEmitReachesThePage) {
  ShellCore core;
  std::promise<std::string> envelope;
  // The promise takes one value, so this test may cause a single event; the two listen calls must
  // not produce any.
  core.set_event_listener([&](std::string e) { envelope.set_value(std::move(e)); });
  const json first = call(core, "plugin:event|listen", {{"event", "roasting:data"}, {"handler", 4}});
  const json second = call(core, "plugin:event|listen", {{"event", "roasting:status"}, {"handler", 5}});
  ASSERT_TRUE(first["value"].is_number_integer());
  EXPECT_NE(first["value"], second["value"]);
  EXPECT_EQ(call(core, "plugin:event|emit", {{"event", "ping"}, {"payload", {{"n", 1.5}}}}), ok(nullptr));
  // Nobody listened for "ping", yet the envelope arrives: events are passed on whether or not a
  // subscription exists at this level.
  EXPECT_EQ(json::parse(envelope.get_future().get()), json({{"event", "ping"}, {"id", 1}, {"payload", {{"n", 1.5}}}}));
}

TEST(ShellCore, ExitAndCloseGoThroughTheQuitHandler) {
  ShellCore core;
  // The reply goes out before the hook runs (the page must hear back before
  // the process ends), so the hooks are awaited, not read right after the call.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<int> codes;
  bool restarted = false;
  // The condition is tested with the mutex held, the same one the hooks take while changing codes
  // and restarted. After 5 seconds it returns false, so a hook that never runs fails the test and
  // does not block it.
  const auto wait_until = [&](auto done) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 5s, done);
  };
  core.set_quit_handler([&](int code) {
    std::lock_guard lock(mutex);
    codes.push_back(code);
    changed.notify_all();
  });
  EXPECT_EQ(call(core, "plugin:process|exit", {{"code", 3}}), ok(nullptr));
  // Waiting for each hook before the next call keeps the codes in the order of the calls, which
  // the comparison below needs.
  ASSERT_TRUE(wait_until([&] { return codes.size() == 1; }));
  EXPECT_EQ(call(core, "plugin:window|close", json::object()), ok(nullptr));
  ASSERT_TRUE(wait_until([&] { return codes.size() == 2; }));
  EXPECT_EQ(call(core, "plugin:window|destroy", json::object()), ok(nullptr));
  ASSERT_TRUE(wait_until([&] { return codes.size() == 3; }));
  // exit passes on the page's code; closing and destroying the window count as a normal end with
  // 0.
  EXPECT_EQ(codes, (std::vector<int>{3, 0, 0}));
  core.set_restart_handler([&] {
    std::lock_guard lock(mutex);
    restarted = true;
    changed.notify_all();
  });
  EXPECT_EQ(call(core, "plugin:process|restart", json::object()), ok(nullptr));
  EXPECT_TRUE(wait_until([&] { return restarted; }));
}

TEST(ShellCore, DialogsAndThemeGoThroughTheTransport) {
  ShellCore core;
  std::string seen_command;
  json seen_args;
  core.set_dialog_handler([&](std::string command, const json& args, std::function<void(CallOutcome)> answer) {
    seen_command = command;
    seen_args = args;
    // Answered later, from another thread, as a native dialog would.
    std::thread([answer] { answer(CallOutcome::value("true")); }).detach();
  });
  EXPECT_EQ(call(core, "plugin:dialog|confirm", {{"message", "Quit?"}, {"kind", "warning"}}), ok(true));
  // These variables need no lock. The handler writes them before it starts the thread that
  // answers, and call() returns only after that answer.
  EXPECT_EQ(seen_command, "confirm");
  EXPECT_EQ(seen_args["message"], "Quit?");

  // The callback is destroyed without having been called. The page must still get a reply, so the
  // loss of the last copy is reported as an error instead of leaving it waiting.
  core.set_dialog_handler([](std::string, const json&, std::function<void(CallOutcome)>) {});  // loses it
  EXPECT_EQ(call(core, "plugin:dialog|open", json::object()),
            rejected("Command failed: the call was dropped without an answer"));

  core.set_dialog_handler([](std::string, const json&, std::function<void(CallOutcome)> answer) {
    answer(CallOutcome::value("null"));
    // The first answer settles the call. Were this one sent as well, the promise in call() would
    // be set twice and throw.
    answer(CallOutcome::value("\"second\""));  // ignored
  });
  EXPECT_EQ(call(core, "plugin:dialog|save", json::object()), ok(nullptr));

  std::string theme;
  core.set_theme_handler([&](std::string t) { theme = t; });
  EXPECT_EQ(call(core, "plugin:window|set_theme", {{"value", "dark"}}), ok(nullptr));
  // Read without waiting, so the theme handler has to run before the reply goes out, unlike the
  // quit and restart hooks.
  EXPECT_EQ(theme, "dark");
}

TEST(ShellCore, OpenerStartsTheDesktopHandlerWithTheUrlAsOneArgument) {
  // The process id in the name keeps test runs at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("opener-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto out = dir / "opened.txt";
  {
    std::ofstream script(dir / "xdg-open");
    script << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << out.string() << "'\n";
  }
  std::filesystem::permissions(dir / "xdg-open", std::filesystem::perms::owner_all);
  const std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  // The folder goes in front of the old PATH, so this script is found before an installed
  // xdg-open.
  setenv("PATH", (dir.string() + ":" + old_path).c_str(), 1);

  ShellCore core;
  // The blank, the $(...), the quotes and the semicolon would all be changed or acted on by a
  // shell; the address must arrive letter for letter.
  const std::string url = "https://example.com/a b?x=$(touch /tmp/no)&y=';'";
  EXPECT_EQ(call(core, "plugin:opener|open_url", {{"url", url}}), ok(nullptr));
  std::string opened;
  // The reply does not tell when the script has finished, so the file is looked for every 20 ms,
  // for at most 200 * 20 ms = 4 seconds.
  for (int i = 0; i < 200 && opened.empty(); ++i) {
    std::this_thread::sleep_for(20ms);
    std::ifstream in(out);
    std::getline(in, opened);
  }
  EXPECT_EQ(opened, "1|" + url);

  setenv("PATH", old_path.c_str(), 1);
  std::filesystem::remove_all(dir);
}

// Collects event envelopes as they are emitted.
struct EventLog {
  std::mutex mutex;
  std::vector<json> events;
  void attach(ShellCore& core) {
    core.set_event_listener([this](std::string e) {
      // Events can come from a thread other than the test's, hence the lock. The listener holds a
      // pointer to this log, which must stay in place while events may still arrive.
      std::lock_guard lock(mutex);
      events.push_back(json::parse(e));
    });
  }
  std::vector<std::string> names() {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (const json& e : events) out.push_back(e["event"]);
    return out;
  }
};

TEST(ShellCore, AGuardingPageIsAskedBeforeTheWindowCloses) {
  ShellCore core;
  EventLog log;
  log.attach(core);
  std::atomic<int> quits{0};
  core.set_quit_handler([&](int) { ++quits; });

  // Nobody guards: the close button closes, and so does plugin:window|close.
  EXPECT_FALSE(core.request_close());
  call(core, "plugin:event|listen", {{"event", "roasting:data"}});
  // A subscription to another event does not make the page a guard.
  EXPECT_FALSE(core.request_close());
  EXPECT_EQ(call(core, "plugin:window|close", json::object()), ok(nullptr));
  for (int i = 0; i < 250 && quits == 0; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(quits, 1);

  // The id is kept because unlisten further down needs it to end this very subscription.
  const json id = call(core, "plugin:event|listen", {{"event", "window:close-requested"}})["value"];
  EXPECT_TRUE(core.request_close());
  EXPECT_EQ(call(core, "plugin:window|close", json::object()), ok(nullptr));
  // That something does not happen can only be checked by waiting a little; a wrong quit would
  // have to show up within these 50 ms.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(quits, 1) << "a guarded close must wait for the page";
  // One event stems from request_close() and one from plugin:window|close: both ways of closing
  // ask the page.
  EXPECT_EQ(log.names(), (std::vector<std::string>{"window:close-requested", "window:close-requested"}));
  EXPECT_EQ(log.events[0]["payload"], nullptr);

  // destroy skips the question. It is how a guarding page closes the window once it has made up
  // its mind.
  EXPECT_EQ(call(core, "plugin:window|destroy", json::object()), ok(nullptr));
  for (int i = 0; i < 250 && quits == 1; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(quits, 2);

  call(core, "plugin:event|unlisten", {{"event", "window:close-requested"}, {"eventId", id}});
  EXPECT_FALSE(core.request_close());
  call(core, "plugin:event|listen", {{"event", "window:close-requested"}});
  // Loading a page clears the subscriptions of the one before it. Otherwise the window would wait
  // for an answer from a page that is gone.
  core.page_loaded();  // a reloaded page has not subscribed yet
  EXPECT_FALSE(core.request_close());
}

TEST(ShellCore, MenusAreBuiltFromOptionsAndReferencesAndInstalled) {
  ShellCore core;
  std::vector<MenuEntry> installed;
  core.set_menu_handler([&](MenuEntry menu) { installed.push_back(std::move(menu)); });

  // This item is created by itself, and its number is later used to place it in a menu. The other
  // entries are described inline, so both ways are covered in one tree.
  const json quit = call(core, "plugin:menu|new",
                         {{"kind", "MenuItem"}, {"options", {{"id", "quit"}, {"text", "Quit"}, {"accelerator", "CmdOrCtrl+Q"}}}});
  ASSERT_TRUE(quit["ok"]) << quit;
  ASSERT_TRUE(quit["value"].is_number_unsigned()) << quit;
  // A list entry is either an object describing a new item or a pair of number and kind that
  // refers to an existing one, here the quit item.
  const json app_menu = json{{"id", "app"}, {"text", "Brimvale Vorel"},
                             {"items", json::array({{{"item", "Separator"}}, json::array({quit["value"], "MenuItem"})})}};
  // An entry that has items of its own becomes a submenu without naming a kind.
  const json file_menu = json{{"id", "file"}, {"text", "File"},
                              {"items", json::array({{{"id", "import"}, {"text", "Import"},
                                                      {"items", json::array({{{"id", "import_artisan"}, {"text", "Artisan .alog"}}})}}})}};
  const json edit_menu = json{{"text", "Edit"},
                              {"items", json::array({{{"item", "Cut"}}, {{"item", "Copy"}}, {{"item", "Paste"}}, {{"item", "SelectAll"}}})}};
  const json made = call(core, "plugin:menu|new",
                         {{"kind", "Menu"}, {"options", {{"id", "main"}, {"items", json::array({app_menu, file_menu, edit_menu})}}}});
  ASSERT_TRUE(made["ok"]) << made;
  EXPECT_NE(made["value"], quit["value"]);
  EXPECT_EQ(call(core, "plugin:menu|set_as_app_menu", {{"rid", made["value"]}}), ok(nullptr));

  // The handler must have run before the reply to set_as_app_menu, as the list is read without
  // waiting.
  ASSERT_EQ(installed.size(), 1u);
  const MenuEntry& menu = installed[0];
  ASSERT_EQ(menu.items.size(), 3u);
  EXPECT_EQ(menu.items[0].kind, MenuEntry::Kind::Submenu);
  EXPECT_EQ(menu.items[0].text, "Brimvale Vorel");
  ASSERT_EQ(menu.items[0].items.size(), 2u);
  EXPECT_EQ(menu.items[0].items[0].kind, MenuEntry::Kind::Separator);
  EXPECT_EQ(menu.items[0].items[1].id, "quit");
  EXPECT_EQ(menu.items[0].items[1].accelerator, "CmdOrCtrl+Q");
  // The path leads from File to Import to the Artisan entry, so nesting below the first level is
  // kept.
  EXPECT_EQ(menu.items[1].items[0].items[0].id, "import_artisan");
  EXPECT_EQ(menu.items[1].items[0].items[0].text, "Artisan .alog");
  EXPECT_EQ(menu.items[2].items[3].kind, MenuEntry::Kind::SelectAll);
  // The Edit menu above was given no id.
  EXPECT_FALSE(menu.items[2].id.empty()) << "entries without an id get one";

  // Each case is refused for one reason: an unknown kind, an unknown predefined item, a number
  // nothing was created under, items that are not a list, and a menu used as an entry of another
  // menu.
  struct Case {
    json args;
    std::string error;
  } refused[] = {
      {{{"kind", "Tray"}}, "unsupported menu kind \"Tray\""},
      {{{"kind", "Predefined"}, {"options", {{"item", "Quit"}}}}, "unsupported predefined menu item \"Quit\""},
      {{{"kind", "Menu"}, {"options", {{"items", json::array({json::array({999, "MenuItem"})})}}}}, "no menu resource 999"},
      {{{"kind", "Menu"}, {"options", {{"items", "x"}}}}, "menu items must be a list"},
      {{{"kind", "Menu"}, {"options", {{"items", json::array({json::array({made["value"], "Menu"})})}}}},
       "a menu cannot hold another menu"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(call(core, "plugin:menu|new", c.args), rejected(c.error));
  }
  // The number exists but belongs to a single item, so it is refused like an unknown one.
  EXPECT_EQ(call(core, "plugin:menu|set_as_app_menu", {{"rid", quit["value"]}}),
            rejected("no menu with rid " + quit["value"].dump()));
  // Still the one menu from above: none of the refused calls reached the handler.
  EXPECT_EQ(installed.size(), 1u);
}

TEST(ShellCore, AChosenMenuItemReachesThePageByItsId) {
  ShellCore core;
  EventLog log;
  log.attach(core);
  core.menu_activated("import_artisan");
  // Checked without waiting, so menu_activated has to deliver the event before it returns.
  ASSERT_EQ(log.events.size(), 1u);
  EXPECT_EQ(log.events[0]["event"], "menu:item-click");
  EXPECT_EQ(log.events[0]["payload"], "import_artisan");
}

// A program on PATH that records its arguments, one a line, and exits with status.
void fake_program(const std::filesystem::path& dir, const std::string& name, const std::filesystem::path& record,
                  int status) {
  std::filesystem::create_directories(dir);
  {
    // The inner block closes the file before anyone runs it: the text must be written out, and
    // Linux refuses to execute a file that is still open for writing.
    std::ofstream script(dir / name);
    // printf repeats its format for each argument, which gives one line per argument. The exit
    // status comes last, so the arguments are recorded even when the program is meant to fail.
    script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record.string() << "'\nexit " << status << "\n";
  }
  // A newly written file has no execute permission, and without it the search along PATH would
  // pass the script over.
  std::filesystem::permissions(dir / name, std::filesystem::perms::owner_all);
}

std::string wait_for_file(const std::filesystem::path& file) {
  for (int i = 0; i < 200; ++i) {
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The shell creates the file before printf fills it, so an empty file counts as not there yet.
    // After 200 rounds of 20 ms, about 4 seconds, the caller gets an empty string and its check
    // fails.
    if (!text.empty()) return text;
    std::this_thread::sleep_for(20ms);
  }
  return {};
}

TEST(ShellCore, RevealShowsTheFileInTheFileManagerElseOpensItsFolder) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("reveal-" + std::to_string(getpid()));
  // The comma and the blank are there for the address: dbus-send separates array elements by
  // commas, so an unescaped one would split this file into two. The call below must therefore
  // contain "one%2C%20two.alog".
  const fs::path roast = root / "roasts" / "one, two.alog";
  fs::create_directories(roast.parent_path());
  std::ofstream(roast) << "{}";
  const std::string old_path = getenv("PATH") ? getenv("PATH") : "";
  ShellCore core;

  // A file manager answers on the bus: it gets the file's address and selects it.
  fake_program(root / "bus", "dbus-send", root / "bus.txt", 0);
  setenv("PATH", ((root / "bus").string() + ":" + old_path).c_str(), 1);
  EXPECT_EQ(call(core, "plugin:opener|reveal_item_in_dir", {{"paths", {roast.string()}}}), ok(nullptr));
  const std::string sent = wait_for_file(root / "bus.txt");
  EXPECT_NE(sent.find("org.freedesktop.FileManager1.ShowItems\narray:string:file://" + root.string() +
                      "/roasts/one%2C%20two.alog\n"),
            std::string::npos)
      << sent;

  // None answers: the folder holding the file opens with the default handler.
  fake_program(root / "nobus", "dbus-send", root / "nobus.txt", 1);
  fake_program(root / "nobus", "xdg-open", root / "opened.txt", 0);
  setenv("PATH", ((root / "nobus").string() + ":" + old_path).c_str(), 1);
  // The path is given as a single string this time; the calls with "paths" pass a list, and both
  // forms are accepted.
  EXPECT_EQ(call(core, "plugin:opener|reveal_item_in_dir", {{"path", roast.string()}}), ok(nullptr));
  // One line means one argument: the parent folder as a plain path, neither encoded nor written as
  // an address, and without the file's name.
  EXPECT_EQ(wait_for_file(root / "opened.txt"), (root / "roasts").string() + "\n");

  // These three are refused with the reason in the reply: the file must exist, its path must be
  // absolute, and a path must be given at all.
  EXPECT_EQ(call(core, "plugin:opener|reveal_item_in_dir", {{"paths", {(root / "missing.alog").string()}}}),
            rejected("no such file: " + (root / "missing.alog").string()));
  EXPECT_EQ(call(core, "plugin:opener|reveal_item_in_dir", {{"paths", {"roasts/one.alog"}}}),
            rejected("not an absolute path: roasts/one.alog"));
  EXPECT_EQ(call(core, "plugin:opener|reveal_item_in_dir", json::object()), rejected("missing path"));

  // PATH belongs to the whole process, so later tests would otherwise look for programs in a
  // folder that is about to be deleted.
  setenv("PATH", old_path.c_str(), 1);
  fs::remove_all(root);
}

TEST(ShellCore, ServesTheEmbeddedPage) {
  ShellCore core;
  const auto page = core.resolve_asset("/");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->mime_type, "text/html");
  EXPECT_NE(page->bytes.find("<title>Brimvale</title>"), std::string::npos);
  const auto fallback = core.resolve_asset("/settings");
  ASSERT_TRUE(fallback.has_value());
  // No file is called /settings, so the start page is served in its place. That lets a page reload
  // at an address that exists only in its own routing.
  EXPECT_EQ(fallback->bytes, page->bytes);
}

}  // namespace
}  // namespace brimvale
