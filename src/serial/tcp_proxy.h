#pragma once
// The local forwarding proxy: a child /usr/bin/python3 running a small relay
// program that listens on 127.0.0.1 (port chosen by the system), announces
// "PROXY_READY:<port>" on its standard output and relays every accepted
// connection to one target host and port. Used when the direct route to a
// controller fails with a no-route error.
//
// Process life (never an orphan):
//   1. Children are forked by one process-lifetime launcher thread with
//      PR_SET_PDEATHSIG = SIGKILL, so they die with the application however it
//      ends (the signal follows the forking thread, hence a thread that never
//      exits).
//   2. A start step that fails after the fork kills and reaps the child.
//   3. stop (and the manager's destructor) kills and reaps the recorded one.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "core/result.h"

namespace brimvale {

// A started child process with its standard output pipe. Destroying it
// releases the pipe without ending the process.
class ProxyChild {
 public:
  ProxyChild(pid_t pid, int stdout_fd) : pid_(pid), stdout_fd_(stdout_fd) {}
  ProxyChild(ProxyChild&& other) noexcept;
  ProxyChild& operator=(ProxyChild&& other) noexcept;
  ProxyChild(const ProxyChild&) = delete;
  ProxyChild& operator=(const ProxyChild&) = delete;
  ~ProxyChild();

  pid_t pid() const { return pid_; }

  // One line from standard output (up to and without the newline; what came
  // before the end when the child ends without one). Fails with the read's
  // error text, or a time-out text once `timeout` has passed.
  Result<std::string> read_line(std::chrono::milliseconds timeout);

  // SIGKILL, then wait for the end; failures ignored. Idempotent.
  void kill_and_wait();

  enum class Status { Running, Exited, Unknown };
  // Asks without waiting whether the child has ended (and reaps it if so).
  Status try_wait();

 private:
  void close_pipe();

  pid_t pid_ = -1;       // -1 once reaped
  int stdout_fd_ = -1;
};

// The running proxy as the manager records it.
struct TcpProxy {
  ProxyChild child;
  std::string target_host;
  std::uint16_t local_port = 0;
  std::uint16_t target_port = 0;
};

// The relay program handed to the interpreter with -c.
std::string_view tcp_proxy_program();

// Starts `interpreter -c <program> <host> <port>` with a piped standard output;
// standard input and error are inherited. Fails with the system's text
// ("No such file or directory (os error 2)").
Result<ProxyChild> launch_proxy_child(const std::string& interpreter, std::string_view host, std::uint16_t port);

// The announced port of a ready line (already trimmed): "PROXY_READY:" then
// a decimal 0..65535, one leading '+' allowed, nothing else.
std::optional<std::uint16_t> parse_proxy_announcement(std::string_view line);

// The no-route texts that send a connection through the proxy.
bool is_no_route_error(std::string_view text);

}  // namespace brimvale
