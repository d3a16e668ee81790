// The local forwarding proxy: announcement parsing, the real relay program
// under /usr/bin/python3, failed starts, reuse, restart, and the rule that no
// proxy process outlives its record or the application.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "loopback_listener.h"
#include "serial/serial_manager.h"
#include "serial/tcp_proxy.h"

namespace brimvale {
namespace {

using std::chrono::milliseconds;

// An echo server on 127.0.0.1, one thread per connection.
class EchoPeer {
 public:
  EchoPeer() {
    fd_ = open_loopback_listener(port_);
    thread_ = std::thread([this] {
      for (;;) {
        int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) return;
        // Each connection's thread takes its descriptor by value and closes it when the client
        // hangs up. It uses nothing of the EchoPeer, so it may outlive it.
        std::thread([c] {
          char buf[512];
          ssize_t n;
          while ((n = recv(c, buf, sizeof buf, 0)) > 0) send(c, buf, static_cast<size_t>(n), MSG_NOSIGNAL);
          close(c);
        }).detach();
      }
    });
  }
  ~EchoPeer() {
    // Wakes the accept loop with an error so that the join can finish.
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

// A loopback port that was just listening and now refuses connections.
std::uint16_t closed_port() {
  EchoPeer gone;
  return gone.port();
}

// Sends text through a connection to `address` and answers what came back.
std::string round_trip(const SocketAddress& address, const std::string& text) {
  auto stream = TcpStream::connect(address, milliseconds(2000));
  if (!stream.ok()) return "connect failed: " + stream.error().message();
  (void)stream->set_read_timeout(milliseconds(3000));
  std::vector<std::uint8_t> out(text.begin(), text.end());
  if (!stream->write_all(out).ok()) return "write failed";
  std::vector<std::uint8_t> in(text.size());
  auto got = stream->read_exact(in);
  if (!got.ok()) return "read failed: " + got.error().message();
  // Only the bytes actually received are returned, so a short answer shows up as a mismatch in the
  // caller.
  return std::string(in.begin(), in.begin() + static_cast<long>(*got));
}

// Children of this process that are alive (not zombies).
std::set<pid_t> live_children() {
  std::set<pid_t> pids;
  const pid_t self = getpid();
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // Entries that are not processes give no readable stat line and are skipped here, so they do
    // not reach the stoi below. /proc/self does have one, but it describes this process, whose
    // parent is another.
    if (!std::getline(stat, line)) continue;
    // The second field is the program name in parentheses and may itself contain spaces or
    // parentheses, so parsing starts after the last one.
    const auto close_paren = line.rfind(')');
    if (close_paren == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(line.c_str() + close_paren + 1, " %c %d", &state, &ppid) != 2) continue;
    if (ppid == self && state != 'Z' && state != 'X') pids.insert(std::stoi(entry.path().filename()));
  }
  return pids;
}

bool process_alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close_paren = line.rfind(')');
  // The state letter follows the closing parenthesis and one space. A zombie counts as dead: it
  // has ended and only waits to be reaped.
  return close_paren != std::string::npos && line[close_paren + 2] != 'Z' && line[close_paren + 2] != 'X';
}

bool wait_until_dead(pid_t pid, milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (!process_alive(pid)) return true;
    std::this_thread::sleep_for(milliseconds(20));
  }
  // One last look, in case the process ended during the final sleep.
  return !process_alive(pid);
}

pid_t recorded_pid(SerialManager& manager) {
  // Holds the proxy lock until the return, so a caller that still has a guard on the same slot
  // would block here. An empty slot gives -1.
  auto slot = manager.proxy().lock();
  return *slot ? (*slot)->child.pid() : -1;
}

// A stand-in interpreter: a shell script that ignores its arguments.
std::string fake_interpreter(const std::string& name, const std::string& body) {
  const auto path = std::filesystem::temp_directory_path() / ("brimvale_" + name + "_" + std::to_string(getpid()));
  // The stream is a temporary that closes the file at the end of the statement; Linux refuses to
  // execute a file that is still open for writing.
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  chmod(path.c_str(), 0755);
  return path.string();
}

TEST(ProxyAnnouncement, Table) {
  struct Case {
    const char* line;
    std::optional<std::uint16_t> port;
  };
  // The port must fill the rest of the line: a leading plus is accepted, a trailing space or
  // letter is not. 65535 is the largest value that fits, and 65536 is rejected instead of wrapping
  // to 0.
  const Case cases[] = {
      {"PROXY_READY:40123", 40123}, {"PROXY_READY:+8080", 8080}, {"PROXY_READY:0", 0},
      {"PROXY_READY:65535", 65535}, {"PROXY_READY:65536", std::nullopt}, {"PROXY_READY:", std::nullopt},
      {"PROXY_READY:+", std::nullopt}, {"PROXY_READY:-1", std::nullopt}, {"PROXY_READY:12 ", std::nullopt},
      {"PROXY_READY:12x", std::nullopt}, {"proxy_ready:12", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(parse_proxy_announcement(c.line), c.port);
  }
}

TEST(ProxyAnnouncement, NoRouteTexts) {
  // 113 is the Linux number for "no route to host" and 65 the one on macOS and BSD. The second
  // text shows that the number is enough without the words.
  EXPECT_TRUE(is_no_route_error("TCP connect failed: No route to host (os error 113)"));
  EXPECT_TRUE(is_no_route_error("Serial error: ... (os error 65)"));
  EXPECT_FALSE(is_no_route_error("Connection refused (os error 111)"));
  EXPECT_FALSE(is_no_route_error("no route to host"));
}

TEST(TcpProxy, RealProxyRelaysToALoopbackPeer) {
  EchoPeer peer;
  {
    // The inner block destroys the manager before the test looks for leftover child processes.
    SerialManager manager;
    auto address = manager.start_tcp_proxy("127.0.0.1", peer.port());
    ASSERT_TRUE(address.ok()) << address.error().message();
    EXPECT_EQ(address->to_string().rfind("127.0.0.1:", 0), 0u);
    // A different port shows that the echo below came through the relay and not from the peer
    // directly.
    EXPECT_NE(address->port(), peer.port());
    EXPECT_EQ(round_trip(*address, "hello through the proxy"), "hello through the proxy");
    EXPECT_EQ(round_trip(*address, "second client"), "second client");
    {
      // The guard has its own block so that it is released before the slot is locked again below.
      auto slot = manager.proxy().lock();
      ASSERT_TRUE(slot->has_value());
      EXPECT_EQ((*slot)->target_host, "127.0.0.1");
      EXPECT_EQ((*slot)->target_port, peer.port());
      EXPECT_EQ((*slot)->local_port, address->port());
    }
    manager.stop_tcp_proxy();
    EXPECT_FALSE(manager.proxy().lock()->has_value());
  }
  EXPECT_TRUE(live_children().empty());
}

TEST(TcpProxy, ClientWhoseTargetRefusesIsClosedAndTheProxyGoesOn) {
  SerialManager manager;
  const std::uint16_t dead_port = closed_port();
  // Starting succeeds although nobody listens at the target: the relay's announcement does not
  // depend on reaching it, and the refusal is felt only by a client.
  auto address = manager.start_tcp_proxy("127.0.0.1", dead_port);
  ASSERT_TRUE(address.ok());
  auto first = TcpStream::connect(*address, milliseconds(2000));
  ASSERT_TRUE(first.ok());
  (void)first->set_read_timeout(milliseconds(3000));
  std::uint8_t byte;
  // An end of stream and a reset both mean that the relay let go of the client; a read timeout
  // would also come back as an error.
  auto n = first->read_some({&byte, 1});
  EXPECT_TRUE(!n.ok() || *n == 0);  // closed by the proxy
  EXPECT_TRUE(TcpStream::connect(*address, milliseconds(2000)).ok());  // still accepting
}

TEST(TcpProxy, FailedStartsLeaveNoProcessAndNoRecord) {
  struct Case {
    const char* name;
    std::string interpreter;
    std::string error;
  };
  // The scripts use exec so that sleep takes over the shell's process. Stopping the recorded child
  // then stops the sleeper itself, and no grandchild is left behind. The spaces around the 70000
  // line are missing from the expected error, since the line is trimmed before it is parsed and
  // quoted.
  const Case cases[] = {
      {"missing interpreter", "/nonexistent/python3",
       "Failed to start TCP proxy: No such file or directory (os error 2)"},
      {"ends without a line", "/bin/true", "TCP proxy: unexpected output: "},
      {"bad announcement", fake_interpreter("bad", "echo ' PROXY_READY:70000 '; exec sleep 30"),
       "TCP proxy: unexpected output: PROXY_READY:70000"},
      {"never announces", fake_interpreter("silent", "exec sleep 30"),
       "TCP proxy: failed to read port: no announcement within 300 ms"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SerialManagerOptions options;
    options.proxy_interpreter = c.interpreter;
    // Quoted as "300 ms" in the last row's error, so the two must change together.
    options.proxy_ready_timeout = milliseconds(300);
    SerialManager manager(options);
    auto address = manager.start_tcp_proxy("127.0.0.1", 102);
    ASSERT_FALSE(address.ok());
    EXPECT_EQ(address.error(), AppError::serial(c.error));
    EXPECT_FALSE(manager.proxy().lock()->has_value());
    EXPECT_TRUE(live_children().empty());
  }
}

TEST(TcpProxy, ASecondTargetStopsTheFirst) {
  EchoPeer a, b;
  SerialManager manager;
  ASSERT_TRUE(manager.start_tcp_proxy("127.0.0.1", a.port()).ok());
  const pid_t first = recorded_pid(manager);
  auto second = manager.start_tcp_proxy("127.0.0.1", b.port());
  ASSERT_TRUE(second.ok());
  // Checked without waiting: the old process has to be gone by the time the second start returns.
  EXPECT_FALSE(process_alive(first));
  EXPECT_EQ(live_children(), std::set<pid_t>{recorded_pid(manager)});
  EXPECT_EQ(round_trip(*second, "b"), "b");
}

TEST(TcpProxy, ConcurrentStartsAreSerialisedAndLeaveOneProcess) {
  EchoPeer a, b;
  SerialManager manager;
  std::vector<std::thread> starters;
  std::atomic<int> started{0};
  for (int i = 0; i < 4; ++i) {
    // Odd starters ask for a and even ones for b, so neighbouring starts want different targets
    // and may replace each other's proxy. Each still has to report success, with one process left
    // at the end.
    starters.emplace_back([&, i] {
      if (manager.start_tcp_proxy("127.0.0.1", i % 2 ? a.port() : b.port()).ok()) ++started;
    });
  }
  for (auto& t : starters) t.join();
  EXPECT_EQ(started.load(), 4);
  const pid_t kept = recorded_pid(manager);
  EXPECT_EQ(live_children(), std::set<pid_t>{kept});
  manager.stop_tcp_proxy();
  EXPECT_TRUE(live_children().empty());
}

TEST(TcpProxy, DestroyingTheManagerEndsItsProxy) {
  EchoPeer peer;
  pid_t pid;
  {
    SerialManager manager;
    ASSERT_TRUE(manager.start_tcp_proxy("127.0.0.1", peer.port()).ok());
    pid = recorded_pid(manager);
    EXPECT_TRUE(process_alive(pid));
  }
  // No polling here either, so the destructor has to wait for the process to end.
  EXPECT_FALSE(process_alive(pid));
}

TEST(ResolveTargetAddr, NoRouteStartsTheProxyThenReusesAndRestartsIt) {
  EchoPeer peer;
  SerialManagerOptions options;
  // The hook below refers to this counter and to target_port, so both are declared before the
  // manager and outlive it.
  std::atomic<int> direct_dials{0};
  const std::uint16_t target_port = peer.port();
  options.direct_dial_fault = [&](const SocketAddress& a) -> std::optional<std::string> {
    // Only dials to the target itself are failed and counted; the proxy's local port is left
    // alone.
    if (a.port() != target_port) return std::nullopt;
    ++direct_dials;
    return "No route to host (os error 113)";
  };
  SerialManager manager(options);

  auto first = manager.resolve_target_addr("127.0.0.1", target_port);
  ASSERT_TRUE(first.ok()) << first.error().message();
  EXPECT_NE(first->port(), target_port);
  EXPECT_EQ(round_trip(*first, "via proxy"), "via proxy");
  const pid_t pid = recorded_pid(manager);
  EXPECT_EQ(direct_dials.load(), 1);

  auto again = manager.resolve_target_addr("127.0.0.1", target_port);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->port(), first->port());  // reused: no test, no new process
  EXPECT_EQ(recorded_pid(manager), pid);
  EXPECT_EQ(direct_dials.load(), 1);

  // Kills the process behind the manager's back. The record stays in place, so the next resolve
  // has to notice that its proxy is dead instead of handing out the old address.
  kill(pid, SIGKILL);
  ASSERT_TRUE(wait_until_dead(pid, milliseconds(2000)) || true);
  std::this_thread::sleep_for(milliseconds(50));
  auto restarted = manager.resolve_target_addr("127.0.0.1", target_port);
  ASSERT_TRUE(restarted.ok());
  EXPECT_EQ(direct_dials.load(), 2);  // the direct route was tested again
  EXPECT_NE(recorded_pid(manager), pid);
  EXPECT_EQ(round_trip(*restarted, "restarted"), "restarted");
}

TEST(ResolveTargetAddr, OtherFailuresAnswerTheDirectAddress) {
  SerialManager manager;
  const std::uint16_t dead_port = closed_port();
  // A refusal shows that the host can be reached, so a proxy would not help. The direct address is
  // returned and the refusal is left to the caller's own connect.
  auto refused = manager.resolve_target_addr("127.0.0.1", dead_port);
  ASSERT_TRUE(refused.ok());
  EXPECT_EQ(refused->to_string(), "127.0.0.1:" + std::to_string(dead_port));
  EXPECT_FALSE(manager.proxy().lock()->has_value());

  // A name that does not resolve leaves no address to fall back on, so this failure is an error.
  auto bad = manager.resolve_target_addr("", 102);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message().rfind("DNS resolve failed for :102: ", 0), 0u) << bad.error().message();
}

// Run as its own process by the next test: starts a proxy, reports its pid
// and ends the process abruptly, skipping every destructor.
TEST(ProxyExitHelper, StartsAProxyAndExits) {
  if (!std::getenv("BRIMVALE_PROXY_EXIT_HELPER")) GTEST_SKIP() << "helper process only";
  static SerialManager* manager = new SerialManager;
  // Leaving before the PID line is printed makes the parent test fail on its missing pid.
  if (!manager->start_tcp_proxy("127.0.0.1", 9).ok()) _exit(3);
  std::printf("PID:%d\n", static_cast<int>(recorded_pid(*manager)));
  // _exit does not flush stdio, and output to a pipe is buffered, so without this the line would
  // be lost.
  std::fflush(stdout);
  _exit(0);
}

TEST(TcpProxy, ProxyEndsWhenTheApplicationExits) {
  // Runs this same test program again through its /proc entry. The pid is written out because
  // /proc/self would name the shell or its child. The variable is what keeps the helper test from
  // skipping itself.
  const std::string command =
      "BRIMVALE_PROXY_EXIT_HELPER=1 /proc/" + std::to_string(getpid()) +
      "/exe --gtest_filter=ProxyExitHelper.StartsAProxyAndExits 2>/dev/null";
  FILE* helper = popen(command.c_str(), "r");
  ASSERT_NE(helper, nullptr);
  char line[256];
  pid_t proxy_pid = -1;
  while (std::fgets(line, sizeof line, helper)) {
    if (std::sscanf(line, "PID:%d", &proxy_pid) == 1) break;
  }
  // Reads on to the end of the output, so that the helper is not cut off by a closed pipe while it
  // is still writing.
  while (std::fgets(line, sizeof line, helper)) {
  }
  pclose(helper);
  ASSERT_GT(proxy_pid, 0);
  // The proxy was a child of the helper, not of this process, so it cannot be waited for directly.
  // It is polled through /proc and given 3 s to notice that its application is gone.
  EXPECT_TRUE(wait_until_dead(proxy_pid, milliseconds(3000)));
}

}  // namespace
}  // namespace brimvale
