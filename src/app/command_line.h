#pragma once
// The executable's options:
//   brimvale                    native window when built and a display exists,
//                               else as --browser
//   brimvale --browser [--port N]  loopback HTTP/WebSocket on 127.0.0.1:N
//                               (default 1430)

#include <cstdint>
#include <string>

namespace brimvale {

inline constexpr std::uint16_t kDefaultPort = 1430;

struct CommandLine {
  bool browser = false;
  std::uint16_t port = kDefaultPort;
  bool help = false;
  std::string error;  // set when the options are not understood
};

CommandLine parse_command_line(int argc, const char* const* argv);

// The usage text printed for --help and after an option error.
std::string usage_text();

}  // namespace brimvale
