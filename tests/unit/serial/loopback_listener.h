#pragma once
// A listening socket on 127.0.0.1 at a port the system picks, for the small
// peers the manager and proxy tests run in-process.

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

namespace brimvale {

// Returns the listening descriptor and stores its port.
inline int open_loopback_listener(std::uint16_t& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(fd, 8);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

}  // namespace brimvale
