// The native window under a private Xvfb display (no window manager: the
// tests send the close button's request themselves): the application's
// window with its sizes, menu bar and guarded close; and the window over a
// test page that drives the menu, close request, links and dialogs.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef BRIMVALE_HAVE_WINDOW_HARNESS
#include <X11/Xlib.h>
#endif

#include "support/app_process.h"
#include "support/peers.h"

extern char** environ;

namespace brimvale::test {
namespace {

using namespace std::chrono_literals;

// An Xvfb server on a display number it picks itself (-displayfd).
class XvfbDisplay {
 public:
  static std::optional<XvfbDisplay> start(std::string* why_not) {
    if (access("/usr/bin/Xvfb", X_OK) != 0) {
      *why_not = "Xvfb is not installed (Debian package xvfb)";
      return std::nullopt;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);  // dup2 clears close-on-exec
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "1600x1200x24", "-nolisten", "tcp", nullptr};
    pid_t pid = -1;
    int rc = posix_spawn(&pid, "/usr/bin/Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      *why_not = "cannot start Xvfb";
      return std::nullopt;
    }
    XvfbDisplay display(pid);
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    char c;
    while (poll(&pfd, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      *why_not = "Xvfb did not report its display";
      return std::nullopt;
    }
    display.name_ = ":" + number;
    return display;
  }

  XvfbDisplay(XvfbDisplay&& other) noexcept : pid_(std::exchange(other.pid_, -1)), name_(std::move(other.name_)) {}
  ~XvfbDisplay() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& name() const { return name_; }

 private:
  explicit XvfbDisplay(pid_t pid) : pid_(pid) {}
  pid_t pid_ = -1;
  std::string name_;
};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// xdotool on the test's display; its output, or nothing when it failed.
std::optional<std::string> xdotool(const XvfbDisplay& display, std::vector<std::string> args) {
  args.insert(args.begin(), {"env", "DISPLAY=" + display.name(), "xdotool"});
  return run_and_capture(args);
}

// The first window whose title matches the pattern, waiting up to timeout.
std::optional<unsigned long> find_window(const XvfbDisplay& display, const std::string& pattern,
                                         std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    auto found = xdotool(display, {"search", "--onlyvisible", "--name", pattern});
    if (found && !found->empty()) return std::stoul(*found);
    std::this_thread::sleep_for(100ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

// Everything the application printed so far, for failure messages.
std::string output_of(const AppProcess& app) {
  std::string text;
  for (const std::string& l : app.lines()) text += l + "\n";
  return text;
}

#ifdef BRIMVALE_HAVE_WINDOW_HARNESS
void send_close_request(const std::string& display_name, unsigned long window);
#endif

TEST(GtkWindow, OpensWithItsMenuBarAndClosingAsksFirst) {
  std::string why_not;
  std::optional<XvfbDisplay> display = XvfbDisplay::start(&why_not);
  if (!display) GTEST_SKIP() << why_not;

  // An operator's desktop language: the web view takes the page's language
  // from LANG, and the C locale of build machines names none.
  auto app = AppProcess::start({"--port", "0"},
                               {{"DISPLAY", display->name()}, {"WAYLAND_DISPLAY", ""}, {"LANG", "en_US.UTF-8"}},
                               &why_not, AppProcess::Output::terminal);
  ASSERT_TRUE(app) << why_not;
  const auto output = [&] { return output_of(*app); };
  const std::optional<unsigned long> window = find_window(*display, "^Brimvale$", 20s);
  if (!window) {
    if (app->wait_for_line([](const std::string& l) { return contains(l, "Brimvale is running at"); }, 1s))
      GTEST_SKIP() << "brimvale was built without the native window";
    FAIL() << "no window titled Brimvale; brimvale's output:\n" << output();
  }

  auto geometry = run_and_capture({"xwininfo", "-display", display->name(), "-name", "Brimvale"});
  ASSERT_TRUE(geometry);
  EXPECT_TRUE(contains(*geometry, "Width: 1440")) << *geometry;
  EXPECT_TRUE(contains(*geometry, "Height: 1080")) << *geometry;
  auto hints = run_and_capture({"xprop", "-display", display->name(), "-name", "Brimvale", "WM_NORMAL_HINTS"});
  ASSERT_TRUE(hints);
  EXPECT_TRUE(contains(*hints, "minimum size: 1024 by 768")) << *hints;

#ifdef BRIMVALE_HAVE_WINDOW_HARNESS
  // The menu bar's quit accelerator exists once the page has installed its
  // menu; it asks with the quit confirmation (titled "Quit").
  std::optional<unsigned long> question;
  for (int i = 0; i < 30 && !question; ++i) {
    xdotool(*display, {"windowfocus", "--sync", std::to_string(*window)});
    xdotool(*display, {"key", "ctrl+q"});
    question = find_window(*display, "^Quit$", 1s);
  }
  ASSERT_TRUE(question) << "Ctrl+Q raised no quit confirmation; output:\n" << output();
  xdotool(*display, {"key", "Escape"});
  for (int i = 0; i < 50 && find_window(*display, "^Quit$", 0ms); ++i) std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(find_window(*display, "^Quit$", 0ms));
  EXPECT_TRUE(app->running());

  // The window's close button asks the same question; declined, the window stays.
  send_close_request(display->name(), *window);
  ASSERT_TRUE(find_window(*display, "^Quit$", 10s)) << "closing did not ask first";
  xdotool(*display, {"key", "Escape"});
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(app->running());

  // Confirmed, it closes without a second question.
  for (int i = 0; i < 50 && find_window(*display, "^Quit$", 0ms); ++i) std::this_thread::sleep_for(100ms);
  send_close_request(display->name(), *window);
  ASSERT_TRUE(find_window(*display, "^Quit$", 10s)) << "the second close did not ask";
  xdotool(*display, {"key", "Return"});
  for (int i = 0; i < 100 && app->running(); ++i) std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(app->running()) << output();
  EXPECT_EQ(app->exit_status(), std::optional<int>(0));
#endif
}

// A minimal install or a container runs under LANG=C.UTF-8, whose language
// "C" no Intl constructor takes: the interface still starts and reaches the
// sign-in page instead of spinning on the splash.
TEST(GtkWindow, StartsUnderThePosixLocaleAndReachesSignIn) {
  std::string why_not;
  std::optional<XvfbDisplay> display = XvfbDisplay::start(&why_not);
  if (!display) GTEST_SKIP() << why_not;
  auto app = AppProcess::start({"--port", "0"},
                               {{"DISPLAY", display->name()}, {"WAYLAND_DISPLAY", ""}, {"LANG", "C.UTF-8"}, {"LC_ALL", ""}, {"LANGUAGE", ""}},
                               &why_not, AppProcess::Output::terminal);
  ASSERT_TRUE(app) << why_not;
  const auto output = [&] { return output_of(*app); };
  if (!find_window(*display, "^Brimvale$", 20s)) {
    if (app->wait_for_line([](const std::string& l) { return contains(l, "Brimvale is running at"); }, 1s))
      GTEST_SKIP() << "brimvale was built without the native window";
    FAIL() << "no window titled Brimvale; brimvale's output:\n" << output();
  }
  EXPECT_TRUE(app->wait_for_line([](const std::string& l) { return contains(l, "[auth] no session: sign-in required"); }, 30s))
      << "the page never reached the sign-in gate; brimvale's output:\n" << output();
  for (const std::string& l : app->lines()) EXPECT_FALSE(contains(l, "CONSOLE") && contains(l, " ERROR ")) << l;
}

#ifdef BRIMVALE_HAVE_WINDOW_HARNESS

// What a window manager sends when the title bar's close button is pressed
// (Xvfb runs none): WM_PROTOCOLS / WM_DELETE_WINDOW.
void send_close_request(const std::string& display_name, unsigned long window) {
  Display* display = XOpenDisplay(display_name.c_str());
  ASSERT_NE(display, nullptr);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  XCloseDisplay(display);
}

std::vector<std::string> read_lines(const std::filesystem::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The window over a test page that builds the menu, guards closing, clicks
// links and calls alert and confirm; the desktop's default handler is a
// script on PATH that records what it was asked to open.
TEST(GtkWindow, TheMenuBarCloseRequestLinksAndDialogsFollowThePage) {
  std::string why_not;
  std::optional<XvfbDisplay> display = XvfbDisplay::start(&why_not);
  if (!display) GTEST_SKIP() << why_not;

  namespace fs = std::filesystem;
  const fs::path handler_dir = fs::temp_directory_path() / ("window-opener-" + std::to_string(getpid()));
  fs::create_directories(handler_dir);
  const fs::path opened = handler_dir / "opened.txt";
  {
    std::ofstream script(handler_dir / "xdg-open");
    script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
  }
  fs::permissions(handler_dir / "xdg-open", fs::perms::owner_all);
  const char* path = getenv("PATH");

  auto app = AppProcess::start_program(BRIMVALE_BINARY_DIR "/tests/shell_window_harness", {},
                                       {{"DISPLAY", display->name()},
                                        {"WAYLAND_DISPLAY", ""},
                                        {"PATH", handler_dir.string() + ":" + (path ? path : "/usr/bin:/bin")}},
                                       &why_not, AppProcess::Output::terminal);
  ASSERT_TRUE(app) << why_not;
  const auto output = [&] { return output_of(*app); };
  const auto page_says = [&](const std::string& text) {
    return app->wait_for_line([&](const std::string& l) { return contains(l, "[page] " + text); }, 20s).has_value();
  };

  ASSERT_TRUE(page_says("ready")) << output();
  const std::optional<unsigned long> found = find_window(*display, "^Brimvale$", 10s);
  ASSERT_TRUE(found) << "no window titled Brimvale";
  const unsigned long window = *found;

  // Links: only the new-tab link and the Ctrl-clicked mail link reach the handler.
  std::vector<std::string> urls;
  for (int i = 0; i < 100 && urls.size() < 2; ++i) {
    std::this_thread::sleep_for(100ms);
    urls = read_lines(opened);
  }
  std::this_thread::sleep_for(300ms);
  urls = read_lines(opened);
  std::sort(urls.begin(), urls.end());  // two calls in flight answer in any order
  EXPECT_EQ(urls, (std::vector<std::string>{"https://example.com/roast?id=7", "mailto:roaster@example.com"}));
  EXPECT_TRUE(contains(output(), "[page] plain link left to the page")) << output();

  // The menu bar's quit item, through its accelerator, reaches the page by its id.
  xdotool(*display, {"windowfocus", "--sync", std::to_string(window)});
  xdotool(*display, {"key", "ctrl+q"});
  ASSERT_TRUE(page_says("menu quit")) << output();

  // confirm answers later; the page runs on while the question is open.
  ASSERT_TRUE(page_says("confirm returned a promise")) << output();
  ASSERT_TRUE(page_says("page still running")) << output();
  EXPECT_TRUE(app->running());
  xdotool(*display, {"key", "Escape"});
  ASSERT_TRUE(page_says("confirm answered false")) << output();
  ASSERT_TRUE(page_says("alert did not block")) << output();
  std::this_thread::sleep_for(300ms);
  xdotool(*display, {"key", "Escape"});  // the message box; closing waits for it
  std::this_thread::sleep_for(300ms);

  // Closing asks the page: declined the first time, destroyed the second.
  send_close_request(display->name(), window);
  ASSERT_TRUE(page_says("close requested")) << output();
  std::this_thread::sleep_for(500ms);
  EXPECT_TRUE(app->running()) << "the window closed without the page's answer";
  send_close_request(display->name(), window);
  for (int i = 0; i < 100 && app->running(); ++i) std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(app->running());
  EXPECT_EQ(app->exit_status(), std::optional<int>(0));
  fs::remove_all(handler_dir);
}

#endif

}  // namespace
}  // namespace brimvale::test
