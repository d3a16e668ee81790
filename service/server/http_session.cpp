#include "server/http_session.h"

#include <chrono>

#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <nlohmann/json.hpp>

namespace brimvale::cloud {

namespace beast = boost::beast;
using tcp = boost::asio::ip::tcp;

namespace {
// Long filter lists (in.(…) with many ids) must fit in the request line.
constexpr std::uint32_t header_limit_bytes = 64 * 1024;
// A roast session row with all its points is well below this.
constexpr std::uint64_t body_limit_bytes = 8 * 1024 * 1024;
constexpr std::chrono::seconds request_timeout{60};
constexpr std::size_t drain_limit_bytes = 64 * 1024 * 1024;
}  // namespace

HttpSession::HttpSession(tcp::socket socket, RequestHandler& handler, ConnectionLimits::Slot slot,
                         std::string client_address)
    : stream_(std::move(socket)), handler_(handler), slot_(std::move(slot)), client_address_(std::move(client_address)) {}

void HttpSession::read_next() {
  parser_.emplace();
  parser_->header_limit(header_limit_bytes);
  parser_->body_limit(body_limit_bytes);
  stream_.expires_after(request_timeout);
  http::async_read(stream_, buffer_, *parser_,
                   [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
}

void HttpSession::on_read(beast::error_code ec) {
  if (ec == http::error::body_limit || ec == http::error::header_limit) {
    bool body = ec == http::error::body_limit;
    HttpResponse response = json_response(
        body ? 413 : 431,
        nlohmann::json{{"code", body ? "PGRST413" : "PGRST431"},
                       {"message", body ? "Request body too large" : "Request headers too large"}}
            .dump());
    // The headers were read: a page can still see why its request failed.
    handler_.add_cors_headers(header_value(parser_->get(), "origin"), response);
    response.keep_alive(false);
    response.prepare_payload();
    auto shared = std::make_shared<HttpResponse>(std::move(response));
    http::async_write(stream_, *shared, [self = shared_from_this(), shared](beast::error_code ec, std::size_t) {
      if (!ec) self->drain_then_close();
    });
    return;
  }
  if (ec) {
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    return;
  }
  HttpRequest request = parser_->release();
  if (beast::websocket::is_upgrade(request) && handler_.serves_socket(request)) {
    if (auto refusal = handler_.open_socket(stream_, std::move(request), std::move(slot_))) {
      respond(std::move(*refusal), false);
    }
    return;
  }
  bool keep_alive = request.keep_alive();
  respond(handler_.answer(request, client_address_), keep_alive);
}

// A client still sending a refused body would see the connection reset (and
// lose the 413) if we closed at once: read and drop the rest for a while first.
void HttpSession::drain_then_close() {
  stream_.expires_after(std::chrono::seconds(10));
  drained_bytes_ = 0;
  drain_next();
}

void HttpSession::drain_next() {
  stream_.async_read_some(boost::asio::buffer(scratch_), [self = shared_from_this()](beast::error_code ec, std::size_t n) {
    self->drained_bytes_ += n;
    if (ec || self->drained_bytes_ > drain_limit_bytes) {
      self->stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
      return;
    }
    self->drain_next();
  });
}

void HttpSession::respond(HttpResponse response, bool keep_alive) {
  response.keep_alive(keep_alive);
  response.prepare_payload();
  auto shared = std::make_shared<HttpResponse>(std::move(response));
  http::async_write(stream_, *shared, [self = shared_from_this(), shared, keep_alive](beast::error_code ec, std::size_t) {
    if (ec) return;
    if (!keep_alive) {
      self->stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
      return;
    }
    self->read_next();
  });
}

}  // namespace brimvale::cloud
