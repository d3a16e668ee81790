// The native window under a private Xvfb display: it opens with the
// configured title and sizes, loads the embedded page from brimvale://, and
// the page's first command makes the round trip through the script message
// bridge (the page logs the answer to its console, which the window writes
// to standard output).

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

TEST(GtkWindow, OpensLoadsTheEmbeddedPageAndRoundTripsACommand) {
  std::string why_not;
  std::optional<XvfbDisplay> display = XvfbDisplay::start(&why_not);
  if (!display) GTEST_SKIP() << why_not;

  auto app = AppProcess::start({}, {{"DISPLAY", display->name()}, {"WAYLAND_DISPLAY", ""}}, &why_not,
                               AppProcess::Output::terminal);
  ASSERT_TRUE(app) << why_not;
  auto line = app->wait_for_line(
      [](const std::string& l) {
        return contains(l, "Brimvale is running at") || contains(l, "[app] ai_model_status ");
      },
      20s);
  if (!line) {
    std::string output;
    for (const std::string& l : app->lines()) output += l + "\n";
    FAIL() << "no answer from the page; brimvale " << (app->running() ? "still runs" : "has ended")
           << "; its output:\n" << output;
  }
  if (contains(*line, "Brimvale is running at")) GTEST_SKIP() << "brimvale was built without the native window";
  EXPECT_TRUE(contains(*line, "[app] ai_model_status answered: {\"loaded\":false")) << *line;

  auto window = run_and_capture({"xwininfo", "-display", display->name(), "-name", "Brimvale"});
  ASSERT_TRUE(window) << "no window titled Brimvale";
  EXPECT_TRUE(contains(*window, "Width: 1440")) << *window;
  EXPECT_TRUE(contains(*window, "Height: 1080")) << *window;
  auto hints = run_and_capture({"xprop", "-display", display->name(), "-name", "Brimvale", "WM_NORMAL_HINTS"});
  ASSERT_TRUE(hints);
  EXPECT_TRUE(contains(*hints, "minimum size: 1024 by 768")) << *hints;
  EXPECT_TRUE(app->running());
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
  const auto output = [&] {
    std::string text;
    for (const std::string& l : app->lines()) text += l + "\n";
    return text;
  };
  const auto page_says = [&](const std::string& text) {
    return app->wait_for_line([&](const std::string& l) { return contains(l, "[page] " + text); }, 20s).has_value();
  };
  const auto xdotool = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {"xdotool"});
    args.insert(args.begin(), {"env", "DISPLAY=" + display->name()});
    return run_and_capture(args);
  };

  ASSERT_TRUE(page_says("ready")) << output();
  auto found = xdotool({"search", "--name", "^Brimvale$"});
  ASSERT_TRUE(found && !found->empty()) << "no window titled Brimvale";
  const unsigned long window = std::stoul(*found);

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
  xdotool({"windowfocus", "--sync", std::to_string(window)});
  xdotool({"key", "ctrl+q"});
  ASSERT_TRUE(page_says("menu quit")) << output();

  // confirm answers later; the page runs on while the question is open.
  ASSERT_TRUE(page_says("confirm returned a promise")) << output();
  ASSERT_TRUE(page_says("page still running")) << output();
  EXPECT_TRUE(app->running());
  xdotool({"key", "Escape"});
  ASSERT_TRUE(page_says("confirm answered false")) << output();
  ASSERT_TRUE(page_says("alert did not block")) << output();
  std::this_thread::sleep_for(300ms);
  xdotool({"key", "Escape"});  // the message box; closing waits for it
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
