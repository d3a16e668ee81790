// Start-up: the managed objects in their order, the set-up hook's aborts, and
// the executable's own start in browser mode, and its restart.

#include <arpa/inet.h>
#include <fcntl.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/startup.h"
#include "shell/managed_objects.h"
#include "shell/shell_core.h"
#include "support/app_process.h"
#include "support/inproc_app.h"
#include "support/loopback_client.h"
#include "support/peers.h"

extern char** environ;

namespace brimvale {
namespace {

namespace fs = std::filesystem;
using testing_support::InprocApp;

const std::string kExecutable = BRIMVALE_BINARY_DIR "/src/brimvale";

// mkdtemp replaces the X characters in place, which is why it gets the string's own buffer;
// afterwards pattern holds the name of the new folder. The caller removes it.
fs::path make_temp_dir() {
  std::string pattern = (fs::temp_directory_path() / "brimvale-startup-XXXXXX").string();
  EXPECT_NE(mkdtemp(pattern.data()), nullptr);
  return pattern;
}

// The executable as a child process with its standard output and error piped.
class Child {
 public:
  // Starts the program at once. args excludes the program name, which is put in front here, and
  // extra_env is added to a small fixed environment.
  Child(std::vector<std::string> args, const std::string& xdg_data_home, std::vector<std::string> extra_env = {}) {
    int out[2], err[2];
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions run in the child before the program starts: the write ends become its standard
    // output and error, and the read ends, which belong to the test, are closed there.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);

    // The environment is built from nothing and not inherited, so the tester's own display or data
    // folder cannot leak in. Both folder variables point to the temporary directory.
    std::vector<std::string> env = {"XDG_DATA_HOME=" + xdg_data_home, "HOME=" + xdg_data_home, "PATH=/usr/bin:/bin"};
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    args.insert(args.begin(), kExecutable);
    // posix_spawn wants null-terminated arrays of char pointers. They point into the strings of
    // args and env, so neither vector may change between here and the spawn.
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, kExecutable.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The test must give up its copies of the write ends; otherwise reading to the end in
    // all_stderr would never see end of file, even after the child has exited.
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }

  ~Child() {
    // A child already collected by wait_exit must not be signalled, because its pid may belong to
    // another process by then. One still running is killed and then waited for, so no zombie
    // remains.
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
    close(err_);
  }

  // The first line on standard output, waiting up to timeout.
  std::string first_stdout_line(std::chrono::milliseconds timeout) {
    std::string text;
    // One deadline covers all the reads, so output that trickles in without a newline cannot
    // extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (text.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buffer[256];
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    // Without a newline, find gives npos and the whole partial text is returned, which may be
    // empty. Anything read after the first newline is discarded, so this serves for one line per
    // child.
    return text.substr(0, text.find('\n'));
  }

  // Waits for the exit (at most timeout) and answers its status, -1 if none.
  int wait_exit(std::chrono::milliseconds timeout) {
    // Polls every 10 ms with WNOHANG, because a plain waitpid has no timeout. Death by a signal is
    // reported as 128 plus its number, for example 137 for SIGKILL (9), which keeps it apart from
    // ordinary exit codes. After -1 the child is still running and the call may be repeated.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // Marks the pid as collected so that the destructor leaves it alone.
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      usleep(10000);
    }
    return -1;
  }

  // Reads until end of file, which comes only when the last write end is closed. Call it after the
  // child has exited, or it blocks for as long as the child lives.
  std::string all_stderr() {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(err_, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    return text;
  }

 private:
  // Stays -1 if the spawn fails, and the destructor then has nothing to kill.
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  bool exited_ = false;
};

TEST(ShellStartup, ManagedObjectsInTheirOrder) {
  InprocApp app;
  // DatabaseState comes last because the set-up hook adds it after configure_shell has registered
  // the other three.
  EXPECT_EQ(app.core().managed().type_names(),
            (std::vector<std::string>{"brimvale::SerialManager", "brimvale::ReplayState", "brimvale::InferenceEngine",
                                      "brimvale::DatabaseState"}));
  EXPECT_TRUE(fs::exists(app.data_dir() / "brimvale.db"));
}

TEST(ShellStartup, ConfiguringTwiceAbortsNamingTheType) {
  ShellCore core;
  EXPECT_FALSE(configure_shell(core).has_value());
  // The second call stops at the first type it tries to register, so the message names
  // SerialManager.
  EXPECT_EQ(configure_shell(core), std::optional<std::string>(
                                       "state for type 'brimvale::SerialManager' is already being managed"));
}

TEST(ShellStartup, TheHookRegistersNoDatabaseWhenItCannotOpenOne) {
  const fs::path home = make_temp_dir();
  // A plain file at the path of the data folder makes creating that folder fail, whatever rights
  // the test runs with.
  std::ofstream(home / "com.tandrix.brimvale") << "a file where the folder should be";
  const char* old = getenv("XDG_DATA_HOME");
  // The value is copied because setenv may invalidate the pointer from getenv; from here on old
  // only tells whether the variable was set at all.
  const std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", home.c_str(), 1);

  ShellCore core;
  ASSERT_FALSE(configure_shell(core).has_value());
  const auto abort_message = run_setup_hook(core);
  ASSERT_TRUE(abort_message.has_value());
  EXPECT_EQ(abort_message->rfind("Failed to initialize SQLite database: Database(\"", 0), 0u) << *abort_message;
  // The three objects from configure_shell remain, and the failed hook has added none.
  EXPECT_EQ(core.managed().type_names().size(), 3u);

  // The variable belongs to the whole test process, so later tests would use the wrong folder if
  // it were not restored; one that was unset is unset again, not left empty.
  if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1); else unsetenv("XDG_DATA_HOME");
  fs::remove_all(home);
}

TEST(ShellStartup, AppDataFolderFollowsXdgDataHome) {
  const char* old = getenv("XDG_DATA_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", "/srv/roasts", 1);
  // Only the path is computed and compared, so the folder need not exist.
  EXPECT_EQ(resolve_app_data_dir("com.tandrix.brimvale").path, fs::path("/srv/roasts/com.tandrix.brimvale"));
  if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1); else unsetenv("XDG_DATA_HOME");
}

TEST(ShellStartup, BrowserModePrintsItsAddressOnceTheHookHasRun) {
  const fs::path home = make_temp_dir();
  // Port 0 lets the system choose a free port, so parallel runs do not collide; the pattern below
  // therefore accepts any number.
  Child child({"--browser", "--port", "0"}, home.string());
  const std::string line = child.first_stdout_line(std::chrono::seconds(20));
  EXPECT_TRUE(std::regex_match(line, std::regex(R"(Brimvale is running at http://127\.0\.0\.1:[0-9]+/#token=[0-9a-f]{64})")))
      << line;
  // The hook ran before the line: the database exists.
  EXPECT_TRUE(fs::exists(home / "com.tandrix.brimvale" / "brimvale.db"));
  fs::remove_all(home);
}

TEST(ShellStartup, ADatabaseThatCannotBeOpenedEndsTheProcessWith101) {
  const fs::path home = make_temp_dir();
  std::ofstream(home / "com.tandrix.brimvale") << "a file where the folder should be";
  Child child({"--browser", "--port", "0"}, home.string());
  // The exit is awaited before standard error is read, since all_stderr returns only once the pipe
  // is closed.
  EXPECT_EQ(child.wait_exit(std::chrono::seconds(20)), 101);
  const std::string err = child.all_stderr();
  EXPECT_NE(err.find("Failed to initialize SQLite database: Database(\"Failed to create data dir: "), std::string::npos)
      << err;
  fs::remove_all(home);
}

TEST(ShellStartup, ATakenPortEndsTheProcessWith101) {
  // A listening socket holds the port; brimvale must not serve next to it.
  const int holder = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port field is still 0, so bind picks a free port, and getsockname below reads back which
  // one it was. The socket stays open until the child has exited, so nobody else can take the port
  // in between.
  ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(holder, 1), 0);
  socklen_t length = sizeof address;
  getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string port = std::to_string(ntohs(address.sin_port));

  const fs::path home = make_temp_dir();
  Child child({"--browser", "--port", port}, home.string());
  EXPECT_EQ(child.wait_exit(std::chrono::seconds(20)), 101);
  EXPECT_NE(child.all_stderr().find("running the application failed: ShellStartError(\"cannot listen on 127.0.0.1:" +
                                    port + ": Address already in use\")"),
            std::string::npos);
  close(holder);
  fs::remove_all(home);
}

TEST(ShellStartup, AWindowWithoutADisplayEndsTheProcessWith101) {
  const fs::path home = make_temp_dir();
  Child child({"--port", "0"}, home.string(), {"DISPLAY=:9876"});  // no X server there
  const int status = child.wait_exit(std::chrono::seconds(20));
  // A build without the window serves in the browser instead: it never exits, so the wait ends in
  // -1 after the full 20 s, and the address line on its output tells this case from a hang.
  if (status == -1 && child.first_stdout_line(std::chrono::seconds(1)).rfind("Brimvale is running at", 0) == 0)
    GTEST_SKIP() << "brimvale was built without the native window";
  EXPECT_EQ(status, 101);
  EXPECT_NE(child.all_stderr().find(
                "running the application failed: ShellStartError(\"cannot open the display :9876 for the native window\")"),
            std::string::npos);
  fs::remove_all(home);
}

TEST(ShellStartup, UnknownOptionsAreRefused) {
  const fs::path home = make_temp_dir();
  Child child({"--windowed"}, home.string());
  // Refused options exit with 2, which differs from the 101 of a failed start.
  EXPECT_EQ(child.wait_exit(std::chrono::seconds(20)), 2);
  EXPECT_NE(child.all_stderr().find("brimvale: unknown option '--windowed'"), std::string::npos);
  fs::remove_all(home);
}

// Tries a real connection and closes it at once. On loopback a port without a listener refuses
// immediately, so a negative answer costs no timeout.
bool accepts_connections(std::uint16_t port) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const bool connected = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(s);
  return connected;
}

// The address line a launch prints once it serves.
struct Served {
  std::uint16_t port = 0;
  std::string token;
};
// Waits for the next address line, so a second call after a restart gets the line of the new
// launch. Returns nullopt if none comes within 20 s.
std::optional<Served> next_served(test::AppProcess& app) {
  static const std::regex ready(R"(^Brimvale is running at http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]{64})$)");
  const auto line = app.wait_for_line([](const std::string& l) { return std::regex_match(l, ready); },
                                      std::chrono::seconds(20));
  std::smatch match;
  // The line is matched a second time because the wait returns only its text; this match extracts
  // the port and the token.
  if (!line || !std::regex_match(*line, match, ready)) return std::nullopt;
  return Served{static_cast<std::uint16_t>(std::stoi(match[1].str())), match[2].str()};
}

// The executable re-runs itself in the same process: the page of the old
// launch loses its connection, the old address stops listening, and the new
// launch serves its own page (on the same port when the port is fixed).
TEST(ShellStartup, ARestartEndsTheOldPageAndServesAgain) {
  using nlohmann::json;
  // A fixed port shows that the new launch can bind the port the old one held; port 0 shows the
  // case where the address may change.
  for (const bool fixed_port : {true, false}) {
    SCOPED_TRACE(fixed_port ? "on a fixed port" : "on a free port");
    const std::uint16_t port = fixed_port ? test::free_loopback_port() : 0;
    std::string why_not;
    auto app = test::AppProcess::start({"--browser", "--port", std::to_string(port)}, {}, &why_not);
    ASSERT_TRUE(app) << why_not;
    const auto first = next_served(*app);
    ASSERT_TRUE(first);
    if (fixed_port) {
      EXPECT_EQ(first->port, port);
    }

    auto page = test::PageClient::open(first->port, test::page_headers(first->port, first->token)).client;
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->send_text(R"({"id":1,"cmd":"plugin:process|restart","args":{}})"));
    const auto reply = page->read();
    ASSERT_TRUE(reply);
    // The answer must reach the page before the restart closes its connection.
    EXPECT_EQ(json::parse(*reply), json::parse(R"({"id":1,"ok":true,"value":null})"));

    const auto second = next_served(*app);
    if (!second) {
      // exit_status has a value only after running() has collected the ended process, so this call
      // has to come first.
      app->running();  // collects the exit status
      FAIL() << "the restarted launch does not serve; exit status " << app->exit_status().value_or(-1);
    }
    EXPECT_TRUE(app->running());
    // No message may arrive, but an empty read could also be a mere timeout; ended() below shows
    // that the connection was really closed.
    EXPECT_FALSE(page->read(std::chrono::seconds(10)));
    EXPECT_TRUE(page->ended()) << "the old page's connection is still open";
    if (fixed_port) {
      EXPECT_EQ(second->port, port);
    }
    // With port 0 the system may hand out the same number again, and then the new launch rightly
    // listens there, so the old port is tested only if it differs.
    if (second->port != first->port) {
      EXPECT_FALSE(accepts_connections(first->port));
    }
    EXPECT_NE(second->token, first->token);

    // Status 101 is the switch to a WebSocket; any other status means the old page's token no
    // longer opens the new launch.
    EXPECT_NE(test::PageClient::open(second->port, test::page_headers(second->port, first->token)).status, 101u);
    auto fresh = test::PageClient::open(second->port, test::page_headers(second->port, second->token)).client;
    ASSERT_TRUE(fresh);
    ASSERT_TRUE(fresh->send_text(R"({"id":2,"cmd":"db_query","args":{"request":{"sql":"SELECT 7 AS n","params":[]}}})"));
    const auto answer = fresh->read();
    ASSERT_TRUE(answer);
    // The query shows that the new launch has its database open and serves commands, not just
    // pages.
    EXPECT_EQ(json::parse(*answer), json::parse(R"({"id":2,"ok":true,"value":[{"n":7}]})"));
  }
}

// Moves the calling thread (and the programs it starts) into a network of
// its own, with loopback up and one address answering "No route to host":
// loopback alone cannot produce that error, and it is what starts the
// forwarding proxy. Needs the right to create network namespaces.
bool enter_network_where_unreachable(in_addr_t unreachable, std::string* why_not) {
  // The namespace changes for the calling thread alone and is not undone, even if a later step
  // fails, so call this on a thread that ends afterwards.
  if (unshare(CLONE_NEWNET) != 0) {
    *why_not = std::string("cannot create a network namespace: ") + std::strerror(errno);
    return false;
  }
  // No data is sent through this socket; it is only the handle that the network ioctls need.
  const int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq lo{};
  std::strcpy(lo.ifr_name, "lo");
  // Loopback starts out down in a new namespace. The flags are read first so that setting IFF_UP
  // keeps the others.
  bool ok = ioctl(s, SIOCGIFFLAGS, &lo) == 0;
  lo.ifr_flags |= IFF_UP;
  ok = ok && ioctl(s, SIOCSIFFLAGS, &lo) == 0;
  rtentry route{};
  auto* destination = reinterpret_cast<sockaddr_in*>(&route.rt_dst);
  destination->sin_family = AF_INET;
  destination->sin_addr.s_addr = unreachable;
  // RTF_REJECT on a host route makes the kernel refuse this one address with an unreachable error,
  // while loopback keeps working.
  route.rt_flags = RTF_UP | RTF_HOST | RTF_REJECT;
  ok = ok && ioctl(s, SIOCADDRT, &route) == 0;
  // Once a step fails, && skips the later ones, so errno still belongs to the failure; it has to
  // be read before close, which could overwrite it.
  if (!ok) *why_not = std::string("cannot set up the namespace's network: ") + std::strerror(errno);
  close(s);
  return ok;
}

struct ChildProcess {
  pid_t pid;
  char state;        // as in /proc/<pid>/stat: 'Z' for a zombie
  std::string name;  // the program's name
};

// Goes through the numbered folders in /proc and keeps the processes whose parent is the given
// pid, zombies included. Processes may end during the walk, so one whose stat cannot be read is
// skipped.
std::vector<ChildProcess> children_of(pid_t parent) {
  std::vector<ChildProcess> children;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;  // ended meanwhile
    const auto open = line.find('(');
    const auto shut = line.rfind(')');  // the name may hold parentheses itself
    // The state sits two characters after the last parenthesis and the parent's pid four after it.
    // In "42 (a) b) S 7" that parenthesis is at index 8, so S is at 10, 7 at 12, and the name is
    // "a) b". A line too short for this is skipped.
    if (open == std::string::npos || shut == std::string::npos || shut + 4 > line.size()) continue;
    const char state = line[shut + 2];
    if (std::stol(line.substr(shut + 4)) != parent) continue;
    children.push_back({static_cast<pid_t>(std::stol(pid)), state, line.substr(open + 1, shut - open - 1)});
  }
  return children;
}

// A restart re-runs the executable in the same process. A forwarding proxy
// started by the old launch must not stay behind: neither running unknown to
// the new launch nor as a child it never reaps.
TEST(ShellStartup, ARestartLeavesNoProxyOfTheOldLaunch) {
  using nlohmann::json;
  std::string skipped;
  // The whole test runs on one thread, which alone enters the network.
  std::thread([&] {
    const in_addr_t controller = inet_addr("203.0.113.7");
    if (!enter_network_where_unreachable(controller, &skipped)) return;
    std::string why_not;
    // The app is started from this thread and so lives in the same private network; the page
    // client must run here too, or it could not reach the app's loopback.
    auto app = test::AppProcess::start({"--browser", "--port", "0"}, {}, &why_not);
    ASSERT_TRUE(app) << why_not;
    const auto first = next_served(*app);
    ASSERT_TRUE(first);
    auto page = test::PageClient::open(first->port, test::page_headers(first->port, first->token)).client;
    ASSERT_TRUE(page);

    // The probe's direct test gets no route, so it starts the proxy on its
    // one-shot thread; the proxy serves on after that thread has ended.
    ASSERT_TRUE(page->send_text(
        R"({"id":1,"cmd":"serial_probe","args":{"request":{"ip":"203.0.113.7","protocol":"s7","port":102}}})"));
    const auto probed = page->read(std::chrono::seconds(20));
    ASSERT_TRUE(probed);
    EXPECT_EQ(json::parse(*probed)["ok"], true) << *probed;
    // Leaves time for the probe's thread to end, so that a proxy tied to that thread would be gone
    // or a zombie by the next check.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto before = children_of(app->pid());
    // Exactly one child must exist before the restart; otherwise finding none afterwards would
    // prove nothing.
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0].name, "python3");
    EXPECT_NE(before[0].state, 'Z') << "the proxy ended with the probe's thread";

    ASSERT_TRUE(page->send_text(R"({"id":2,"cmd":"plugin:process|restart","args":{}})"));
    const auto restarted = page->read();
    ASSERT_TRUE(restarted);
    EXPECT_EQ(json::parse(*restarted), json::parse(R"({"id":2,"ok":true,"value":null})"));
    // The children are counted only after the new launch serves. Its pid is unchanged, so anything
    // the old launch left behind would still be listed under it.
    ASSERT_TRUE(next_served(*app));

    std::string left;
    for (const ChildProcess& child : children_of(app->pid()))
      left += std::to_string(child.pid) + " " + child.name + " state " + child.state + "; ";
    // Comparing a text instead of a count puts the pid, name and state of each leftover child into
    // the failure message.
    EXPECT_EQ(left, "") << "the old proxy was pid " << before[0].pid;
  }).join();
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// Whatever the running executable opens (listener, pages, database, a
// controller connection) must not outlive an exec: a restart, or a program
// it starts, would inherit it.
TEST(ShellStartup, EveryDescriptorItOpensIsClosedOnExec) {
  std::string why_not;
  auto app = test::start_browser_app(&why_not);
  ASSERT_TRUE(app) << why_not;
  auto page = test::PageClient::open(app->port, test::page_headers(app->port, app->token)).client;
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->send_text(R"({"id":1,"cmd":"db_query","args":{"request":{"sql":"SELECT 1","params":[]}}})"));
  ASSERT_TRUE(page->read());
  auto controller = test::PeerProcess::start(test::PeerProcess::Kind::LibmodbusServer, &why_not);
  ASSERT_TRUE(controller) << why_not;
  const nlohmann::json connect = {
      {"id", 2},
      {"cmd", "serial_connect"},
      {"args",
       {{"request",
         {{"portName", ""}, {"baudRate", 0}, {"protocol", "modbus"}, {"ipAddress", "127.0.0.1"},
          {"port", controller->port()}, {"pollIntervalMs", 1000}}}}}};
  ASSERT_TRUE(page->send_text(connect.dump()));
  std::optional<std::string> connected;
  // Messages without an id count as 0 and are passed over until the answer with id 2. A read that
  // yields nothing ends the loop too, and the assertion below then fails.
  while ((connected = page->read()) && nlohmann::json::parse(*connected).value("id", 0) != 2) {
  }  // the reader's first points may come before the answer
  ASSERT_TRUE(connected);
  EXPECT_EQ(nlohmann::json::parse(*connected)["ok"], true) << *connected;
  EXPECT_EQ(test::http_request(app->port, "GET", "/", {{"Host", "127.0.0.1:" + std::to_string(app->port)}}).status,
            200u);

  const fs::path proc = "/proc/" + std::to_string(app->process->pid());
  std::vector<std::string> inherited;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(proc / "fd", ec)) {
    const std::string fd = entry.path().filename().string();
    // Standard input, output and error are meant to pass to a restarted program, so they are
    // exempt.
    if (std::stoi(fd) <= 2) continue;
    std::ifstream info(proc / "fdinfo" / fd);
    std::string line;
    // Stops with line holding the flags entry. A descriptor closed since the listing has no such
    // entry and is skipped below.
    while (std::getline(info, line) && line.rfind("flags:", 0) != 0) {
    }
    if (line.rfind("flags:", 0) != 0) continue;  // closed meanwhile
    // The kernel prints the flags in octal, hence base 8, after the six characters of "flags:". A
    // descriptor without the close-on-exec bit is recorded with its target, so a failure names
    // what would be inherited.
    if ((std::stoul(line.substr(6), nullptr, 8) & O_CLOEXEC) == 0)
      inherited.push_back(fd + " -> " + fs::read_symlink(entry.path(), ec).string());
  }
  EXPECT_EQ(inherited, std::vector<std::string>{});
}

}  // namespace
}  // namespace brimvale
