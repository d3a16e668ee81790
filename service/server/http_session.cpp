#include "server/http_session.h"

#include <chrono>
#include <iterator>
#include <optional>

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <nlohmann/json.hpp>

namespace brimvale::cloud {

namespace beast = boost::beast;
using tcp = boost::asio::ip::tcp;

namespace {
// Long filter lists (in.(…) with many ids) must fit in the request line.
constexpr std::uint32_t header_limit_bytes = 64 * 1024;
// The header and room past it for one chunk-size line or trailer: a longer one
// (an endless chunk extension) is refused instead of buffered.
constexpr std::size_t read_buffer_bytes = header_limit_bytes + 16 * 1024;
// A roast session row with all its points is well below this.
constexpr std::uint64_t body_limit_bytes = 8 * 1024 * 1024;
constexpr std::size_t drain_limit_bytes = 64 * 1024 * 1024;

// A body framed by anything but a length or `chunked` alone is refused rather
// than read one way here and perhaps another way by a proxy in front.
bool framing_supported(const HttpRequest& header) {
  auto [first, end] = header.equal_range(http::field::transfer_encoding);
  return first == end || (std::next(first) == end && beast::iequals(first->value(), "chunked"));
}

struct Refusal {
  unsigned status;
  const char* code;
  const char* message;
};

std::optional<Refusal> refusal_for(beast::error_code ec) {
  if (ec == http::error::body_limit) return Refusal{413, "PGRST413", "Request body too large"};
  if (ec == http::error::header_limit) return Refusal{431, "PGRST431", "Request headers too large"};
  if (ec == http::error::buffer_overflow) return Refusal{400, "PGRST400", "Chunk-size line or trailer too long"};
  if (ec == http::error::bad_transfer_encoding) {
    return Refusal{501, "PGRST501", "Only the chunked transfer coding is supported"};
  }
  return std::nullopt;
}
}  // namespace

HttpSession::HttpSession(tcp::socket socket, RequestHandler& handler, ConnectionLimits::Slot slot,
                         std::string client_address, std::chrono::seconds request_timeout)
    : stream_(std::move(socket)),
      handler_(handler),
      slot_(std::move(slot)),
      buffer_(read_buffer_bytes),
      client_address_(std::move(client_address)),
      request_timeout_(request_timeout) {}

void HttpSession::read_next() {
  parser_.emplace();
  parser_->header_limit(header_limit_bytes);
  parser_->body_limit(body_limit_bytes);
  stream_.expires_after(request_timeout_);
  http::async_read_header(stream_, buffer_, *parser_,
                          [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_header(ec); });
}

void HttpSession::on_header(beast::error_code ec) {
  if (!ec && !framing_supported(parser_->get())) ec = http::error::bad_transfer_encoding;
  if (ec) {
    refuse_unreadable(ec);
    return;
  }
  http::async_read(stream_, buffer_, *parser_,
                   [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
}

void HttpSession::on_read(beast::error_code ec) {
  if (ec) {
    refuse_unreadable(ec);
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

// A request over a cap or framed in a way we do not read gets its answer and
// the connection closes; any other read error (the peer went away, a
// malformed message) just closes it.
void HttpSession::refuse_unreadable(beast::error_code ec) {
  std::optional<Refusal> refusal = refusal_for(ec);
  if (!refusal) {
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    return;
  }
  HttpResponse response =
      json_response(refusal->status, nlohmann::json{{"code", refusal->code}, {"message", refusal->message}}.dump());
  // The header (or as much as was read) names the origin: a page can still
  // see why its request failed.
  handler_.add_cors_headers(header_value(parser_->get(), "origin"), response);
  response.keep_alive(false);
  response.prepare_payload();
  auto shared = std::make_shared<HttpResponse>(std::move(response));
  http::async_write(stream_, *shared, [self = shared_from_this(), shared](beast::error_code ec, std::size_t) {
    if (!ec) self->drain_then_close();
  });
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

// An answer and its serializer, which refers to it: they live together until written.
struct HttpSession::Outgoing {
  explicit Outgoing(HttpResponse answer) : response(std::move(answer)), serializer(response) {}
  HttpResponse response;
  http::response_serializer<AnswerBody> serializer;
};

void HttpSession::respond(HttpResponse response, bool keep_alive) {
  response.keep_alive(keep_alive);
  response.prepare_payload();
  write_some(std::make_shared<Outgoing>(std::move(response)), keep_alive);
}

// The limit on an answer being written is on idleness: each write that moves
// it on starts the limit afresh, so a client that keeps reading gets a large
// answer however slow its link, and one that reads nothing for the limit is cut.
void HttpSession::write_some(std::shared_ptr<Outgoing> outgoing, bool keep_alive) {
  stream_.expires_after(request_timeout_);
  http::async_write_some(
      stream_, outgoing->serializer,
      [self = shared_from_this(), outgoing, keep_alive](beast::error_code ec, std::size_t) mutable {
        if (ec) return;
        if (!outgoing->serializer.is_done()) {
          self->write_some(std::move(outgoing), keep_alive);
          return;
        }
        if (!keep_alive) {
          self->stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
          return;
        }
        self->read_next();
      });
}

}  // namespace brimvale::cloud
