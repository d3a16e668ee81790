#include "server/http_session.h"

#include <chrono>

#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <nlohmann/json.hpp>

#include "realtime/realtime_session.h"
#include "server/router.h"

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
constexpr std::size_t max_address_length = 64;

// The client's address as the trusted proxy in front reports it: the last
// entry of the header, the one that proxy wrote itself. Without the option,
// or without a usable header, the peer of the connection.
std::string client_address(const ServiceOptions& options, const HttpRequest& request, const std::string& peer) {
  if (options.client_address_header.empty()) return peer;
  std::string_view value = header_value(request, options.client_address_header);
  std::size_t comma = value.rfind(',');
  if (comma != std::string_view::npos) value.remove_prefix(comma + 1);
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  if (value.empty() || value.size() > max_address_length) return peer;
  return std::string(value);
}
}  // namespace

HttpSession::HttpSession(tcp::socket socket, ServiceContext& context)
    : stream_(std::move(socket)), context_(context) {
  beast::error_code ec;
  auto endpoint = stream_.socket().remote_endpoint(ec);
  client_address_ = ec ? "unknown" : endpoint.address().to_string();
}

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
    add_cors_headers(context_, header_value(parser_->get(), "origin"), response);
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
  if (beast::websocket::is_upgrade(request) && target_path(request.target()) == realtime_socket_path) {
    if (auto refusal = refuse_realtime_upgrade(context_, request)) {
      respond(std::move(*refusal), false);
      return;
    }
    std::make_shared<RealtimeSession>(std::move(stream_), context_)->accept(std::move(request));
    return;
  }
  bool keep_alive = request.keep_alive();
  respond(route_request(context_, request, client_address(context_.options, request, client_address_)), keep_alive);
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
