#pragma once
// Real protocol peers for tests and benchmarks: programs we did not write,
// started on a free 127.0.0.1 port and stopped when the handle goes away.
//   - the snap7 S7 server (npm node-snap7, tests/peers/s7_server.js);
//   - the pymodbus 3.0 Modbus TCP server (/usr/bin/python3, zero_mode);
//   - a libmodbus Modbus TCP server (tests/peers/modbus_server.c).
// Each serves the same data: see the peer programs.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "serial/tcp_stream.h"

namespace brimvale::test {

class PeerProcess {
 public:
  enum class Kind { Snap7Server, PymodbusServer, LibmodbusServer };

  // Starts the peer and waits until it accepts connections. On failure
  // answers nothing and sets `why_not` to a text for a test skip.
  static std::optional<PeerProcess> start(Kind kind, std::string* why_not);

  PeerProcess(PeerProcess&& other) noexcept;
  PeerProcess& operator=(PeerProcess&&) = delete;
  PeerProcess(const PeerProcess&) = delete;
  ~PeerProcess();

  uint16_t port() const { return port_; }
  SocketAddress address() const { return SocketAddress::loopback_v4(port_); }

 private:
  PeerProcess(pid_t pid, uint16_t port) : pid_(pid), port_(port) {}
  pid_t pid_ = -1;
  uint16_t port_ = 0;
};

// A port on 127.0.0.1 that was free a moment ago.
uint16_t free_loopback_port();

// Path of a file under the source tree, e.g. "tests/peers/s7_server.js".
std::string source_path(const std::string& relative);

// Runs a program to its end and answers its standard output, or nothing when
// it cannot start or fails.
std::optional<std::string> run_and_capture(const std::vector<std::string>& argv);

}  // namespace brimvale::test
