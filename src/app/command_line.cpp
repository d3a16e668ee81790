/*
 * Walks the arguments once from left to right into a CommandLine and stops at the first one it
 * cannot accept, with error set and the options read so far kept. When --port is repeated the last
 * value wins, and --help does not end the parse.
 */
#include "app/command_line.h"

#include <charconv>
#include <string_view>

namespace brimvale {

CommandLine parse_command_line(int argc, const char* const* argv) {
  CommandLine cl;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    std::string_view port_text;
    if (arg == "--browser") {
      cl.browser = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      cl.help = true;
      continue;
    }
    if (arg == "--port") {
      if (i + 1 >= argc) {
        cl.error = "--port needs a port number";
        return cl;
      }
      port_text = argv[++i];
    } else if (arg.substr(0, 7) == "--port=") {
      port_text = arg.substr(7);
    } else {
      cl.error = "unknown option '" + std::string(arg) + "'";
      return cl;
    }
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
    // from_chars stops at the first character that is not a digit, so the end test rejects "80x".
    // Empty text, a sign or a number too large for unsigned sets ec, and 65536 fails the range
    // test.
    if (ec != std::errc() || end != port_text.data() + port_text.size() || value > 65535) {
      cl.error = "invalid port '" + std::string(port_text) + "' (expected 0 to 65535)";
      return cl;
    }
    cl.port = static_cast<std::uint16_t>(value);
  }
  return cl;
}

std::string usage_text() {
  return "usage: brimvale [--browser] [--port N]\n"
         "  (no option)  open the application window when a display is available,\n"
         "               else serve the interface as with --browser\n"
         "  --browser    serve the interface on http://127.0.0.1:N/ and print its address\n"
         "  --port N     the port for --browser (default 1430; 0 picks a free one)\n";
}

}  // namespace brimvale
