#pragma once
// The loopback transport (browser mode): serves the embedded front end and
// the call bridge over HTTP and a WebSocket on 127.0.0.1 only. Once the
// set-up hook has run it prints one line to standard output,
//   Brimvale is running at http://127.0.0.1:<port>/#token=<64 hex digits>
// and serves until quit().

#include <cstdint>
#include <memory>

#include "shell/transport.h"

namespace brimvale {

inline constexpr std::uint16_t default_loopback_port = 1430;

struct LoopbackOptions {
  // The page's origin, and with it the browser's local storage, depends on
  // the port, so it stays fixed unless asked. 0 takes any free port.
  std::uint16_t port = default_loopback_port;
};

std::unique_ptr<Transport> make_loopback_transport(LoopbackOptions options);

}  // namespace brimvale
