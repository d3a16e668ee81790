#pragma once
// Clients of the loopback server for tests and benchmarks: one plain HTTP
// request, and a page's WebSocket at /ipc with chosen upgrade headers. Every
// operation has a time limit, so a server fault fails a test instead of
// hanging it.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace brimvale::test {

struct HttpAnswer {
  unsigned status = 0;  // 0: no answer (connection failed or closed)
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
};

HttpAnswer http_request(std::uint16_t port, std::string_view method, std::string_view target,
                        const std::map<std::string, std::string>& headers);

// Headers of an upgrade request to /ipc; the defaults are what the served
// page sends.
struct UpgradeHeaders {
  std::string host;
  std::string origin;
  std::string subprotocol;  // empty: no Sec-WebSocket-Protocol header
  std::string target = "/ipc";
};
UpgradeHeaders page_headers(std::uint16_t port, const std::string& token);

class PageClient {
 public:
  struct Opened {
    std::unique_ptr<PageClient> client;  // null when refused
    unsigned status = 0;                 // 101, or the refusal's status
    std::string subprotocol;             // as the server answered it
  };
  static Opened open(std::uint16_t port, const UpgradeHeaders& headers,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));
  ~PageClient();

  bool send_text(std::string_view text);
  bool send_binary(std::string_view bytes);
  // The next message; nullopt when the connection closed or time ran out.
  std::optional<std::string> read(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // After read() gave nullopt: true when the connection ended (closed by the
  // server, with or without a close frame), false when time ran out.
  bool ended() const;
  // After read() gave nullopt: the close code the server sent (0: none).
  std::uint16_t close_code() const;
  std::string close_reason() const;

 private:
  struct State;
  explicit PageClient(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace brimvale::test
