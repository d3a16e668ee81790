/*
 * Serves one TCP connection: read_next() reads a request, on_read() has admit_request judge it,
 * and respond() writes what answer() built, then starts the next read if the connection is kept. A
 * request that opens a page instead moves the stream into a PageSession and ends this object's
 * work. Pending operations hold a shared_ptr to the session, so it must be created as one.
 */
#include "shell/loopback/http_session.h"

#include <chrono>

#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include "shell/loopback/page_hub.h"
#include "shell/loopback/page_session.h"
#include "shell/shell_core.h"

namespace brimvale {

namespace beast = boost::beast;
namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;

namespace {
// Headers of a browser's request fit easily; GET and HEAD carry no body.
constexpr std::uint32_t header_limit_bytes = 16 * 1024;
constexpr std::uint64_t body_limit_bytes = 64 * 1024;
constexpr std::chrono::seconds request_timeout{30};
}  // namespace

HttpSession::HttpSession(tcp::socket socket, ShellCore& core, std::shared_ptr<PageHub> hub, LoopbackIdentity identity)
    : stream_(std::move(socket)), core_(core), hub_(std::move(hub)), identity_(std::move(identity)) {}

void HttpSession::read_next() {
  // A parser takes one message, so each request gets a new one, while buffer_ stays to keep bytes
  // already read past the last request.
  parser_ = std::make_unique<http::request_parser<http::string_body>>();
  parser_->header_limit(header_limit_bytes);
  parser_->body_limit(body_limit_bytes);
  // The 30 seconds run until the next call here: they cover the wait for a request, its reading
  // and the writing of the answer.
  stream_.expires_after(request_timeout);
  http::async_read(stream_, buffer_, *parser_,
                   [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_read(ec); });
}

void HttpSession::on_read(beast::error_code ec) {
  // End of stream, time-out, or a request over the limits: drop the connection.
  if (ec) {
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    return;
  }
  http::request<http::string_body> request = parser_->release();
  Admission admission = admit_request(request, identity_);
  if (admission.kind == Admission::Kind::open_page) {
    // stream_ is moved from here on, so nothing may read or write through this session again.
    auto page = std::make_shared<PageSession>(std::move(stream_), core_, hub_);
    page->accept(std::move(request), std::move(admission.detail));
    return;
  }
  // A refusal closes the connection whatever the client asked; a missing file still counts as
  // serve_file and may keep it open.
  bool keep_alive = admission.kind == Admission::Kind::serve_file && request.keep_alive();
  respond(answer(admission, request, keep_alive), keep_alive);
}

http::message_generator HttpSession::answer(const Admission& admission, const http::request<http::string_body>& request,
                                            bool keep_alive) {
  auto plain = [&](http::status status, std::string text) {
    http::response<http::string_body> response{status, request.version()};
    response.set(http::field::server, "brimvale");
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    if (status == http::status::method_not_allowed) response.set(http::field::allow, "GET, HEAD");
    if (status == http::status::upgrade_required) response.set(http::field::upgrade, "websocket");
    response.keep_alive(keep_alive);
    response.body() = std::move(text);
    response.prepare_payload();
    return http::message_generator(std::move(response));
  };
  if (admission.kind == Admission::Kind::refuse) return plain(admission.status, admission.detail);

  std::optional<Asset> asset = core_.resolve_asset(admission.asset_path);
  if (!asset) return plain(http::status::not_found, "Not found\n");
  http::response<http::string_body> response{http::status::ok, request.version()};
  response.set(http::field::server, "brimvale");
  response.set(http::field::content_type, asset->mime_type);
  response.set(http::field::cache_control, "no-cache");
  response.set("X-Content-Type-Options", "nosniff");
  response.keep_alive(keep_alive);
  // HEAD reports the length GET would send, with no body: a 1200-byte asset gives Content-Length
  // 1200. prepare_payload() would derive 0 from the empty body.
  if (request.method() == http::verb::head) {
    response.content_length(asset->bytes.size());
  } else {
    response.body() = std::move(asset->bytes);
    response.prepare_payload();
  }
  return http::message_generator(std::move(response));
}

void HttpSession::respond(http::message_generator response, bool keep_alive) {
  beast::async_write(stream_, std::move(response),
                     [self = shared_from_this(), keep_alive](beast::error_code ec, std::size_t) {
                       if (ec) return;
                       // Only the sending side is shut, so the client can still read the answer to
                       // its end.
                       if (!keep_alive) {
                         self->stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
                         return;
                       }
                       // Started after the write has finished, so answers leave in the order of
                       // their requests.
                       self->read_next();
                     });
}

}  // namespace brimvale
