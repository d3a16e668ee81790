/*
 * Opens the loopback listener and runs the accept loop, in which each handler deals with one
 * connection and then asks for the next. An accept error restarts the loop through the timer, and
 * an abort ends it. The handlers capture `this`, so the server must outlive them.
 */
#include "server/http_server.h"

#include <boost/asio/strand.hpp>

#include "server/http_session.h"

namespace brimvale::cloud {

namespace net = boost::asio;
using tcp = boost::asio::ip::tcp;

std::string HttpServer::listen(std::uint16_t port) {
  boost::system::error_code ec;
  tcp::endpoint endpoint(net::ip::address_v4::loopback(), port);
  acceptor_.open(endpoint.protocol(), ec);
  if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor_.bind(endpoint, ec);
  if (!ec) acceptor_.listen(net::socket_base::max_listen_connections, ec);
  if (ec) return "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + ec.message();
  // Read back from the socket, because with port 0 the system has chosen the number.
  port_ = acceptor_.local_endpoint().port();
  return {};
}

void HttpServer::accept_next() {
  // The strand becomes the new socket's executor, so one session's handlers do not overlap even
  // when several threads run the io_context.
  acceptor_.async_accept(net::make_strand(io_), [this](boost::system::error_code ec, tcp::socket socket) {
    if (ec == net::error::operation_aborted) return;
    if (ec) {
      // Out of descriptors (or memory): the pending connection stays queued,
      // so trying again at once would only spin.
      retry_timer_.expires_after(std::chrono::milliseconds(100));
      retry_timer_.async_wait([this](boost::system::error_code wait_error) {
        if (!wait_error) accept_next();
      });
      return;
    }
    auto endpoint = socket.remote_endpoint(ec);
    // The peer may already be gone, which makes remote_endpoint fail; such connections share one
    // count under "unknown".
    std::string address = ec ? "unknown" : endpoint.address().to_string();
    if (ConnectionLimits::Slot slot = limits_.admit(address)) {
      socket.set_option(tcp::no_delay(true), ec);
      std::make_shared<HttpSession>(std::move(socket), handler_, std::move(slot), std::move(address),
                                    request_timeout_)
          ->start();
    } else {
      socket.close(ec);
    }
    accept_next();
  });
}

}  // namespace brimvale::cloud
