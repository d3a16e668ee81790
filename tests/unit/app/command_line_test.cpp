#include "app/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace brimvale {
namespace {

CommandLine parse(std::vector<const char*> args) {
  args.insert(args.begin(), "brimvale");
  return parse_command_line(static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, Accepted) {
  struct Case {
    std::vector<const char*> args;
    bool browser;
    int port;
  } cases[] = {
      {{}, false, 1430},
      {{"--browser"}, true, 1430},
      {{"--browser", "--port", "8080"}, true, 8080},
      {{"--port=0", "--browser"}, true, 0},
      {{"--port", "65535"}, false, 65535},
  };
  for (const Case& c : cases) {
    const CommandLine cl = parse(c.args);
    EXPECT_EQ(cl.error, "");
    EXPECT_EQ(cl.browser, c.browser);
    EXPECT_EQ(cl.port, c.port);
  }
}

TEST(CommandLine, Refused) {
  struct Case {
    std::vector<const char*> args;
    const char* error;
  } cases[] = {
      {{"--port"}, "--port needs a port number"},
      {{"--port", "65536"}, "invalid port '65536' (expected 0 to 65535)"},
      {{"--port", "-1"}, "invalid port '-1' (expected 0 to 65535)"},
      {{"--port", "80x"}, "invalid port '80x' (expected 0 to 65535)"},
      {{"--port="}, "invalid port '' (expected 0 to 65535)"},
      {{"--window"}, "unknown option '--window'"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse(c.args).error, c.error);
}

TEST(CommandLine, Help) { EXPECT_TRUE(parse({"--help"}).help); }

}  // namespace
}  // namespace brimvale
