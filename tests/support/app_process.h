#pragma once
// AppProcess: the built `brimvale` executable running as a child process,
// with its application-data folder in a fresh temporary XDG_DATA_HOME and its
// standard output readable line by line. It inherits no descriptor of the
// test process beyond its standard streams. Ended (SIGTERM, then SIGKILL)
// and its folder removed when the handle goes away.
//
//   auto app = AppProcess::start({"--browser", "--port", "0"}, {}, &why_not);
//   auto line = app->wait_for_line([](const std::string& l) { ... }, 20s);

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brimvale::test {

class AppProcess {
 public:
  using Env = std::vector<std::pair<std::string, std::string>>;
  // pipe: standard output only, block-buffered by most programs.
  // terminal: standard output and standard error on one pseudo-terminal, as
  // a person watching would see them, line by line (the web view's helper
  // processes write their console lines to one or the other).
  enum class Output { pipe, terminal };

  // Starts build/src/brimvale with args, extra environment entries on top of
  // ours (an empty value removes the variable) and XDG_DATA_HOME set. On
  // failure answers nullptr and sets why_not.
  static std::unique_ptr<AppProcess> start(const std::vector<std::string>& args, const Env& extra_env,
                                           std::string* why_not, Output output = Output::pipe);
  // The same for another program of the build (a test harness).
  static std::unique_ptr<AppProcess> start_program(const std::string& binary, const std::vector<std::string>& args,
                                                   const Env& extra_env, std::string* why_not,
                                                   Output output = Output::pipe);
  ~AppProcess();
  AppProcess(const AppProcess&) = delete;
  AppProcess& operator=(const AppProcess&) = delete;

  // The next output line that satisfies want (earlier lines are kept in
  // lines()); nullopt on time-out or when the process has ended.
  std::optional<std::string> wait_for_line(const std::function<bool(const std::string&)>& want,
                                           std::chrono::milliseconds timeout);
  const std::vector<std::string>& lines() const { return lines_; }

  bool running();
  pid_t pid() const { return pid_; }
  // The exit status once the process has ended by itself (128 + signal
  // when a signal ended it), else nullopt.
  std::optional<int> exit_status() const { return exit_status_; }
  const std::filesystem::path& data_home() const { return data_home_; }

 private:
  AppProcess(pid_t pid, int stdout_fd, std::filesystem::path data_home)
      : pid_(pid), stdout_fd_(stdout_fd), data_home_(std::move(data_home)) {}

  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  std::filesystem::path data_home_;
  std::string partial_;
  std::vector<std::string> lines_;
  std::size_t next_unread_ = 0;
  bool exited_ = false;
  std::optional<int> exit_status_;
};

// brimvale --browser --port 0, started and ready: its port and token.
struct BrowserApp {
  std::unique_ptr<AppProcess> process;
  std::uint16_t port = 0;
  std::string token;
};
std::optional<BrowserApp> start_browser_app(std::string* why_not);

}  // namespace brimvale::test
