#pragma once

#include <array>
#include <chrono>
#include <memory>
#include <optional>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>

#include "server/connection_limits.h"
#include "server/http_types.h"
#include "server/request_handler.h"

namespace brimvale::cloud {

// One client connection: reads requests one after another (keep-alive),
// answers them through the handler, or hands the stream to it on a WebSocket
// upgrade. Runs on its own strand.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(boost::asio::ip::tcp::socket socket, RequestHandler& handler, ConnectionLimits::Slot slot,
              std::string client_address, std::chrono::seconds request_timeout);
  void start() { read_next(); }

 private:
  void read_next();
  void on_header(boost::beast::error_code ec);
  void on_read(boost::beast::error_code ec);
  void refuse_unreadable(boost::beast::error_code ec);
  struct Outgoing;
  void respond(HttpResponse response, bool keep_alive);
  void write_some(std::shared_ptr<Outgoing> outgoing, bool keep_alive);
  void drain_then_close();
  void drain_next();

  boost::beast::tcp_stream stream_;
  RequestHandler& handler_;
  ConnectionLimits::Slot slot_;
  boost::beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::string client_address_;
  std::chrono::seconds request_timeout_;
  std::array<char, 16 * 1024> scratch_{};
  std::size_t drained_bytes_ = 0;
};

}  // namespace brimvale::cloud
