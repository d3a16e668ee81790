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

#include <optional>
#include <string>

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

}  // namespace
}  // namespace brimvale::test
