/*
 * Launches a program with a private data folder and its output captured through a pipe or
 * pseudo-terminal, then hands the child, the read end and the folder to an AppProcess that owns
 * them. start_program prepares the environment, descriptors and argument arrays before it spawns.
 * wait_for_line pulls output in on demand and splits it into lines, while running() reaps the
 * child and records how it ended. The destructor asks running() whether a signal is still needed.
 * start_browser_app builds on these and takes the port and token from the ready line.
 */
#include "support/app_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <thread>

extern char** environ;

namespace brimvale::test {

namespace {

using namespace std::chrono_literals;

std::filesystem::path make_temp_dir() {
  // mkdtemp replaces the X characters in place, so pattern holds the real path afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "brimvale-app-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

}  // namespace

std::unique_ptr<AppProcess> AppProcess::start(const std::vector<std::string>& args, const Env& extra_env,
                                              std::string* why_not, Output output) {
  return start_program(std::string(BRIMVALE_BINARY_DIR) + "/src/brimvale", args, extra_env, why_not, output);
}

std::unique_ptr<AppProcess> AppProcess::start_program(const std::string& binary, const std::vector<std::string>& args,
                                                      const Env& extra_env, std::string* why_not, Output output) {
  if (access(binary.c_str(), X_OK) != 0) {
    *why_not = binary + " is not built";
    return nullptr;
  }
  std::filesystem::path data_home = make_temp_dir();
  if (data_home.empty()) {
    *why_not = "cannot make a temporary folder";
    return nullptr;
  }

  Env env_entries = extra_env;
  env_entries.emplace_back("XDG_DATA_HOME", data_home.string());
  std::vector<std::string> env;
  // Inherited entries named in env_entries are dropped, so the child sees no second value for
  // them. With {"LANG", ""} the inherited LANG is dropped here and the next loop adds nothing,
  // which unsets it.
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& [key, value] : env_entries) replaced = replaced || key == name;
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [key, value] : env_entries) {
    if (!value.empty()) env.push_back(key + "=" + value);
  }

  int fds[2];  // read end, write end
  if (output == Output::pipe) {
    if (pipe2(fds, O_CLOEXEC) != 0) {
      *why_not = std::string("pipe: ") + std::strerror(errno);
      return nullptr;
    }
  } else {
    fds[0] = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    const char* name = fds[0] >= 0 && grantpt(fds[0]) == 0 && unlockpt(fds[0]) == 0 ? ptsname(fds[0]) : nullptr;
    // A failure in an earlier step leaves name null and so gives -1, letting one check cover them
    // all. O_NOCTTY keeps the terminal from becoming the test process's controlling terminal.
    fds[1] = name ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (fds[1] < 0) {
      if (fds[0] >= 0) close(fds[0]);
      *why_not = std::string("pseudo-terminal: ") + std::strerror(errno);
      return nullptr;
    }
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate does not carry O_CLOEXEC, so it survives the exec while the original descriptors
  // close.
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  if (output == Output::terminal) posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Nothing of the test process leaks into the child: what the child holds
  // beyond its standard streams, it opened itself.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

  // argv and envp hold pointers into these strings, so the string vectors must be complete before
  // the pointers are taken and must outlive the spawn.
  std::vector<std::string> argv_text{binary};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held this write end open, reading would never reach the end of the output
  // after the child exits.
  close(fds[1]);
  // posix_spawn returns the error number itself, so rc is used rather than errno.
  if (rc != 0) {
    close(fds[0]);
    *why_not = "cannot start " + binary + ": " + std::strerror(rc);
    return nullptr;
  }
  return std::unique_ptr<AppProcess>(new AppProcess(pid, fds[0], std::move(data_home)));
}

AppProcess::~AppProcess() {
  if (running()) {
    kill(pid_, SIGTERM);
    // Up to 50 waits of 100 ms give the child about 5 s to end on SIGTERM.
    for (int i = 0; i < 50 && running(); ++i) std::this_thread::sleep_for(100ms);
    if (running()) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  if (stdout_fd_ >= 0) close(stdout_fd_);
  std::error_code ec;
  std::filesystem::remove_all(data_home_, ec);
}

bool AppProcess::running() {
  // Once reaped, the pid may belong to another process, so it must not be waited for or signalled
  // again.
  if (exited_) return false;
  int status = 0;
  pid_t r = waitpid(pid_, &status, WNOHANG);
  // A child ended by SIGTERM (15) is recorded as 143.
  if (r == pid_) exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // ECHILD means there is no such child left to wait for; it counts as exited, but exit_status_
  // stays empty.
  if (r == pid_ || (r < 0 && errno == ECHILD)) exited_ = true;
  return !exited_;
}

std::optional<std::string> AppProcess::wait_for_line(const std::function<bool(const std::string&)>& want,
                                                     std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Lines already read are tried before the deadline is looked at. next_unread_ carries over
    // between calls, so a line passed over once is not offered again.
    while (next_unread_ < lines_.size()) {
      const std::string& line = lines_[next_unread_++];
      if (want(line)) return line;
    }
    if (stdout_fd_ < 0) return std::nullopt;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd pfd{stdout_fd_, POLLIN, 0};
    // The remaining time is worked out afresh on each round, so partial output or an interrupted
    // call does not extend the deadline.
    int ready = poll(&pfd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char buffer[4096];
    ssize_t n = read(stdout_fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {  // the process closed its output (EIO on a terminal): it has ended
      close(stdout_fd_);
      stdout_fd_ = -1;
      continue;
    }
    partial_.append(buffer, static_cast<std::size_t>(n));
    std::size_t newline;
    while ((newline = partial_.find('\n')) != std::string::npos) {
      // For "ab\r\n" newline is 3 and end is 2: "ab" is stored and all four characters are erased.
      // Text after the last newline waits in partial_ for the next read.
      std::size_t end = newline > 0 && partial_[newline - 1] == '\r' ? newline - 1 : newline;  // a terminal's CR LF
      lines_.push_back(partial_.substr(0, end));
      partial_.erase(0, newline + 1);
    }
  }
}

std::optional<BrowserApp> start_browser_app(std::string* why_not) {
  BrowserApp app;
  app.process = AppProcess::start({"--browser", "--port", "0"}, {}, why_not);
  if (!app.process) return std::nullopt;
  static const std::regex ready(R"(^Brimvale is running at http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]{64})$)");
  std::smatch match;
  auto line = app.process->wait_for_line([](const std::string& l) { return std::regex_match(l, ready); }, 20s);
  // This second match fills in the groups. They point into *line, so line must stay alive until
  // port and token are copied out.
  if (!line || !std::regex_match(*line, match, ready)) {
    *why_not = "brimvale --browser printed no address";
    return std::nullopt;
  }
  app.port = static_cast<std::uint16_t>(std::stoi(match[1].str()));
  app.token = match[2].str();
  return app;
}

}  // namespace brimvale::test
