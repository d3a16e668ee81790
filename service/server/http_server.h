#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "server/connection_limits.h"
#include "server/request_handler.h"

namespace brimvale::cloud {

// Listens on 127.0.0.1 and starts one HttpSession per connection, each on its
// own strand of the shared io_context. Connections past the caps are closed at
// once; when accepting fails (no descriptors left) it waits a moment before
// trying again instead of spinning.
class HttpServer {
 public:
  HttpServer(boost::asio::io_context& io, RequestHandler& handler, std::chrono::seconds request_timeout)
      : io_(io),
        acceptor_(io),
        retry_timer_(io),
        handler_(handler),
        request_timeout_(request_timeout),
        limits_(ConnectionLimits::for_this_process()) {}
  // Binds the port (0: any free one). Answers the error text on failure.
  std::string listen(std::uint16_t port);
  std::uint16_t port() const { return port_; }
  void start() { accept_next(); }

 private:
  void accept_next();

  boost::asio::io_context& io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer retry_timer_;
  RequestHandler& handler_;
  std::chrono::seconds request_timeout_;
  ConnectionLimits limits_;
  std::uint16_t port_ = 0;
};

}  // namespace brimvale::cloud
