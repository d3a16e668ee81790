#include "support/peers.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace brimvale::test {
namespace {

using namespace std::chrono_literals;

bool file_exists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

// Starts argv with stdout on /dev/null; the child gets SIGTERM if the test
// process dies first, so no peer outlives a crashed test.
pid_t spawn(const std::vector<std::string>& argv) {
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(127);
  int null_fd = open("/dev/null", O_RDWR);
  dup2(null_fd, STDOUT_FILENO);
  dup2(null_fd, STDIN_FILENO);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

bool exited(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == pid;
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 300; ++i) {
    if (exited(pid)) return;
    std::this_thread::sleep_for(10ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Inodes of the sockets the process holds open.
std::set<std::string> socket_inodes(pid_t pid) {
  std::set<std::string> inodes;
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const std::string target = std::filesystem::read_symlink(fd.path(), ec).string();
    if (!ec && target.rfind("socket:[", 0) == 0) inodes.insert(target.substr(8, target.size() - 9));
  }
  return inodes;
}

// Whether the process itself has a TCP socket listening on the port. Probing
// with a connect instead is fooled twice over: by another test's peer that
// won the port, and by a probe that picks the port as its own source port
// and connects to itself (the port comes from the ephemeral range).
bool listens_on(pid_t pid, uint16_t port) {
  std::ifstream table("/proc/" + std::to_string(pid) + "/net/tcp");
  std::string line;
  std::getline(table, line);  // column titles
  std::set<std::string> inodes;
  while (std::getline(table, line)) {
    // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode)) {
      continue;
    }
    const auto colon = local.find(':');
    if (state != "0A" || colon == std::string::npos) continue;  // 0A: LISTEN
    if (std::stoul(local.substr(colon + 1), nullptr, 16) != port) continue;
    if (inodes.empty()) inodes = socket_inodes(pid);
    if (inodes.count(inode) != 0) return true;
  }
  return false;
}

// Waits until the peer listens on the port; false when it ended (it lost the
// port to another program) or never did.
bool wait_until_listening(pid_t pid, uint16_t port) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (exited(pid)) return false;
    if (listens_on(pid, port)) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

}  // namespace

std::string source_path(const std::string& relative) { return std::string(BRIMVALE_SOURCE_DIR) + "/" + relative; }

uint16_t free_loopback_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t length = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  ::close(fd);
  return ntohs(a.sin_port);
}

std::optional<PeerProcess> PeerProcess::start(Kind kind, std::string* why_not) {
  std::vector<std::string> argv;
  switch (kind) {
    case Kind::Snap7Server:
      if (!file_exists(source_path("tests/peers/node_modules/node-snap7/build/Release/node_snap7.node"))) {
        *why_not = "node-snap7 is not built: run scripts/setup.sh (npm ci in tests/peers)";
        return std::nullopt;
      }
      argv = {"node", source_path("tests/peers/s7_server.js")};
      break;
    case Kind::PymodbusServer:
      argv = {"/usr/bin/python3", source_path("tests/peers/modbus_server.py")};
      break;
    case Kind::LibmodbusServer:
      argv = {std::string(BRIMVALE_BINARY_DIR) + "/tests/peers/modbus_peer_server"};
      if (!file_exists(argv[0])) {
        *why_not = "the libmodbus peer is not built: " + argv[0];
        return std::nullopt;
      }
      break;
  }
  // A port picked free can be taken before the peer binds it: try a few.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const uint16_t port = free_loopback_port();
    std::vector<std::string> args = argv;
    args.push_back(std::to_string(port));
    pid_t pid = spawn(args);
    if (pid < 0) break;
    if (wait_until_listening(pid, port)) return PeerProcess(pid, port);
    stop(pid);
  }
  *why_not = "peer " + argv[0] + " did not start listening on 127.0.0.1";
  return std::nullopt;
}

PeerProcess::PeerProcess(PeerProcess&& other) noexcept : pid_(other.pid_), port_(other.port_) { other.pid_ = -1; }

PeerProcess::~PeerProcess() { stop(pid_); }

std::optional<std::string> run_and_capture(const std::vector<std::string>& argv) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    dup2(pipe_fds[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  ::close(pipe_fds[1]);
  if (pid < 0) {
    ::close(pipe_fds[0]);
    return std::nullopt;
  }
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    out.append(buffer, static_cast<size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

}  // namespace brimvale::test
